#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ElapsedCounter;

// "m:ss" for a duration in seconds: truncated toward zero, negatives and NaN show 0:00, and
// anything beyond a signed 64-bit count of seconds is held at that bound, so no value converts
// to an integer out of range.
QString formatElapsed(double seconds);

// One timer for every elapsed-time text on screen. Each counter changes on the whole seconds
// since its own start; the ticker sleeps until the earliest such instant, re-aligning at every
// wake so that nothing drifts, and stops when no counter is active.
class ElapsedTicker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    static ElapsedTicker *instance();

    // An empty clock puts the system clock back.
    void setClock(Clock clock);
    qint64 now() const;

    void add(ElapsedCounter *counter);
    void remove(ElapsedCounter *counter);
    int activeCount() const { return int(m_counters.size()); }
    // The clock instant of the next wake, or -1 while idle.
    qint64 nextWake() const { return m_nextWake; }

public Q_SLOTS:
    // Refreshes every counter from the clock and sleeps until the next change.
    void tick();

private:
    explicit ElapsedTicker(QObject *parent = nullptr);

    Clock m_clock;
    QList<ElapsedCounter *> m_counters;
    QTimer m_timer;
    qint64 m_nextWake = -1;
};

// The text of one elapsed-time label. It takes part in the shared ticker only while active.
class ElapsedCounter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime startedAt READ startedAt WRITE setStartedAt NOTIFY startedAtChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    explicit ElapsedCounter(QObject *parent = nullptr);
    ~ElapsedCounter() override;

    QDateTime startedAt() const { return m_startedAt; }
    void setStartedAt(const QDateTime &startedAt);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    QString text() const { return m_text; }

    // Sets the text for the clock instant nowMs; returns the next instant at which it changes.
    qint64 refresh(qint64 nowMs);

Q_SIGNALS:
    void startedAtChanged();
    void activeChanged();
    void textChanged();

private:
    void updateMembership();

    QDateTime m_startedAt;
    bool m_active = false;
    bool m_registered = false;
    QString m_text = QStringLiteral("0:00");
};
