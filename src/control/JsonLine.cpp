/*
 * Builds a JSON object as text in one growing byte buffer: the constructor opens the brace, the
 * add calls write a key and a value, and line() closes it. Nothing here checks the keys for order
 * or repeats, so callers must add them sorted and once. Strings go from UTF-16 to UTF-8 in a
 * single pass.
 */
#include "JsonLine.h"

#include <limits>

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscapedUnit(QByteArray& out, char16_t u)
{
    const char esc[] = {'\\',         'u', kHex[(u >> 12) & 0xf], kHex[(u >> 8) & 0xf], kHex[(u >> 4) & 0xf],
                        kHex[u & 0xf]};
    out.append(esc, sizeof esc);
}

} // namespace

JsonLine::JsonLine()
{
    m_out.reserve(160);
    m_out.append('{');
}

void JsonLine::key(QLatin1StringView key)
{
    // A size of 1 means that only the brace is there, so the first key gets no comma.
    if (m_out.size() > 1)
        m_out.append(',');
    m_out.append('"').append(key.data(), key.size()).append("\":", 2);
}

JsonLine& JsonLine::add(QLatin1StringView k, QStringView value)
{
    key(k);
    appendString(m_out, value);
    return *this;
}

JsonLine& JsonLine::add(QLatin1StringView k, bool value)
{
    key(k);
    m_out.append(value ? "true" : "false");
    return *this;
}

JsonLine& JsonLine::add(QLatin1StringView k, qint64 value)
{
    key(k);
    m_out.append(QByteArray::number(value));
    return *this;
}

JsonLine& JsonLine::addIsoTime(QLatin1StringView k, const QDateTime& time)
{
    key(k);
    m_out.append('"').append(isoTime(time)).append('"');
    return *this;
}

// Moves the buffer out, so it must be the last call on this object; nothing puts the opening brace
// back.
QByteArray JsonLine::line()
{
    m_out.append("}\n", 2);
    return std::move(m_out);
}

void JsonLine::appendString(QByteArray& out, QStringView value)
{
    out.append('"');
    const char16_t* p = value.utf16();
    const char16_t* const end = p + value.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
            case u'"':
                out.append("\\\"", 2);
                break;
            case u'\\':
                out.append("\\\\", 2);
                break;
            case u'\b':
                out.append("\\b", 2);
                break;
            case u'\f':
                out.append("\\f", 2);
                break;
            case u'\n':
                out.append("\\n", 2);
                break;
            case u'\r':
                out.append("\\r", 2);
                break;
            case u'\t':
                out.append("\\t", 2);
                break;
            default:
                if (u < 0x20)
                    appendEscapedUnit(out, u);
                else
                    out.append(char(u));
            }
        } else if (u < 0x800) {
            // Two bytes: U+00E9 becomes c3 a9.
            out.append(char(0xc0 | (u >> 6))).append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            // The low half is consumed here too. The pair d83d de00 gives U+1F600, written as f0
            // 9f 98 80. A high half at the very end fails the p < end test and is escaped below.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out.append(char(0xf0 | (c >> 18)))
                .append(char(0x80 | ((c >> 12) & 0x3f)))
                .append(char(0x80 | ((c >> 6) & 0x3f)))
                .append(char(0x80 | (c & 0x3f)));
        } else if (QChar::isSurrogate(u)) {
            appendEscapedUnit(out, u); // a lone half has no UTF-8 form
        } else {
            out.append(char(0xe0 | (u >> 12)))
                .append(char(0x80 | ((u >> 6) & 0x3f)))
                .append(char(0x80 | (u & 0x3f)));
        }
    }
    out.append('"');
}

QByteArray JsonLine::isoTime(const QDateTime& time)
{
    // An invalid time has no second to cache by; its text is empty.
    if (!time.isValid())
        return time.toUTC().toString(Qt::ISODate).toUtf8();
    // The seconds are all that the text shows; a repeat of the same second reuses it.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedText;
    const qint64 ms = time.toMSecsSinceEpoch();
    // Rounds down before 1970 too: -1 ms gives second -1, where plain division would give 0 and
    // reuse the text of the wrong second.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond) {
        cachedText = time.toUTC().toString(Qt::ISODate).toUtf8();
        cachedSecond = second;
    }
    return cachedText;
}
