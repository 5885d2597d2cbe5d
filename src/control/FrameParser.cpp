/*
 * Turns JSON values into length-prefixed frames and a byte stream back into JSON values. push()
 * collects bytes until a header and its whole body are there, then parses the body and calls the
 * message handler or the error handler. An oversized frame discards all that is buffered, while a
 * body with bad JSON costs only its own frame.
 */
#include "FrameParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

// Needs at least four bytes. The bytes 05 01 00 00 give 5 + 256 = 261. The unsigned view keeps
// bytes above 0x7f from being sign-extended.
quint32 readLength(const QByteArray& buf)
{
    const auto* p = reinterpret_cast<const unsigned char*>(buf.constData());
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

} // namespace

bool Framing::hasJsonForm(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Double:
        // QJsonDocument would write a non-finite number as null, so it is caught before encoding.
        return std::isfinite(v.toDouble());
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        for (const QJsonValue& item : a)
            if (!hasJsonForm(item))
                return false;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!hasJsonForm(it.value()))
                return false;
        return true;
    }
    case QJsonValue::Undefined:
        return false;
    default:
        return true;
    }
}

QByteArray Framing::encode(const QJsonValue& message)
{
    if (!(message.isObject() || message.isArray()) || !Framing::hasJsonForm(message))
        throw FramingError(FramingError::Kind::NotEncodable, QStringLiteral("value has no JSON form"));
    const QByteArray body = message.isObject()
                                ? QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(message.toArray()).toJson(QJsonDocument::Compact);
    if (quint64(body.size()) > std::numeric_limits<quint32>::max())
        throw FramingError(FramingError::Kind::FrameTooLarge, QStringLiteral("body too long for a frame"));
    const auto len = quint32(body.size());
    QByteArray frame;
    frame.reserve(kHeader + body.size());
    // An empty object has a body of 2 bytes, so its frame is 02 00 00 00 7b 7d.
    frame.append(char(len & 0xff))
        .append(char((len >> 8) & 0xff))
        .append(char((len >> 16) & 0xff))
        .append(char(len >> 24));
    frame.append(body);
    return frame;
}

FrameParser::FrameParser(quint32 maxBytes, ErrorHandler onError, MessageHandler onMessage)
    : m_maxBytes(maxBytes), m_onError(std::move(onError)), m_onMessage(std::move(onMessage))
{
}

void FrameParser::push(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    qsizetype offset = 0;
    while (m_buffer.size() - offset >= Framing::kHeader) {
        const quint32 len = readLength(m_buffer.mid(offset, Framing::kHeader));
        // Checked before the body has arrived, so that the parser does not wait for an oversized
        // one. After the clear, the next push() is read as starting with a header.
        if (len > m_maxBytes) {
            m_buffer.clear();
            if (m_onError)
                m_onError(FramingError(FramingError::Kind::FrameTooLarge,
                                       QStringLiteral("frame too large: %1 bytes").arg(len), len));
            return;
        }
        if (m_buffer.size() - offset < Framing::kHeader + qsizetype(len))
            break;
        const QByteArray body = m_buffer.mid(offset + Framing::kHeader, len);
        // Moves on before parsing, so that the continue below skips a bad body. Handlers must not
        // push to or reset this parser, because offset points into m_buffer.
        offset += Framing::kHeader + qsizetype(len);

        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError || doc.isNull()) {
            if (m_onError)
                m_onError(FramingError(FramingError::Kind::BadJson, body.isEmpty()
                                                                        ? QStringLiteral("empty frame body")
                                                                        : err.errorString()));
            continue;
        }
        if (m_onMessage)
            m_onMessage(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    }
    // One removal serves all frames: after frames of 6 and 10 bytes and 3 bytes of a third, 16 go
    // and 3 stay.
    m_buffer.remove(0, offset);
}
