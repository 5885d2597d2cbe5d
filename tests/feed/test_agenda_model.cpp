// The agenda's texts, and its model over the real schedule store in the test's private data folder.
#include "AgendaModel.h"
#include "AgendaText.h"
#include "ScheduleStore.h"
#include "Telemetry.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <tuple>
#include <vector>

namespace {

const QTimeZone kZone(-3 * 3600); // a fixed zone three hours behind UTC, no daylight saving

// "yyyy-MM-dd HH:mm" read as a wall time in kZone.
QDateTime wall(const char* local)
{
    const QDateTime parsed =
        QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(parsed.date(), parsed.time(), kZone);
}

ScheduledTask task(const QString& id, ScheduledTask::Kind kind)
{
    ScheduledTask t;
    t.id = id;
    t.title = QStringLiteral("Tarefa ") + id;
    t.kind = kind;
    t.prompt = QStringLiteral("faça algo");
    t.createdAt = wall("2026-03-01 08:00");
    return t;
}

ScheduledTask interval(const QString& id, qint64 seconds)
{
    ScheduledTask t = task(id, ScheduledTask::Kind::Interval);
    t.intervalSeconds = seconds;
    return t;
}

} // namespace

Q_DECLARE_METATYPE(ScheduledTask)

class TestAgendaModel : public QObject
{
    Q_OBJECT

private:
    ScheduleStore& store = ScheduleStore::shared();

    void clearStore()
    {
        QDir(store.filePath()).removeRecursively(); // a folder left where the file goes
        const QList<ScheduledTask> all = store.tasks();
        for (const ScheduledTask& t : all)
            store.remove(t.id);
        QVERIFY(store.tasks().isEmpty());
    }

    std::optional<ScheduledTask> stored(const QString& id)
    {
        QFile file(store.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const auto list = ScheduledTask::listFromJson(file.readAll());
        if (!list)
            return std::nullopt;
        for (const ScheduledTask& t : *list)
            if (t.id == id)
                return t;
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        clearStore();
        Telemetry::shared().resetForTesting();
    }

    void subtitleAndIcon_data()
    {
        QTest::addColumn<ScheduledTask>("t");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("icon");
        QTest::newRow("once") << task("a", ScheduledTask::Kind::Once) << "uma vez"
                              << "1.circle";
        ScheduledTask daily = task("b", ScheduledTask::Kind::DailyAt);
        daily.timeOfDay = QStringLiteral("12:00");
        QTest::newRow("daily") << daily << "todo dia 12:00"
                               << "sun.max";
        QTest::newRow("daily without a time ends in a blank")
            << task("c", ScheduledTask::Kind::DailyAt) << "todo dia "
            << "sun.max";
        const QString cycle = QStringLiteral("arrow.triangle.2.circlepath");
        QTest::newRow("600 s") << interval("d", 600) << "a cada 10 min" << cycle;
        QTest::newRow("60 s") << interval("d", 60) << "a cada 1 min" << cycle;
        // Under a minute in seconds; minutes that are not whole keep their seconds.
        QTest::newRow("30 s") << interval("f", 30) << "a cada 30 s" << cycle;
        QTest::newRow("59 s") << interval("f", 59) << "a cada 59 s" << cycle;
        QTest::newRow("90 s") << interval("e", 90) << "a cada 1 min 30 s" << cycle;
        QTest::newRow("119 s") << interval("e", 119) << "a cada 1 min 59 s" << cycle;
        QTest::newRow("3601 s") << interval("e", 3601) << "a cada 60 min 1 s" << cycle;
        QTest::newRow("no period") << task("g", ScheduledTask::Kind::Interval) << "a cada 0 s" << cycle;
    }
    void subtitleAndIcon()
    {
        QFETCH(ScheduledTask, t);
        QFETCH(QString, subtitle);
        QFETCH(QString, icon);
        QCOMPARE(AgendaText::subtitle(t), subtitle);
        QCOMPARE(AgendaText::icon(t.kind), icon);
    }

    // Seen from 10/03 15:20 in a zone three hours behind UTC.
    void nextRun_data()
    {
        QTest::addColumn<ScheduledTask>("t");
        QTest::addColumn<QString>("text");
        ScheduledTask once = task("o", ScheduledTask::Kind::Once);
        once.fireDate = wall("2026-03-12 09:05");
        QTest::newRow("once ahead") << once << "12/03 09:05";
        ScheduledTask off = once;
        off.enabled = false;
        QTest::newRow("disabled") << off << "";
        ScheduledTask overdue = once;
        overdue.fireDate = wall("2026-03-09 08:00");
        QTest::newRow("once overdue shows now") << overdue << "10/03 15:20";
        ScheduledTask ran = overdue;
        ran.lastRun = wall("2026-03-09 08:00");
        ran.enabled = false;
        QTest::newRow("once that ran") << ran << "";
        ScheduledTask daily = task("d", ScheduledTask::Kind::DailyAt);
        daily.timeOfDay = QStringLiteral("18:00");
        QTest::newRow("daily later today") << daily << "10/03 18:00";
        daily.timeOfDay = QStringLiteral("12:00");
        QTest::newRow("daily past, not run today") << daily << "10/03 15:20";
        daily.lastRun = wall("2026-03-10 12:00");
        QTest::newRow("daily run today") << daily << "11/03 12:00";
        QTest::newRow("daily without a time") << task("n", ScheduledTask::Kind::DailyAt) << "";
        QTest::newRow("interval past its period") << interval("i", 600) << "10/03 15:20";
        ScheduledTask recent = interval("j", 600);
        recent.lastRun = wall("2026-03-10 15:15");
        QTest::newRow("interval ahead") << recent << "10/03 15:25";
    }
    void nextRun()
    {
        QFETCH(ScheduledTask, t);
        QFETCH(QString, text);
        QCOMPARE(AgendaText::nextRun(t, wall("2026-03-10 15:20"), kZone), text);
    }

    // The day and the time are those of the zone given, not of UTC.
    void nextRunIsInTheZone()
    {
        ScheduledTask t = interval("z", 60);
        t.lastRun = wall("2026-03-10 23:50");
        QCOMPARE(AgendaText::nextRun(t, wall("2026-03-10 23:50"), kZone), QStringLiteral("10/03 23:51"));
        QCOMPARE(AgendaText::nextRun(t, wall("2026-03-10 23:50"), QTimeZone::utc()),
                 QStringLiteral("11/03 02:51"));
    }

    void lastResultAndCounters()
    {
        ScheduledTask t = task("r", ScheduledTask::Kind::Once);
        QCOMPARE(AgendaText::lastResult(t), QString());
        t.lastResult = QString();
        QCOMPARE(AgendaText::lastResult(t), QString());
        t.lastResult = QStringLiteral("executando…");
        QCOMPARE(AgendaText::lastResult(t), QStringLiteral("Última: executando…"));
        // One reads in the singular; zero and more in the plural, without grouping.
        const std::vector<std::tuple<qint64, const char*, const char*, const char*>> counts = {
            {0, "0 ações", "0 telas", "0 erros"},
            {1, "1 ação", "1 tela", "1 erro"},
            {2, "2 ações", "2 telas", "2 erros"},
            {12345, "12345 ações", "12345 telas", "12345 erros"},
        };
        for (const auto& [n, calls, screens, errors] : counts) {
            QCOMPARE(AgendaText::calls(n), QString::fromUtf8(calls));
            QCOMPARE(AgendaText::screenshots(n), QString::fromUtf8(screens));
            QCOMPARE(AgendaText::errors(n), QString::fromUtf8(errors));
        }
        QCOMPARE(AgendaText::activityDetail(QStringLiteral("permitido"), QStringLiteral("Editor"), true),
                 QStringLiteral("permitido · Editor"));
        QCOMPARE(AgendaText::activityDetail(QStringLiteral("negado"), QString(), false),
                 QStringLiteral("negado · —"));
    }

    // Store changes reach the view as single rows, never as a reset; the tester checks every step.
    void rowsFollowTheStore()
    {
        AgendaModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        store.add(task("a", ScheduledTask::Kind::Once));
        store.add(interval("b", 600));
        store.add(task("c", ScheduledTask::Kind::DailyAt));
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(inserted.at(2).at(1).toInt(), 2);
        QCOMPARE(model.count(), 3);

        model.setEnabled(QStringLiteral("b"), false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(model.data(model.index(1), AgendaModel::EnabledRole).toBool(), false);
        QCOMPARE(stored(QStringLiteral("b"))->enabled, false);

        // The scheduler records a run: the card changes in place.
        store.markRun(QStringLiteral("a"), wall("2026-03-10 10:00"), QStringLiteral("feito"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.data(model.index(0), AgendaModel::LastResultRole).toString(),
                 QStringLiteral("Última: feito"));
        QCOMPARE(model.data(model.index(0), AgendaModel::EnabledRole).toBool(), false);

        model.remove(QStringLiteral("b"));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        QCOMPARE(model.data(model.index(1), AgendaModel::TaskIdRole).toString(), QStringLiteral("c"));
        QVERIFY(!stored(QStringLiteral("b")));

        // A switch for a task the store no longer holds changes nothing and reports nothing.
        model.setEnabled(QStringLiteral("b"), true);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.saveError(), QString());

        // A second model made later starts from the store's list.
        AgendaModel later;
        QCOMPARE(later.count(), 2);
        QCOMPARE(reset.size(), 0);
    }

    void rolesOfACard()
    {
        ScheduledTask t = interval("g", 90);
        t.lastRun = wall("2026-03-10 15:15");
        store.add(t);
        AgendaModel model;
        model.setClock([] { return wall("2026-03-10 15:16"); }, kZone);
        const QModelIndex i = model.index(0);
        QCOMPARE(model.data(i, AgendaModel::SubtitleRole).toString(), QStringLiteral("a cada 1 min 30 s"));
        QCOMPARE(model.data(i, AgendaModel::IconRole).toString(),
                 QStringLiteral("arrow.triangle.2.circlepath"));
        QCOMPARE(model.data(i, AgendaModel::NextRunRole).toString(), QStringLiteral("10/03 15:16"));
        QCOMPARE(model.data(i, AgendaModel::IsIntervalRole).toBool(), true);
        QCOMPARE(model.data(i, AgendaModel::ScreenGatedRole).toBool(), false); // absent shows off
        QCOMPARE(model.data(i, AgendaModel::LastResultRole).toString(), QString());

        // Turned on and off, the gate is stored as true and then false, never as absent.
        model.setScreenGated(QStringLiteral("g"), true);
        QCOMPARE(stored(QStringLiteral("g"))->screenGated, std::optional<bool>(true));
        model.setScreenGated(QStringLiteral("g"), false);
        QCOMPARE(stored(QStringLiteral("g"))->screenGated, std::optional<bool>(false));
        QCOMPARE(model.data(i, AgendaModel::ScreenGatedRole).toBool(), false);
    }

    // A change of the store draws every card again: a task past its time shows the new present
    // minute as its next run, though only another task changed.
    void storeChangeRefreshesEveryNextRun()
    {
        store.add(interval("late", 600));
        store.add(task("a", ScheduledTask::Kind::Once));
        AgendaModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QDateTime now = wall("2026-03-10 15:00");
        model.setClock([&now] { return now; }, kZone);
        QCOMPARE(model.data(model.index(0), AgendaModel::NextRunRole).toString(),
                 QStringLiteral("10/03 15:00"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        now = wall("2026-03-10 15:07");
        model.setEnabled(QStringLiteral("a"), false);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changed.at(1).at(2).value<QList<int>>(), QList<int>{AgendaModel::NextRunRole});
        QCOMPARE(model.data(model.index(0), AgendaModel::NextRunRole).toString(),
                 QStringLiteral("10/03 15:07"));

        // In the same minute nothing else moves.
        model.setEnabled(QStringLiteral("a"), true);
        QCOMPARE(changed.size(), 3);
    }

    // The counters are the footer's alone: a recorded call touches no row.
    void countersTouchNoRow()
    {
        store.add(task("a", ScheduledTask::Kind::Once));
        AgendaModel model;
        QSignalSpy counters(&model, &AgendaModel::countersChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QCOMPARE(model.callsText(), QStringLiteral("0 ações"));
        QVERIFY(!model.hasErrors());

        Telemetry::shared().record(QStringLiteral("computer.screenshot"), true, 3, QStringLiteral("s"));
        Telemetry::shared().record(QStringLiteral("shell.run"), false, 3, QStringLiteral("s"));
        QVERIFY(counters.size() >= 2);
        QCOMPARE(model.callsText(), QStringLiteral("2 ações"));
        QCOMPARE(model.screenshotsText(), QStringLiteral("1 tela"));
        QCOMPARE(model.errorsText(), QStringLiteral("1 erro"));
        QVERIFY(model.hasErrors());
        QCOMPARE(changed.size() + layout.size() + reset.size() + inserted.size(), 0);
    }

    // A change the file did not take is kept in memory and shown, and the sheet says it was not
    // saved until a later change is written.
    void failedWriteIsTold()
    {
        store.add(task("a", ScheduledTask::Kind::Once));
        AgendaModel model;
        QSignalSpy told(&model, &AgendaModel::saveErrorChanged);
        // A folder where the file goes: the rename fails, even for root.
        QVERIFY(QFile::remove(store.filePath()));
        QVERIFY(QDir().mkpath(store.filePath()));

        model.setEnabled(QStringLiteral("a"), false);
        QCOMPARE(model.saveError(), QStringLiteral("Não foi possível salvar a alteração."));
        QCOMPARE(told.size(), 1);
        QCOMPARE(model.data(model.index(0), AgendaModel::EnabledRole).toBool(), store.tasks().at(0).enabled);

        model.remove(QStringLiteral("a"));
        QCOMPARE(model.count(), 0);
        QCOMPARE(told.size(), 1); // still failing: told once

        QVERIFY(QDir(store.filePath()).removeRecursively());
        store.add(task("b", ScheduledTask::Kind::Once));
        model.setEnabled(QStringLiteral("b"), false);
        QCOMPARE(model.saveError(), QString());
        QCOMPARE(told.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAgendaModel)
#include "test_agenda_model.moc"
