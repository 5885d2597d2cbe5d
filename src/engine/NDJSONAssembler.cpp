#include "NDJSONAssembler.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include <limits>
#include <utility>

QList<QJsonObject> NDJSONAssembler::feed(QByteArrayView chunk)
{
    QList<QJsonObject> events;
    for (Line& line : take(chunk, std::numeric_limits<qsizetype>::max()))
        events.append(std::move(line.event));
    return events;
}

QList<NDJSONAssembler::Line> NDJSONAssembler::take(QByteArrayView chunk, qsizetype longLine)
{
    QList<Line> lines;
    QMutexLocker locker(&m_lock);
    // What was kept from earlier chunks holds no line feed: only the new bytes are searched.
    qsizetype searchFrom = m_buffer.size();
    m_buffer.append(chunk);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', searchFrom);
        if (end < 0)
            break;
        const qsizetype length = end - start;
        if (length >= longLine) {
            // The buffer itself becomes the line: dropping what precedes it only moves the start,
            // and what follows it (at most the rest of this chunk) is the part copied.
            m_buffer.remove(0, start);
            QByteArray rest = m_buffer.sliced(length + 1);
            m_buffer.truncate(length);
            lines.append(Line{QJsonObject(), std::exchange(m_buffer, std::move(rest))});
            start = 0;
            searchFrom = 0;
            continue;
        }
        if (length > 0) {
            // Parsed in place: the line is not copied out of the buffer.
            if (std::optional<QJsonObject> event =
                    parse(QByteArray::fromRawData(m_buffer.constData() + start, length)))
                lines.append(Line{std::move(*event), QByteArray()});
        }
        start = end + 1;
        searchFrom = start;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    return lines;
}

std::optional<QJsonObject> NDJSONAssembler::parse(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

qsizetype NDJSONAssembler::pendingBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_buffer.size();
}
