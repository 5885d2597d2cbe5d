#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class HeadlessRunner;
class ScheduleStore;
struct ScheduledTask;

// Turns the stored schedule into runs: one precise one-shot timer armed for the earliest next
// fire; due tasks run headless, each result is stored and posted as a notification.
class Scheduler : public QObject
{
    Q_OBJECT

public:
    // How much the screen changed for a task since its previous check; none when there is
    // nothing to compare with. A failed capture must throw or give none, never 0. The shared
    // screen diff unless replaced.
    using ScreenGate = std::function<QCoro::Task<std::optional<double>>(QString taskId)>;
    using Clock = std::function<QDateTime()>;

    static constexpr double kMinScreenChange = 0.02;
    static constexpr qint64 kFloorMs = 200;

    explicit Scheduler(std::unique_ptr<HeadlessRunner> runner, QObject* parent = nullptr);
    ~Scheduler() override;

    void setScreenGate(ScreenGate gate) { m_screenGate = std::move(gate); }
    void setClock(Clock clock, QTimeZone zone = QTimeZone::systemTimeZone());

    void start();
    // Panic: every run under way ends, including one that has fired but not started its engine.
    void stopAll();

    HeadlessRunner* runner() const { return m_runner.get(); }
    bool isArmed() const { return m_timer.isActive() || m_target.isValid(); }
    QDateTime armedFor() const { return m_target; }
    int runningCount() const { return int(m_running.size()); }

Q_SIGNALS:
    void runFinished(const QString& taskId, const QString& result);

private:
    void reschedule();
    void armChunk();
    void fireDue();
    void fire(const ScheduledTask& task);
    QCoro::Task<void> runTask(ScheduledTask task, quint64 generation);

    ScheduleStore& m_store;
    std::unique_ptr<HeadlessRunner> m_runner;
    ScreenGate m_screenGate;
    Clock m_clock;
    QTimeZone m_zone;
    QTimer m_timer;
    QDateTime m_target;
    QHash<QString, quint64> m_running; // task id -> the generation it fired in
    quint64 m_generation = 1;          // bumped by stopAll()
};
