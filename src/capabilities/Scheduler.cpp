/*
 * Keeps one timer aimed at the earliest next fire among the stored tasks that are not running.
 * When the target moment comes, fireDue() starts a coroutine for each due task, and the end of
 * that run re-arms the timer through reschedule(), as does a change in the store. m_running keeps
 * a task from firing again while it runs, and m_generation tells runs fired before a stopAll()
 * from later ones. Replace the clock before start(), since setClock() does not re-arm the timer.
 */
#include "Scheduler.h"

#include "HeadlessRunner.h"
#include "Notifier.h"
#include "ScheduleStore.h"
#include "ScheduledTask.h"
#include "ScreenDiff.h"
#include "VuskLog.h"

#include <limits>

namespace {
// QTimer takes an int of milliseconds; long waits are covered in chunks.
constexpr qint64 kMaxChunkMs = 60LL * 60 * 1000;
const QString kPanicText = QStringLiteral("Tarefa agendada abortada (pânico).");
} // namespace

Scheduler::Scheduler(std::unique_ptr<HeadlessRunner> runner, QObject* parent)
    : QObject(parent), m_store(ScheduleStore::shared()), m_runner(std::move(runner)),
      m_screenGate([](QString taskId) { return ScreenDiff::shared().changeRatio(std::move(taskId)); }),
      m_clock([] { return QDateTime::currentDateTime(); }), m_zone(QTimeZone::systemTimeZone())
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Scheduler::armChunk);
    QPointer<Scheduler> self(this);
    m_store.onChange = [self] {
        if (self)
            self->reschedule();
    };
}

Scheduler::~Scheduler()
{
    m_store.onChange = nullptr;
}

void Scheduler::setClock(Clock clock, QTimeZone zone)
{
    m_clock = std::move(clock);
    m_zone = std::move(zone);
}

void Scheduler::start()
{
    reschedule();
}

void Scheduler::reschedule()
{
    // Cleared before the search, so that isArmed() is false when no task has a next fire.
    m_timer.stop();
    m_target = QDateTime();
    const QDateTime now = m_clock();
    std::optional<QDateTime> earliest;
    for (const ScheduledTask& t : m_store.tasks()) {
        // A running task is left out; finish() calls back here once it has ended.
        if (m_running.contains(t.id))
            continue;
        const auto next = t.nextFire(now, m_zone);
        if (next && (!earliest || *next < *earliest))
            earliest = next;
    }
    if (!earliest)
        return;
    // A fire 50 ms away or already past still waits 200 ms, so a task that stays due cannot spin
    // the event loop. A wait of 2.5 h runs as timers of 60, 60 and 30 minutes, with the clock read
    // again after each.
    const qint64 delayMs = std::max<qint64>(kFloorMs, now.msecsTo(*earliest));
    m_target = now.addMSecs(delayMs);
    VuskLog::log(QStringLiteral("agenda"), QStringLiteral("próximo disparo em %1s (%2 tarefas)")
                                               .arg(delayMs / 1000)
                                               .arg(m_store.tasks().size()));
    m_timer.start(int(std::min(delayMs, kMaxChunkMs)));
}

// The timer went off: fire when the target moment has come, else wait the rest (a long wait,
// or a wake-up a little before time). Never fires early.
void Scheduler::armChunk()
{
    const qint64 left = m_clock().msecsTo(m_target);
    if (m_target.isValid() && left > 0) {
        m_timer.start(int(std::min(left, kMaxChunkMs)));
        return;
    }
    m_target = QDateTime();
    fireDue();
}

void Scheduler::fireDue()
{
    const QDateTime now = m_clock();
    // A copy, because fire() writes to the store while the loop runs.
    const QList<ScheduledTask> snapshot = m_store.tasks();
    for (const ScheduledTask& t : snapshot)
        if (!m_running.contains(t.id) && t.isDue(now, m_zone))
            fire(t);
    reschedule();
}

void Scheduler::fire(const ScheduledTask& task)
{
    // Entered before markRun(), as a store change can call reschedule(), which must already skip
    // this task.
    m_running.insert(task.id, m_generation);
    VuskLog::log(QStringLiteral("agenda"), QStringLiteral("disparando: ") + task.title);
    m_store.markRun(task.id, m_clock(), QStringLiteral("executando…"));
    runTask(task, m_generation);
}

QCoro::Task<void> Scheduler::runTask(ScheduledTask task, quint64 generation)
{
    QPointer<Scheduler> self(this);
    auto finish = [self, id = task.id, generation]() {
        if (!self)
            return;
        // A run fired in generation 1 that ends after a stopAll() must not remove the entry of the
        // same task fired again in generation 2. A missing entry reads as 0, which is below the
        // first generation.
        if (self->m_running.value(id) == generation)
            self->m_running.remove(id);
        self->reschedule();
    };

    if (task.kind == ScheduledTask::Kind::Interval && task.screenGated.value_or(false) && m_screenGate) {
        std::optional<double> ratio;
        try {
            ratio = co_await m_screenGate(task.id);
        } catch (const std::exception& e) {
            VuskLog::log(QStringLiteral("erro"), task.title + QStringLiteral(": falha ao comparar a tela: ") +
                                                     QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        // Without a ratio, as after a failed comparison, the task runs; 0.013 skips it and 0.02
        // does not.
        if (ratio && *ratio < kMinScreenChange) {
            VuskLog::log(QStringLiteral("agenda"), task.title + QStringLiteral(": tela sem mudança (") +
                                                       QString::asprintf("%.3f", *ratio) +
                                                       QStringLiteral(") — pulando run"));
            m_store.markRun(task.id, m_clock(), QStringLiteral("sem mudança na tela — não rodou"));
            finish();
            co_return;
        }
    }

    QString result;
    if (generation != m_generation) {
        result = kPanicText; // panic came while the screen was being compared
    } else {
        result = co_await m_runner->run(QStringLiteral("[Tarefa agendada — ") + task.title +
                                        QStringLiteral("] ") + task.prompt);
        if (!self)
            co_return;
    }
    m_store.markRun(task.id, m_clock(), result);
    Notifier::shared().notify(QStringLiteral("Vandrelis · ") + task.title, result);
    Q_EMIT runFinished(task.id, result);
    finish();
}

void Scheduler::stopAll()
{
    // Raised first, so a run still waiting at the screen gate, which the runner has not been given
    // yet, finds itself outdated when it resumes.
    ++m_generation;
    m_runner->cancelAll();
    m_running.clear();
    reschedule();
}
