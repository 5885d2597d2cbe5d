#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QMutex>

// Cuts a byte stream into lines and keeps the lines that hold a JSON object. Bytes after the
// last line feed wait for the next chunk. Empty lines, broken JSON and JSON that is not an
// object are dropped without a report.
class NDJSONAssembler
{
public:
    QList<QJsonObject> feed(QByteArrayView chunk);

    // Bytes held back because their line is not complete yet.
    qsizetype pendingBytes() const;

private:
    mutable QMutex m_lock;
    QByteArray m_buffer;
};
