#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <stdexcept>

// Control-socket framing: a 4-byte little-endian body length, then one JSON object or array.
namespace Framing {

inline constexpr quint32 kMaxFrameBytes = 67108864; // 64 MiB
inline constexpr int kHeader = 4;

// The frame of `message` (an object or array). Throws FramingError for a value with no JSON
// form (a non-finite number, a top-level scalar) or a body too long for the length field.
QByteArray encode(const QJsonValue& message);

// Whether every number in `value` is finite and nothing in it is undefined.
bool hasJsonForm(const QJsonValue& value);

} // namespace Framing

class FramingError : public std::runtime_error
{
public:
    enum class Kind { FrameTooLarge, NotEncodable, BadJson };

    FramingError(Kind kind, const QString& message, quint32 declaredLength = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_declaredLength(declaredLength)
    {
    }

    Kind kind() const { return m_kind; }
    quint32 declaredLength() const { return m_declaredLength; }

private:
    Kind m_kind;
    quint32 m_declaredLength;
};

// Incremental decoder of one byte stream. Not thread-safe; callbacks run inside push().
class FrameParser
{
public:
    using MessageHandler = std::function<void(const QJsonValue&)>;
    using ErrorHandler = std::function<void(const FramingError&)>;

    FrameParser(quint32 maxBytes, ErrorHandler onError, MessageHandler onMessage);

    // Appends bytes and delivers every complete frame, in order, before returning.
    void push(const QByteArray& bytes);
    void reset() { m_buffer.clear(); }
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    quint32 m_maxBytes;
    ErrorHandler m_onError;
    MessageHandler m_onMessage;
};
