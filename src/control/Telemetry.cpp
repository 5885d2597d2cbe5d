/*
 * Keeps running totals of calls, errors and screenshots plus a tally per method, all in memory,
 * and appends one JSON line per call to a file. record() is the single entry: it updates the
 * totals, signals each change, adds to the method's tally and hands the same values to append().
 * summaryLines() reads only the tally, so it covers the calls since the process started or the
 * last reset, not what the file holds.
 */
#include "Telemetry.h"

#include "DataFolder.h"
#include "JsonLine.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Telemetry& Telemetry::shared()
{
    static Telemetry* instance = new Telemetry; // lives until the process ends
    return *instance;
}

Telemetry::Telemetry() = default;

void Telemetry::record(const QString& method, bool ok, double ms, const QString& session)
{
    ++m_totalCalls;
    Q_EMIT totalCallsChanged();
    if (!ok) {
        ++m_totalErrors;
        Q_EMIT totalErrorsChanged();
    }
    if (method == u"computer.screenshot"_s || method == u"computer.zoom"_s) {
        ++m_screenshots;
        Q_EMIT screenshotsChanged();
    }
    Agg& agg = m_byMethod[method];
    ++agg.calls;
    if (!ok)
        ++agg.errors;
    agg.totalMs += ms;
    append(method, ok, ms, session);
}

// Methods by number of calls, highest first, at most `top` lines; zero or a negative `top` gives
// none. Ties keep the hash's iteration order, which is unspecified.
QStringList Telemetry::summaryLines(int top) const
{
    QList<std::pair<QString, Agg>> entries;
    for (auto it = m_byMethod.cbegin(); it != m_byMethod.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.calls > b.second.calls; });
    QStringList lines;
    for (const auto& [method, agg] : entries) {
        if (lines.size() >= std::max(top, 0))
            break;
        // The mean is cut, not rounded: 3 calls taking 200 ms in total show 66 ms.
        const qint64 avg = agg.calls ? qint64(std::trunc(agg.totalMs / double(agg.calls))) : 0;
        QString line =
            method + u" — "_s + QString::number(agg.calls) + u"× · "_s + QString::number(avg) + u" ms"_s;
        if (agg.errors > 0)
            line += u" · "_s + QString::number(agg.errors) + u" erro(s)"_s;
        lines.append(line);
    }
    return lines;
}

QString Telemetry::filePath()
{
    return DataFolder::ensure().value_or(DataFolder::path()) + u"/telemetry.jsonl"_s;
}

void Telemetry::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void Telemetry::resetForTesting()
{
    m_totalCalls = m_totalErrors = m_screenshots = 0;
    m_byMethod.clear();
    Q_EMIT totalCallsChanged();
    Q_EMIT totalErrorsChanged();
    Q_EMIT screenshotsChanged();
}

void Telemetry::append(const QString& method, bool ok, double ms, const QString& session)
{
    const QDateTime ts = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // The router's durations are finite and non-negative; anything else is written as 0.
    const double rounded = std::isfinite(ms) ? std::round(ms) : 0.0;
    // The clamp comes before the cast because converting a double outside qint64's range is
    // undefined behaviour.
    const QByteArray line = JsonLine()
                                .add("method"_L1, method)
                                .add("ms"_L1, qint64(std::clamp(rounded, -9.0e15, 9.0e15)))
                                .add("ok"_L1, ok)
                                .add("session"_L1, session)
                                .addIsoTime("ts"_L1, ts)
                                .line();
    DataFolder::appendPrivate(u"telemetry.jsonl"_s, line);
}
