#include "ConnectionProtocol.h"

#include "JsonLine.h"
#include "SecureRandom.h"
#include "SocketServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Qt::StringLiterals;

ConnectionProtocol::ConnectionProtocol(QString pairingToken, QString protocolVersion, Hooks hooks)
    : m_pairingToken(std::move(pairingToken)), m_protocolVersion(std::move(protocolVersion)),
      m_hooks(std::move(hooks)),
      m_parser(
          Framing::kMaxFrameBytes, [this](const FramingError&) { m_hooks.close(); },
          [this](const QJsonValue& message) { handleMessage(message); })
{
}

void ConnectionProtocol::handleMessage(const QJsonValue& message)
{
    if (!message.isObject()) {
        m_hooks.close();
        return;
    }
    if (!m_authenticated)
        handleHello(message.toObject());
    else
        m_hooks.enqueue(message.toObject());
}

void ConnectionProtocol::refuse(const QString& code)
{
    m_hooks.send(Framing::encode(QJsonObject{{u"type"_s, u"hello_err"_s}, {u"code"_s, code}}));
    m_hooks.close();
}

void ConnectionProtocol::handleHello(const QJsonObject& hello)
{
    const QJsonValue type = hello.value(u"type"_s);
    if (!type.isString() || type.toString() != u"hello"_s) {
        refuse(u"E_PROTOCOL_MISMATCH"_s);
        return;
    }
    const QJsonValue token = hello.value(u"token"_s);
    if (!SocketServer::constantTimeEquals(token.isString() ? token.toString() : QString(), m_pairingToken)) {
        refuse(u"E_UNAUTHENTICATED"_s);
        return;
    }
    const QJsonValue version = hello.value(u"version"_s);
    if (!SocketServer::majorMatches(version.isString() ? version.toString() : QString(), m_protocolVersion)) {
        refuse(u"E_PROTOCOL_MISMATCH"_s);
        return;
    }
    m_authenticated = true;
    m_sessionId = u"s_"_s + SecureRandom::hex(8);
    m_hooks.send(Framing::encode(QJsonObject{{u"type"_s, u"hello_ok"_s},
                                             {u"negotiated"_s, m_protocolVersion},
                                             {u"sessionId"_s, m_sessionId},
                                             {u"authenticated"_s, true}}));
    SocketServer::console(u"[Vusk] conexão autenticada · sessão "_s + m_sessionId);
}

void ConnectionProtocol::sendNotification(const QJsonObject& notice)
{
    if (!m_authenticated)
        return;
    try {
        m_hooks.send(Framing::encode(notice));
    } catch (const FramingError&) {
    }
}

std::variant<ConnectionProtocol::Call, QJsonObject> ConnectionProtocol::prepare(const QJsonObject& request)
{
    const QJsonValue id = request.contains(u"id"_s) ? request.value(u"id"_s) : QJsonValue(QJsonValue::Null);
    const QJsonValue method = request.value(u"method"_s);
    if (!method.isString())
        return rpcError(id, -32600, u"InvalidRequest: sem method"_s);
    const QJsonValue params = request.value(u"params"_s);
    return Call{id, method.toString(), params.isObject() ? params.toObject() : QJsonObject()};
}

QJsonObject ConnectionProtocol::resultResponse(const QJsonValue& id, const QJsonObject& result)
{
    return QJsonObject{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id}, {u"result"_s, result}};
}

QJsonObject ConnectionProtocol::rpcError(const QJsonValue& id, int code, const QString& message,
                                         const std::optional<QJsonValue>& data)
{
    QJsonObject error{{u"code"_s, code}, {u"message"_s, message}};
    if (data)
        error.insert(u"data"_s, *data);
    return QJsonObject{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id}, {u"error"_s, error}};
}

QByteArray ConnectionProtocol::encodeResponse(const QJsonObject& response)
{
    try {
        return Framing::encode(response);
    } catch (const FramingError& e) {
        const QJsonValue id = response.value(u"id"_s);
        const QJsonObject fallback = rpcError(id.isUndefined() ? QJsonValue(QJsonValue::Null) : id, -32603,
                                              u"InternalError: "_s + QString::fromUtf8(e.what()));
        try {
            return Framing::encode(fallback);
        } catch (const FramingError&) {
            // The id itself has no JSON form (a non-finite number); answer without it.
            return Framing::encode(
                rpcError(QJsonValue::Null, -32603, u"InternalError: "_s + QString::fromUtf8(e.what())));
        }
    }
}

namespace {

// The id as QJsonDocument writes it: the usual string and integer ids by hand, the rest by Qt.
QByteArray idText(const QJsonValue& id)
{
    QByteArray out;
    if (id.isString()) {
        JsonLine::appendString(out, id.toString());
    } else if (id.isNull()) {
        out = "null";
    } else if (constexpr qint64 kExact = qint64(1) << 53;
               id.isDouble() && id.toInteger(0) == id.toInteger(1) && std::llabs(id.toInteger()) <= kExact) {
        out = QByteArray::number(id.toInteger());
    } else {
        const QByteArray array = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
        out = array.mid(1, array.size() - 2);
    }
    return out;
}

} // namespace

QByteArray ConnectionProtocol::encodeResult(const QJsonValue& id, const QJsonObject& result)
{
    if (!Framing::hasJsonForm(id) || !Framing::hasJsonForm(result))
        return encodeResponse(resultResponse(id, result)); // its error path
    // QJsonObject keeps its keys sorted, so the envelope's order is fixed: id, jsonrpc, result.
    const QByteArray idBytes = idText(id);
    const QByteArray resultBytes = QJsonDocument(result).toJson(QJsonDocument::Compact);
    const qsizetype bodySize = 6 + idBytes.size() + 26 + resultBytes.size() + 1;
    if (quint64(bodySize) > std::numeric_limits<quint32>::max())
        return encodeResponse(resultResponse(id, result));
    const auto len = quint32(bodySize);
    QByteArray frame;
    frame.reserve(Framing::kHeader + bodySize);
    frame.append(char(len & 0xff))
        .append(char((len >> 8) & 0xff))
        .append(char((len >> 16) & 0xff))
        .append(char(len >> 24));
    frame.append("{\"id\":", 6)
        .append(idBytes)
        .append(",\"jsonrpc\":\"2.0\",\"result\":", 26)
        .append(resultBytes)
        .append('}');
    return frame;
}
