#include "DataBox.h"

#include <QMutexLocker>

void DataBox::append(QByteArrayView chunk)
{
    if (chunk.isEmpty())
        return;
    QMutexLocker locker(&m_lock);
    m_data.append(chunk);
    if (m_data.size() > m_limit) {
        qsizetype cut = m_data.size() - m_limit;
        // Start at a character boundary: skip UTF-8 continuation bytes left by the cut.
        while (cut < m_data.size() && (uchar(m_data.at(cut)) & 0xC0) == 0x80)
            ++cut;
        m_data.remove(0, cut);
    }
}

QString DataBox::snapshotString() const
{
    QMutexLocker locker(&m_lock);
    return QString::fromUtf8(m_data);
}
