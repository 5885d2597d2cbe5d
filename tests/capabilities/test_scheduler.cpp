#include "EventWait.h"
#include "HeadlessRunner.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ScheduleStore.h"
#include "Scheduler.h"
#include "VuskLog.h"

#include "FakeNotifications.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString kEngine = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine");
const QString kAborted = QStringLiteral("Tarefa agendada abortada (pânico).");

QByteArray logText()
{
    VuskLog::flush();
    QFile f(VuskLog::path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ScheduledTask makeTask(const QString& id, ScheduledTask::Kind kind)
{
    ScheduledTask t;
    t.id = id;
    t.title = QStringLiteral("Tarefa ") + id;
    t.kind = kind;
    t.prompt = QStringLiteral("faça ") + id;
    t.createdAt = QDateTime::currentDateTime().addSecs(-120);
    if (kind == ScheduledTask::Kind::Once)
        t.fireDate = QDateTime::currentDateTime().addSecs(-5);
    if (kind == ScheduledTask::Kind::Interval)
        t.intervalSeconds = 60;
    return t;
}

std::optional<ScheduledTask> stored(const QString& id)
{
    for (const ScheduledTask& t : ScheduleStore::shared().tasks())
        if (t.id == id)
            return t;
    return std::nullopt;
}

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT

    std::unique_ptr<Scheduler> makeScheduler()
    {
        auto runner =
            std::make_unique<HeadlessRunner>(QStringLiteral("/tmp/none.sock"), QString(64, QLatin1Char('p')),
                                             QStringLiteral("https://api.example.test"));
        runner->setEnginePath(kEngine);
        runner->setBridgePath(QStringLiteral("/opt/none/qx-vusk-mcp"));
        return std::make_unique<Scheduler>(std::move(runner));
    }

private Q_SLOTS:
    void initTestCase()
    {
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("at-scheduler-token-0123456789"), QString(),
                                                  QDateTime()));
    }

    void init()
    {
        QFile::remove(ScheduleStore::shared().filePath());
        ScheduleStore::shared().reload();
        QFile::remove(VuskLog::path());
        qputenv("FAKE_ENGINE_MODE", "permission");
        qputenv("FAKE_ENGINE_END", "result");
    }

    void nothingToFireArmsNothing()
    {
        ScheduledTask off = makeTask(QStringLiteral("a"), ScheduledTask::Kind::Once);
        off.enabled = false;
        ScheduledTask spent = makeTask(QStringLiteral("b"), ScheduledTask::Kind::Once);
        spent.lastRun = QDateTime::currentDateTime();
        ScheduleStore::shared().add(off);
        ScheduleStore::shared().add(spent);
        auto scheduler = makeScheduler();
        scheduler->start();
        QVERIFY(!scheduler->isArmed());
        QVERIFY(!logText().contains("próximo disparo em"));
    }

    void armsForTheEarliestAndOnEveryChange()
    {
        auto scheduler = makeScheduler();
        const QDateTime now = QDateTime::currentDateTime();
        scheduler->setClock([now] { return now; });
        scheduler->start();
        QVERIFY(!scheduler->isArmed());
        ScheduledTask later = makeTask(QStringLiteral("a"), ScheduledTask::Kind::Once);
        later.fireDate = now.addSecs(600);
        ScheduleStore::shared().add(later); // the store's change re-arms at once
        QVERIFY(scheduler->isArmed());
        const QByteArray log = logText();
        QVERIFY2(log.contains("[agenda] próximo disparo em 600s (1 tarefas)"), log.constData());
        QCOMPARE(scheduler->armedFor(), *later.fireDate);
    }

    void neverFiresBeforeItsMoment()
    {
        // The clock is held back while the timer runs: when it wakes, the moment has not come
        // on the scheduler's clock, so it waits again instead of firing.
        auto scheduler = makeScheduler();
        QDateTime now = QDateTime::currentDateTime();
        scheduler->setClock([&now] { return now; });
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduledTask soon = makeTask(QStringLiteral("s"), ScheduledTask::Kind::Once);
        soon.fireDate = now.addMSecs(300);
        ScheduleStore::shared().add(soon);
        scheduler->start();
        QVERIFY(scheduler->isArmed());
        QTest::qWait(600);
        QCOMPARE(scheduler->runningCount(), 0);
        QVERIFY(scheduler->isArmed());

        now = now.addSecs(1); // the moment has passed: the next wake-up fires
        QVERIFY(finished.wait(kEventWaitMs));

        // A task 40 days ahead is beyond one 32-bit millisecond timer: armed all the same.
        ScheduledTask far = makeTask(QStringLiteral("far"), ScheduledTask::Kind::Once);
        far.fireDate = now.addDays(40);
        ScheduleStore::shared().add(far);
        QVERIFY(scheduler->isArmed());
        QCOMPARE(scheduler->armedFor(), *far.fireDate);
    }

    void dueTaskRunsHeadlessAndIsNotified()
    {
        FakeNotificationServer notifications;
        QVERIFY(notifications.isRegistered());
        auto scheduler = makeScheduler();
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduleStore::shared().add(makeTask(QStringLiteral("a"), ScheduledTask::Kind::Once));
        scheduler->start();
        QVERIFY(logText().contains("[agenda] próximo disparo em 0s (1 tarefas)"));
        QVERIFY(finished.wait(kEventWaitMs));

        const auto t = stored(QStringLiteral("a"));
        QVERIFY(t);
        QVERIFY(t->lastResult->startsWith(QStringLiteral("recebi: [Tarefa agendada — Tarefa a] faça a")));
        QCOMPARE(t->enabled, false);
        QCOMPARE(scheduler->runningCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.service.shown.size(), 1, kEventWaitMs);
        QCOMPARE(notifications.service.shown[0].summary, QStringLiteral("Vandrelis · Tarefa a"));
        QVERIFY(notifications.service.shown[0].body.startsWith(QStringLiteral("recebi: ")));
        QVERIFY(logText().contains("[agenda] disparando: Tarefa a"));
    }

    void screenGate()
    {
        FakeNotificationServer notifications;
        auto scheduler = makeScheduler();
        QList<std::optional<double>> answers{std::nullopt, 0.0149, 0.02};
        QStringList asked;
        scheduler->setScreenGate([&](QString id) -> QCoro::Task<std::optional<double>> {
            asked << id;
            co_return answers.takeFirst();
        });
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduledTask gated = makeTask(QStringLiteral("g"), ScheduledTask::Kind::Interval);
        gated.screenGated = true;
        ScheduleStore::shared().add(gated);
        scheduler->start();

        // First check: nothing to compare with, so it runs.
        QVERIFY(finished.wait(kEventWaitMs));
        QVERIFY(stored(QStringLiteral("g"))->lastResult->startsWith(QStringLiteral("recebi: ")));

        // Next check: below 2 %, skipped without a run or a notification.
        ScheduleStore::shared().markRun(QStringLiteral("g"), QDateTime::currentDateTime().addSecs(-61),
                                        QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("g"))->lastResult,
                                  std::optional<QString>(QStringLiteral("sem mudança na tela — não rodou")),
                                  kEventWaitMs);
        QVERIFY(logText().contains("[agenda] Tarefa g: tela sem mudança (0.015) — pulando run"));
        QCOMPARE(asked.size(), 2);

        // Exactly 2 % runs.
        ScheduleStore::shared().markRun(QStringLiteral("g"), QDateTime::currentDateTime().addSecs(-61),
                                        QStringLiteral("x"));
        QVERIFY(finished.wait(kEventWaitMs));
        QCOMPARE(finished.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.service.shown.size(), 2, kEventWaitMs);

        // The gate is not asked for a daily task.
        ScheduleStore::shared().remove(QStringLiteral("g"));
        ScheduledTask daily = makeTask(QStringLiteral("d"), ScheduledTask::Kind::DailyAt);
        daily.timeOfDay = QStringLiteral("00:00");
        daily.screenGated = true;
        ScheduleStore::shared().add(daily);
        QVERIFY(finished.wait(kEventWaitMs));
        QCOMPARE(asked.size(), 3);
    }

    void screenGateLooksAtTheRealScreenByDefault()
    {
        // The test display shows the same still picture at every check.
        auto scheduler = makeScheduler();
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduledTask gated = makeTask(QStringLiteral("still"), ScheduledTask::Kind::Interval);
        gated.screenGated = true;
        ScheduleStore::shared().add(gated);
        scheduler->start();
        QVERIFY(finished.wait(kEventWaitMs)); // first check: nothing to compare with, so it runs

        ScheduleStore::shared().markRun(QStringLiteral("still"), QDateTime::currentDateTime().addSecs(-61),
                                        QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("still"))->lastResult,
                                  std::optional<QString>(QStringLiteral("sem mudança na tela — não rodou")),
                                  kEventWaitMs);
        QCOMPARE(finished.size(), 1);
    }

    void panicEndsEveryRunIncludingOneNotYetStarted()
    {
        FakeNotificationServer notifications;
        qputenv("FAKE_ENGINE_MODE", "hang");
        auto scheduler = makeScheduler();
        // The gated task is still comparing the screen when the panic comes: its comparison ends
        // only once the test lets it.
        QTimer gateRelease;
        gateRelease.setSingleShot(true);
        bool gateDone = false;
        scheduler->setScreenGate([&](QString) -> QCoro::Task<std::optional<double>> {
            gateRelease.start(std::chrono::hours(1));
            co_await gateRelease;
            gateDone = true;
            co_return 0.5;
        });
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduleStore::shared().add(makeTask(QStringLiteral("a"), ScheduledTask::Kind::Once));
        ScheduleStore::shared().add(makeTask(QStringLiteral("b"), ScheduledTask::Kind::Once));
        ScheduledTask gated = makeTask(QStringLiteral("g"), ScheduledTask::Kind::Interval);
        gated.screenGated = true;
        ScheduleStore::shared().add(gated);
        scheduler->start();
        QTRY_COMPARE_WITH_TIMEOUT(scheduler->runner()->runningCount(), 2, kEventWaitMs);
        QVERIFY(gateRelease.isActive());
        QCOMPARE(scheduler->runningCount(), 3);

        scheduler->stopAll();
        QCOMPARE(scheduler->runningCount(), 0);
        // The comparison that ends after the panic starts no run.
        gateRelease.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(gateDone, kEventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, kEventWaitMs);
        for (const char* id : {"a", "b", "g"})
            QCOMPARE(stored(QString::fromLatin1(id))->lastResult, std::optional<QString>(kAborted));
        QCOMPARE(scheduler->runner()->runningCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.service.shown.size(), 3, kEventWaitMs);
    }

    void taskDeletedWhileRunningIsStillNotified()
    {
        FakeNotificationServer notifications;
        qputenv("FAKE_ENGINE_MODE", "hang");
        auto scheduler = makeScheduler();
        std::function<void()> expire;
        scheduler->runner()->setTimeLimitScheduler(
            [&](std::chrono::milliseconds, QObject*, std::function<void()> e) { expire = std::move(e); });
        QSignalSpy finished(scheduler.get(), &Scheduler::runFinished);
        ScheduleStore::shared().add(makeTask(QStringLiteral("a"), ScheduledTask::Kind::Once));
        scheduler->start();
        QTRY_COMPARE_WITH_TIMEOUT(scheduler->runner()->runningCount(), 1, kEventWaitMs);
        ScheduleStore::shared().remove(QStringLiteral("a"));
        QVERIFY(expire);
        expire();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEventWaitMs);
        QVERIFY(!stored(QStringLiteral("a")));
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Tempo esgotado na tarefa agendada."));
        QTRY_COMPARE_WITH_TIMEOUT(notifications.service.shown.size(), 1, kEventWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "test_scheduler.moc"
