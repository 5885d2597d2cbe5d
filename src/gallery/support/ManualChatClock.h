/*
 * Holds delayed actions in a list and runs them synchronously inside advance(), so no event loop
 * or real waiting is involved.
 */
#pragma once

#include "ChatClock.h"

#include <QPointer>

#include <vector>

// Time that only moves when the owner says so: advance() runs every action that falls due,
// earliest first (in the order they were asked for when due together).
class ManualChatClock : public ChatClock
{
public:
    explicit ManualChatClock(QDateTime start) : current(std::move(start)) {}

    QDateTime current;

    QDateTime now() override { return current; }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override
    {
        m_due.push_back({current.addMSecs(delay.count()), m_order++, QPointer<QObject>(context), std::move(action)});
    }
    void advance(std::chrono::milliseconds step)
    {
        const QDateTime target = current.addMSecs(step.count());
        // Searches afresh each round because an action may queue another: in advance(1000), one
        // due at 300 that asks for 500 more sees it run at 800.
        for (;;) {
            auto next = m_due.end();
            for (auto it = m_due.begin(); it != m_due.end(); ++it) {
                if (it->at <= target &&
                    (next == m_due.end() || it->at < next->at || (it->at == next->at && it->order < next->order)))
                    next = it;
            }
            if (next == m_due.end())
                break;
            // Taken out of the list before it runs, since an action calling after() may reallocate
            // m_due and invalidate the iterator.
            Pending p = std::move(*next);
            m_due.erase(next);
            current = p.at;
            // An action whose context was destroyed, or was null from the start, is dropped unrun.
            if (p.context)
                p.action();
        }
        current = target;
    }

private:
    struct Pending
    {
        QDateTime at;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::vector<Pending> m_due;
    quint64 m_order = 0;
};
