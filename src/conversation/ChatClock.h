#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

// Time as the conversation reads it and the delays it waits; tests replace both.
class ChatClock
{
public:
    virtual ~ChatClock() = default;
    virtual QDateTime now() = 0;
    // Runs `action` on the main thread after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;
};

class SystemChatClock : public ChatClock
{
public:
    QDateTime now() override;
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;
};
