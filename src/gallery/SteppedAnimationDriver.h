#pragma once

#include <QAnimationDriver>

#include <algorithm>

// Animation time that moves only when told to, so that a page with a running animation renders
// the same frame on every run.
class SteppedAnimationDriver : public QAnimationDriver
{
public:
    qint64 elapsed() const override { return m_time; }

    void advanceTo(qint64 ms)
    {
        while (m_time < ms) {
            m_time = std::min(ms, m_time + 16);
            advance();
        }
    }

private:
    qint64 m_time = 0;
};
