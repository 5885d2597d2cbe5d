/*
 * Runs a callback from a one-shot timer, which needs the thread's event loop.
 */
#include "AuthTimeLimit.h"

AuthTimeLimit::~AuthTimeLimit() = default;

void AuthTimeLimit::start(std::chrono::milliseconds limit, std::function<void()> onExpiry)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Drops any earlier callback, so that expiry runs only the newest.
    QObject::disconnect(&m_timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(onExpiry));
    m_timer.start(limit);
}

void AuthTimeLimit::stop()
{
    m_timer.stop();
}
