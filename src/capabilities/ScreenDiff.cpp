/*
 * Scores how far the screen moved between two looks by the same task. changeRatio takes a fresh
 * fingerprint, has ratio compare it with the one held under the task's id, then stores the new one
 * in its place. reset forgets a task, so its next check has nothing to compare with.
 */
#include "ScreenDiff.h"

#include "CapabilityError.h"
#include "ScreenCapture.h"
#include "ScreenGrabber.h"

#include <cstdlib>

ScreenDiff& ScreenDiff::shared()
{
    static ScreenDiff* instance = new ScreenDiff();
    return *instance;
}

ScreenDiff::ScreenDiff() : m_capture(std::make_unique<ScreenCapture>()) {}

ScreenDiff::ScreenDiff(std::unique_ptr<ScreenGrabber> grabber)
    : m_capture(std::make_unique<ScreenCapture>(std::move(grabber)))
{
}

ScreenDiff::~ScreenDiff() = default;

std::optional<double> ScreenDiff::ratio(const QByteArray& previous, const QByteArray& current)
{
    if (previous.isEmpty() || current.isEmpty() || previous.size() != current.size())
        return std::nullopt;
    quint64 sum = 0;
    for (qsizetype i = 0; i < current.size(); ++i)
        sum += quint64(std::abs(int(quint8(current[i])) - int(quint8(previous[i]))));
    // A byte differs by at most 255, so the result stays in 0..1: {0, 100} against {255, 100}
    // gives 255 / 510 = 0.5.
    return double(sum) / (double(current.size()) * 255.0);
}

QCoro::Task<std::optional<double>> ScreenDiff::changeRatio(QString taskId)
{
    QByteArray current;
    try {
        current = co_await m_capture->fingerprint(kCols, kRows);
    } catch (const CapabilityError&) {
        co_return std::nullopt;
    }
    if (current.isEmpty())
        co_return std::nullopt;
    // Must run before the insert, which overwrites the previous fingerprint. On a first check
    // value() yields an empty array, and ratio then returns nothing.
    const std::optional<double> result = ratio(m_last.value(taskId), current);
    m_last.insert(taskId, current);
    co_return result;
}

void ScreenDiff::reset(const QString& taskId)
{
    m_last.remove(taskId);
}
