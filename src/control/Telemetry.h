#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Counts the capability calls the router carries out: three observable totals for the views, a
// per-method tally, and one line per call appended to "telemetry.jsonl". Main thread only.
class Telemetry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 totalCalls READ totalCalls NOTIFY totalCallsChanged)
    Q_PROPERTY(qint64 totalErrors READ totalErrors NOTIFY totalErrorsChanged)
    Q_PROPERTY(qint64 screenshots READ screenshots NOTIFY screenshotsChanged)

public:
    struct Agg
    {
        qint64 calls = 0;
        qint64 errors = 0;
        double totalMs = 0;
    };

    static Telemetry& shared();

    qint64 totalCalls() const { return m_totalCalls; }
    qint64 totalErrors() const { return m_totalErrors; }
    qint64 screenshots() const { return m_screenshots; }

    void record(const QString& method, bool ok, double ms, const QString& session);
    QStringList summaryLines(int top = 8) const;

    static QString filePath();

    // Tests: a clock for the time stamps; pass nothing to restore the wall clock. Zero everything.
    void setClock(std::function<QDateTime()> clock);
    void resetForTesting();

Q_SIGNALS:
    void totalCallsChanged();
    void totalErrorsChanged();
    void screenshotsChanged();

private:
    Telemetry();
    void append(const QString& method, bool ok, double ms, const QString& session);

    qint64 m_totalCalls = 0;
    qint64 m_totalErrors = 0;
    qint64 m_screenshots = 0;
    QHash<QString, Agg> m_byMethod;
    std::function<QDateTime()> m_clock;
};
