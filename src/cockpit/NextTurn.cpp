/*
 * Coalesces requests through one flag and a queued call to itself.
 */
#include "NextTurn.h"

NextTurn::NextTurn(QObject* parent) : QObject(parent) {}

void NextTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so a slot of due() can request another turn.
            m_pending = false;
            Q_EMIT due();
        },
        Qt::QueuedConnection);
}
