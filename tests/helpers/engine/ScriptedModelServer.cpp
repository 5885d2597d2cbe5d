#include "HttpRequestReader.h"
#include "ScriptedModelServer.h"

#include <QJsonDocument>
#include <QTcpSocket>

ScriptedModelServer::ScriptedModelServer(QJsonArray script, QObject* parent)
    : QTcpServer(parent), m_script(std::move(script))
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString ScriptedModelServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

QJsonObject ScriptedModelServer::text(const QString& text)
{
    const QJsonObject message{{"role", "assistant"}, {"content", text}};
    return {{"status", 200},
            {"body",
             QJsonObject{{"choices", QJsonArray{QJsonObject{
                                         {"index", 0}, {"message", message}, {"finish_reason", "stop"}}}}}}};
}

QJsonObject ScriptedModelServer::toolCall(const QString& id, const QString& name,
                                          const QJsonObject& arguments)
{
    return toolCalls(QString(),
                     QJsonArray{QJsonObject{{"id", id}, {"name", name}, {"arguments", arguments}}});
}

QJsonObject ScriptedModelServer::toolCalls(const QString& text, const QJsonArray& calls)
{
    QJsonArray wire;
    for (const QJsonValue& call : calls) {
        const QString arguments =
            QString::fromUtf8(QJsonDocument(call["arguments"].toObject()).toJson(QJsonDocument::Compact));
        wire.append(QJsonObject{{"id", call["id"]},
                                {"type", "function"},
                                {"function", QJsonObject{{"name", call["name"]}, {"arguments", arguments}}}});
    }
    const QJsonObject message{{"role", "assistant"},
                              {"content", text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text)},
                              {"tool_calls", wire}};
    return {{"status", 200},
            {"body", QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0},
                                                                    {"message", message},
                                                                    {"finish_reason", "tool_calls"}}}}}}};
}

QJsonObject ScriptedModelServer::status(int code, const QByteArray& raw)
{
    return {{"status", code}, {"raw", QString::fromUtf8(raw)}};
}

QJsonObject ScriptedModelServer::flood(qint64 bytes)
{
    return {{"flood", bytes}};
}

QJsonObject ScriptedModelServer::streamed(const QStringList& pieces, const QJsonArray& calls, bool gated,
                                          int argumentPiece)
{
    const auto chunk = [](const QJsonObject& delta, const QJsonValue& finish = QJsonValue::Null) {
        return QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"id", "chatcmpl-1"},
                            {"object", "chat.completion.chunk"},
                            {"choices", QJsonArray{QJsonObject{
                                            {"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}})
                .toJson(QJsonDocument::Compact));
    };
    QJsonArray events{chunk({{"role", "assistant"}, {"content", ""}})};
    for (const QString& piece : pieces)
        events.append(chunk({{"content", piece}}));
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QJsonObject call = calls.at(i).toObject();
        const QString arguments =
            QString::fromUtf8(QJsonDocument(call["arguments"].toObject()).toJson(QJsonDocument::Compact));
        events.append(chunk(
            {{"tool_calls", QJsonArray{QJsonObject{
                                {"index", int(i)},
                                {"id", call["id"]},
                                {"type", "function"},
                                {"function", QJsonObject{{"name", call["name"]}, {"arguments", ""}}}}}}}));
        for (qsizetype at = 0; at < arguments.size(); at += argumentPiece)
            events.append(
                chunk({{"tool_calls",
                        QJsonArray{QJsonObject{
                            {"index", int(i)},
                            {"function", QJsonObject{{"arguments", arguments.mid(at, argumentPiece)}}}}}}}));
    }
    events.append(chunk(QJsonObject{}, calls.isEmpty() ? "stop" : "tool_calls"));
    events.append("[DONE]");
    return {{"events", events}, {"gated", gated}};
}

bool ScriptedModelServer::sendNextEvent()
{
    if (!m_gatedSocket || m_gatedEvents.isEmpty())
        return false;
    const QString data = m_gatedEvents.takeAt(0).toString();
    m_gatedSocket->write("data: " + data.toUtf8() + "\n\n");
    if (m_gatedEvents.isEmpty())
        m_gatedSocket->disconnectFromHost();
    return true;
}

QJsonObject ScriptedModelServer::hang()
{
    return {{"hang", true}};
}

void ScriptedModelServer::serve(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const std::optional<HttpRequestHead> head = readHttpRequest(buffer);
    if (!head)
        return;
    Request request;
    request.method = head->method;
    request.target = head->target;
    request.headers = head->headers;
    request.body = QJsonDocument::fromJson(head->body).object();
    request.bodyBytes = head->body.size();
    socket->setProperty("buffer", QByteArray());
    if (!keepBodies && !m_requests.isEmpty())
        m_requests.last().body = QJsonObject();
    m_requests.append(request);
    Q_EMIT requestReceived();

    QJsonObject reply;
    if (request.method == "GET")
        reply = searchResults.contains("flood") ? searchResults
                                                : QJsonObject{{"status", 200}, {"body", searchResults}};
    else
        reply = m_script.at(m_next < m_script.size() ? m_next++ : m_script.size() - 1).toObject();
    if (reply.value("hang").toBool())
        return;
    if (reply.contains("flood")) {
        // Announces a body of "flood" bytes and sends its first megabyte.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(reply.value("flood").toInteger()) + "\r\n\r\n" +
                      QByteArray(1024 * 1024, ' '));
        return;
    }
    if (reply.contains("events")) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Connection: close\r\n\r\n");
        m_gatedSocket = socket;
        m_gatedEvents = reply.value("events").toArray();
        if (reply.value("gated").toBool()) {
            sendNextEvent();
        } else {
            while (sendNextEvent()) {
            }
        }
        return;
    }
    const QByteArray body =
        reply.contains("raw") ? reply.value("raw").toString().toUtf8()
                              : QJsonDocument(reply.value("body").toObject()).toJson(QJsonDocument::Compact);
    const int code = reply.value("status").toInt(200);
    socket->write("HTTP/1.1 " + QByteArray::number(code) +
                  " X\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
