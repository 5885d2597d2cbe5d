#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QMutex>

#include <optional>

// Cuts a byte stream into lines and keeps the lines that hold a JSON object. Bytes after the
// last line feed wait for the next chunk. Empty lines, broken JSON and JSON that is not an
// object are dropped without a report.
class NDJSONAssembler
{
public:
    // One complete line: its event, or, for a long line, its bytes still to be parsed.
    struct Line
    {
        QJsonObject event;
        QByteArray unparsed;
    };

    QList<QJsonObject> feed(QByteArrayView chunk);
    // As feed(), in order, but a line of `longLine` bytes or more comes back unparsed, for parse()
    // to read elsewhere. Its bytes are moved out of the buffer, not copied.
    QList<Line> take(QByteArrayView chunk, qsizetype longLine);
    // The event on one line; nothing for broken JSON or JSON that is not an object.
    static std::optional<QJsonObject> parse(const QByteArray& line);

    // Bytes held back because their line is not complete yet.
    qsizetype pendingBytes() const;

private:
    mutable QMutex m_lock;
    QByteArray m_buffer;
};
