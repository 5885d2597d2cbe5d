/*
 * Delays a source model's dataChanged signals and passes them on in batches. gather notes the
 * touched rows and starts a single-shot timer; flush, run by the timer or called directly, sorts
 * the rows that still exist and announces them as ranges. Structural changes keep the base class's
 * immediate path, which is why pending rows are held as persistent indexes that follow them.
 */
#include "FrameCoalescingProxy.h"

#include <algorithm>

FrameCoalescingProxy::FrameCoalescingProxy(QObject* parent) : QIdentityProxyModel(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameCoalescingProxy::flush);
    connect(this, &QAbstractItemModel::rowsInserted, this, &FrameCoalescingProxy::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &FrameCoalescingProxy::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &FrameCoalescingProxy::countChanged);
}

void FrameCoalescingProxy::setSourceModel(QAbstractItemModel* source)
{
    // These links belong to the previous source; left in place, its changes would still be
    // gathered here.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_pending.clear();
    m_timer.stop();
    QIdentityProxyModel::setSourceModel(source);
    if (!source)
        return;
    // The identity proxy forwards every change at once; take its dataChanged forwarding away and
    // gather the changes instead.
    disconnect(source, &QAbstractItemModel::dataChanged, this, nullptr);
    // Has to come after the disconnect above, which removes every dataChanged connection from the
    // source to this object and would take this one too.
    m_connections << connect(source, &QAbstractItemModel::dataChanged, this,
                             [this](const QModelIndex& tl, const QModelIndex& br) { gather(tl, br); });
    // Rows noted before a reset mean nothing after it, and the reset itself makes views read
    // everything again.
    m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_pending.clear();
        m_timer.stop();
    });
    Q_EMIT countChanged();
}

void FrameCoalescingProxy::setInterval(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    Q_EMIT intervalChanged();
}

void FrameCoalescingProxy::gather(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QPersistentModelIndex index(sourceModel()->index(row, 0));
        // A row changed many times between two flushes is listed once.
        if (!m_pending.contains(index))
            m_pending.append(index);
    }
    // A running timer is not restarted, or a steady stream of changes would put off the flush
    // without end. At 16 ms, changes at 0, 5 and 12 ms go out together at about 16.
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameCoalescingProxy::flush()
{
    m_timer.stop();
    // The list is emptied before any signal goes out, so a change caused by a receiver is kept for
    // the next flush.
    const QList<QPersistentModelIndex> pending = std::exchange(m_pending, {});
    QList<int> rows;
    for (const QPersistentModelIndex& index : pending) {
        // The index turns invalid when its row was removed while waiting.
        if (index.isValid())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    const int lastColumn = std::max(0, columnCount() - 1);
    // Neighbouring rows go out as one range.
    for (qsizetype i = 0; i < rows.size();) {
        // Rows 2, 3, 4, 7 go out as 2..4 and 7..7.
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(rows[i], 0), index(rows[j], lastColumn));
        i = j + 1;
    }
}
