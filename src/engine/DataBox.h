#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <QString>

// Collects what a process writes to standard error, keeping only the newest bytes so that a
// chatty engine cannot grow it without end.
class DataBox
{
public:
    static constexpr qsizetype kDefaultLimit = 64 * 1024;

    explicit DataBox(qsizetype limit = kDefaultLimit) : m_limit(limit) {}

    void append(QByteArrayView chunk);
    // The kept bytes as text; invalid UTF-8 becomes U+FFFD instead of blanking the text.
    QString snapshotString() const;

private:
    mutable QMutex m_lock;
    QByteArray m_data;
    qsizetype m_limit;
};
