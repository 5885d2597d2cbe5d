/*
 * Serves the conversation real local time and delayed actions through Qt's single-shot timers.
 */
#include "ChatClock.h"

#include <QTimer>

QDateTime SystemChatClock::now()
{
    return QDateTime::currentDateTime();
}

void SystemChatClock::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)
{
    QTimer::singleShot(delay, context, std::move(action));
}
