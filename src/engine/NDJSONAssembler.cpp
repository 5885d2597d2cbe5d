#include "NDJSONAssembler.h"

#include <QJsonDocument>
#include <QMutexLocker>

QList<QJsonObject> NDJSONAssembler::feed(QByteArrayView chunk)
{
    QList<QJsonObject> events;
    QMutexLocker locker(&m_lock);
    // What was kept from earlier chunks holds no line feed: only the new bytes are searched.
    qsizetype searchFrom = m_buffer.size();
    m_buffer.append(chunk);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', searchFrom);
        if (end < 0)
            break;
        if (end > start) {
            // Parsed in place: the line is not copied out of the buffer.
            const QByteArray line = QByteArray::fromRawData(m_buffer.constData() + start, end - start);
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error == QJsonParseError::NoError && doc.isObject())
                events.append(doc.object());
        }
        start = end + 1;
        searchFrom = start;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    return events;
}

qsizetype NDJSONAssembler::pendingBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_buffer.size();
}
