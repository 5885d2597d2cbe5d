#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// The one-shot limit on how long the sign-in waits for the browser's redirect. Tests derive from
// it to see the limit that was asked for and to end the wait at once.
class AuthTimeLimit
{
public:
    virtual ~AuthTimeLimit();

    // Calls `onExpiry` once, `limit` from now, unless stop() comes first. Called once.
    virtual void start(std::chrono::milliseconds limit, std::function<void()> onExpiry);
    virtual void stop();

private:
    QTimer m_timer;
};
