/*
 * Qt Test suite that checks when scheduled tasks fire, how task lists are read and written as
 * JSON, how the shared store treats its file on disk, and what the create, list and cancel
 * operations answer. Timing and JSON tests query ScheduledTask directly; store tests plant a file,
 * call reload() and compare both the list in memory and the bytes on disk; capability tests send
 * JSON params through call() and check the reply text. The store is one object for the whole
 * process, so init() resets its files, list and callback before each test function and each data
 * row. A test that writes the file itself must call reload() before the store takes notice, and
 * log checks flush first.
 */
#include "CapabilityError.h"
#include "RegularFile.h"
#include "RpcRouterError.h"
#include "ScheduleCapability.h"
#include "ScheduleStore.h"
#include "ScheduledTask.h"
#include "ToolResult.h"
#include "VuskLog.h"

#include "AwaitTask.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed zone with daylight saving keeps the expected times independent of the machine's own
// zone; the clock-change rows of timing_data() depend on it.
const QTimeZone kBerlin("Europe/Berlin");

// Cuts by position: ten characters of date, one separator that is skipped, then HH:mm:ss. Text of
// another shape, including an empty string, gives an invalid QDateTime, so timing() tests for
// empty before it converts the optional columns.
QDateTime berlin(const QString& text)
{
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                     QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")), kBerlin);
}

// Sets only what all kinds share; the caller adds fireDate, timeOfDay or intervalSeconds. The id
// is fixed, so two tasks made here count as duplicates in the store.
ScheduledTask task(ScheduledTask::Kind kind)
{
    ScheduledTask t;
    t.id = QStringLiteral("abc");
    t.title = QStringLiteral("T");
    t.kind = kind;
    t.prompt = QStringLiteral("p");
    // First intervals are counted from this moment, so the expected values in timing_data() depend
    // on it.
    t.createdAt = berlin(QStringLiteral("2026-03-01T10:00:00"));
    return t;
}

// Waits for the coroutine that handle() returns, so that tests read as straight-line code.
// Exceptions from the handler come out here, which failureOf() and the unknown-operation check
// rely on.
QJsonObject call(ScheduleCapability& cap, const QString& op, const QJsonObject& params)
{
    return awaitTask(cap.handle(op, params));
}

// Joins error code and message with a blank, so one comparison covers both. Returns a null string
// when create succeeds or answers with an error result instead of throwing; other exception types
// pass through.
QString failureOf(ScheduleCapability& cap, const QJsonObject& params)
{
    try {
        call(cap, QStringLiteral("create"), params);
    } catch (const CapabilityError& e) {
        return e.errorCode() + QLatin1Char(' ') + e.message();
    }
    return QString();
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference also check for existence.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY leaves only this helper, not the test that called it. The file is closed on
// return, so the data is in place when the test calls reload().
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

// Each private slot is a test, except init() and the slots ending in _data, which supply the rows
// for the slot of the same name. The names and types in QFETCH must match the columns added there.
class TestSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // failedWriteIsReported() leaves a folder at the file's path, which QFile::remove cannot
        // delete. rmdir takes away only an empty folder and leaves an ordinary file to the next
        // line.
        QDir().rmdir(ScheduleStore::shared().filePath());
        QFile::remove(ScheduleStore::shared().filePath());
        QDir data(QFileInfo(ScheduleStore::shared().filePath()).path());
        // The pattern also catches numbered backups such as .bak.1. QDir::System is needed because
        // a backup can be a FIFO or a link whose target is gone, which a plain file listing leaves
        // out.
        for (const QString& name :
             data.entryList({QStringLiteral("schedules.json.bak*")}, QDir::Files | QDir::System))
            QFile::remove(data.filePath(name));
        // With the files gone, loading again empties the list that the previous test left in
        // memory.
        ScheduleStore::shared().reload();
        // The callback set in storeWritesAndNotifies() refers to local variables of that test, so
        // it must be dropped before another test changes the store.
        ScheduleStore::shared().onChange = nullptr;
    }

    // Expected values are minutes since midnight: "09:30" gives 9 * 60 + 30 = 570.
    void parseHM_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: refused
        QTest::newRow("09:30") << "09:30" << 570;
        QTest::newRow("9:5") << "9:5" << 545;
        QTest::newRow("+9:05") << "+9:05" << 545;
        // Empty pieces around the colons do not count: 9 and 30 remain, so this is 570 as well.
        QTest::newRow(":9:30:") << ":9:30:" << 570;
        QTest::newRow("00:00") << "00:00" << 0;
        // Hours end at 23 and minutes at 59, so midnight can be written only as 00:00.
        QTest::newRow("24:00") << "24:00" << -1;
        QTest::newRow("12:60") << "12:60" << -1;
        QTest::newRow("9h30") << "9h30" << -1;
        QTest::newRow("9:30:00") << "9:30:00" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("blank before") << " 9:30" << -1;
        // Minus zero is still zero and so within range: 0 * 60 + 5 = 5.
        QTest::newRow("-0:5") << "-0:5" << 5;
        // Blanks and line ends inside a piece are refused, although a number parser alone might
        // skip them.
        QTest::newRow("line end after minute") << "9:30\n" << -1;
        QTest::newRow("line end after hour") << "9\n:30" << -1;
    }

    // Folds the optional pair into one number. Valid results lie between 0 and 1439, so -1 cannot
    // be mistaken for a time.
    void parseHM()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        const auto hm = ScheduledTask::parseHM(text);
        QCOMPARE(hm ? hm->first * 60 + hm->second : -1, minutes);
    }

    // The meaning of "field" depends on the kind, and an empty string leaves the value unset.
    // Times are Berlin local time, and createdAt is the fixed one from task().
    void timing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field"); // fireDate / timeOfDay / interval seconds
        QTest::addColumn<QString>("lastRun");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next"); // "" = none
        using K = ScheduledTask::Kind;
        const int once = int(K::Once), daily = int(K::DailyAt), interval = int(K::Interval);
        QTest::newRow("once future") << once << "2026-03-01T12:00:00"
                                     << "" << true << "2026-03-01T11:00:00"
                                     << "2026-03-01T12:00:00";
        // A one-time task that was missed fires now, not at its past time: planned for 12:00 and
        // looked at 13:00, it gives 13:00 and is therefore due.
        QTest::newRow("once past unrun") << once << "2026-03-01T12:00:00"
                                         << "" << true << "2026-03-01T13:00:00"
                                         << "2026-03-01T13:00:00";
        QTest::newRow("once equal") << once << "2026-03-01T12:00:00"
                                    << "" << true << "2026-03-01T12:00:00"
                                    << "2026-03-01T12:00:00";
        // One run finishes the task, even though its planned time has passed and it is still
        // enabled.
        QTest::newRow("once ran") << once << "2026-03-01T12:00:00"
                                  << "2026-03-01T12:00:01" << true << "2026-03-01T13:00:00"
                                  << "";
        QTest::newRow("once no date") << once << ""
                                      << "" << true << "2026-03-01T13:00:00"
                                      << "";
        QTest::newRow("disabled") << once << "2026-03-01T12:00:00"
                                  << "" << false << "2026-03-01T13:00:00"
                                  << "";
        QTest::newRow("daily before") << daily << "08:00"
                                      << "" << true << "2026-03-02T07:59:00"
                                      << "2026-03-02T08:00:00";
        // The exact moment counts as due, not as already missed, so the answer is today and not
        // tomorrow.
        QTest::newRow("daily at time") << daily << "08:00"
                                       << "" << true << "2026-03-02T08:00:00"
                                       << "2026-03-02T08:00:00";
        QTest::newRow("daily ran today") << daily << "08:00"
                                         << "2026-03-02T08:00:00" << true << "2026-03-02T09:00:00"
                                         << "2026-03-03T08:00:00";
        // A daily task runs once per calendar day. The run at 06:00 came before the 08:00 slot but
        // still uses up the day, so the next is tomorrow.
        QTest::newRow("daily ran early today") << daily << "08:00"
                                               << "2026-03-02T06:00:00" << true << "2026-03-02T09:00:00"
                                               << "2026-03-03T08:00:00";
        // The last run was on an earlier day and 08:00 has passed, so the missed slot is made up
        // now, at 09:00.
        QTest::newRow("daily ran yesterday") << daily << "08:00"
                                             << "2026-03-01T08:00:00" << true << "2026-03-02T09:00:00"
                                             << "2026-03-02T09:00:00";
        QTest::newRow("daily bad time") << daily << "24:00"
                                        << "" << true << "2026-03-02T09:00:00"
                                        << "";
        // Ten minutes past midnight is a new day, but its 23:30 slot is still ahead, so nothing is
        // made up.
        QTest::newRow("daily across midnight") << daily << "23:30"
                                               << "2026-03-01T23:30:00" << true << "2026-03-02T00:10:00"
                                               << "2026-03-02T23:30:00";
        // Clocks go forward at 02:00 on 29 March in Berlin: the day has 23 hours.
        QTest::newRow("daily dst day due") << daily << "08:00"
                                           << "2026-03-28T08:00:00" << true << "2026-03-29T09:00:00"
                                           << "2026-03-29T09:00:00";
        // The next slot is found by calendar date, not by adding 24 hours: 86400 seconds after
        // 08:00 on the 28th would be 09:00 on the 29th.
        QTest::newRow("daily dst next") << daily << "08:00"
                                        << "2026-03-28T08:00:00" << true << "2026-03-28T09:00:00"
                                        << "2026-03-29T08:00:00";
        // 02:30 does not exist that day: the task fires an hour later instead of never again.
        QTest::newRow("daily in dst gap next") << daily << "02:30"
                                               << "2026-03-28T02:30:00" << true << "2026-03-28T03:00:00"
                                               << "2026-03-29T03:30:00";
        // Asked on the day itself, before the gap, the answer is the same 03:30 as when asked the
        // day before.
        QTest::newRow("daily in dst gap today") << daily << "02:30"
                                                << "2026-03-28T02:30:00" << true << "2026-03-29T01:00:00"
                                                << "2026-03-29T03:30:00";
        // Without a last run the period starts at createdAt: 10:00:00 plus 60 seconds is 10:01:00.
        QTest::newRow("interval first") << interval << "60"
                                        << "" << true << "2026-03-01T10:00:30"
                                        << "2026-03-01T10:01:00";
        QTest::newRow("interval after run") << interval << "60"
                                            << "2026-03-01T10:05:00" << true << "2026-03-01T10:05:10"
                                            << "2026-03-01T10:06:00";
        // The slot at 10:06 is long past, so the task fires once, now; the periods missed since
        // then are not handed out one by one.
        QTest::newRow("interval overdue") << interval << "60"
                                          << "2026-03-01T10:05:00" << true << "2026-03-01T12:00:00"
                                          << "2026-03-01T12:00:00";
        // A period of zero would make the task due at every check, so it has no next time at all;
        // negative periods are treated alike.
        QTest::newRow("interval zero") << interval << "0"
                                       << "" << true << "2026-03-01T12:00:00"
                                       << "";
        QTest::newRow("interval negative") << interval << "-5"
                                           << "" << true << "2026-03-01T12:00:00"
                                           << "";
        // A period past the calendar's range never comes; it must not read as "due now".
        QTest::newRow("interval beyond calendar") << interval << "100000000000000000"
                                                  << "" << true << "2026-03-01T12:00:00"
                                                  << "";
    }

    // Builds one task from the row and checks nextFire() and isDue() against each other as well as
    // against the expected time.
    void timing()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(QString, lastRun);
        QFETCH(bool, enabled);
        QFETCH(QString, now);
        QFETCH(QString, next);
        ScheduledTask t = task(ScheduledTask::Kind(kind));
        t.enabled = enabled;
        // An empty field leaves the optional unset, which is what the "once no date" row needs.
        if (!field.isEmpty()) {
            if (t.kind == ScheduledTask::Kind::Once)
                t.fireDate = berlin(field);
            else if (t.kind == ScheduledTask::Kind::DailyAt)
                t.timeOfDay = field;
            else
                t.intervalSeconds = field.toLongLong();
        }
        if (!lastRun.isEmpty())
            t.lastRun = berlin(lastRun);
        const QDateTime n = berlin(now);
        const auto fire = t.nextFire(n, kBerlin);
        // Checks first whether there is a time at all; a mismatch ends the row here, before an
        // empty "next" could be parsed as a date.
        QCOMPARE(fire.has_value(), !next.isEmpty());
        if (fire)
            QCOMPARE(fire->toUTC(), berlin(next).toUTC());
        // A task is due exactly when its next time equals now. This is why nextFire() returns now
        // for overdue tasks and not the past slot.
        QCOMPARE(t.isDue(n, kBerlin), fire && *fire == n);
    }

    // A default QTimeZone is invalid. The daily time is then read as UTC, so the task still runs:
    // at 07:00 UTC the next slot is 08:00 UTC.
    void dailyWithoutAKnownZoneRunsOnUtc()
    {
        ScheduledTask t = task(ScheduledTask::Kind::DailyAt);
        t.timeOfDay = QStringLiteral("08:00");
        const QDateTime now(QDate(2026, 3, 2), QTime(7, 0), QTimeZone::utc());
        QCOMPARE(t.nextFire(now, QTimeZone()),
                 std::optional(QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc())));
        // 3600 seconds after 07:00 is the slot itself.
        QVERIFY(t.isDue(now.addSecs(3600), QTimeZone()));
    }

    void jsonRoundTripCutsToSeconds()
    {
        ScheduledTask t = task(ScheduledTask::Kind::Once);
        // The 700 milliseconds must be cut before writing, because the reader refuses dates with a
        // fraction. They are dropped, not rounded up to the next second.
        t.fireDate = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 700), QTimeZone::utc());
        t.screenGated = false;
        t.lastResult = QStringLiteral("executando…");
        const QByteArray doc = ScheduledTask::listToJson({t});
        // The key order is part of the format. QJsonObject sorts its keys, which would put "kind"
        // before "title", so the writer cannot lean on that order.
        QVERIFY(doc.indexOf("\"id\"") < doc.indexOf("\"title\"") &&
                doc.indexOf("\"title\"") < doc.indexOf("\"kind\""));
        QVERIFY(doc.contains("\"fireDate\": \"2026-03-01T09:00:00Z\""));
        // Unset optionals such as lastRun are left out of the file instead of being written as
        // null.
        QVERIFY(!doc.contains("null"));
        const auto back = ScheduledTask::listFromJson(doc);
        QVERIFY(back && back->size() == 1);
        QCOMPARE(back->first().fireDate->toUTC(),
                 QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(back->first().screenGated, std::optional<bool>(false));
        QCOMPARE(back->first().lastResult, t.lastResult);
    }

    // Each row but the last two breaks one detail of a valid entry. The replacement works on a
    // copy, since QByteArray::replace changes the array in place.
    void documentsThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray good =
            R"({"id":"a","title":"t","kind":"once","prompt":"p","enabled":true,"createdAt":"2026-03-01T10:00:00Z"})";
        QTest::newRow("weekly kind") << "[" + QByteArray(good).replace("\"once\"", "\"weekly\"") + "]";
        // A valid entry stands beside a broken one: the whole document is refused, with no partial
        // list.
        QTest::newRow("no createdAt")
            << "[" + good + "," + QByteArray(good).replace(",\"createdAt\":\"2026-03-01T10:00:00Z\"", "") +
                   "]";
        QTest::newRow("fraction") << "[" + QByteArray(good).replace("10:00:00Z", "10:00:00.5Z") + "]";
        // The doubled backslash puts a JSON escape into the document, so the parsed date string
        // ends in a real line end.
        QTest::newRow("date with line end")
            << "[" + QByteArray(good).replace("10:00:00Z", "10:00:00Z\\n") + "]";
        QTest::newRow("enabled as number") << "[" + QByteArray(good).replace("true", "1") + "]";
        // A single task without the surrounding array is not a list, however valid the task itself
        // is.
        QTest::newRow("object") << good;
        QTest::newRow("garbage") << QByteArray("{[");
    }

    // The result is an empty optional, which differs from an empty list: "[]" is readable and
    // merely has no tasks.
    void documentsThatCannotBeRead()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!ScheduledTask::listFromJson(document));
    }

    // Reading is looser than writing: a null counts as unset, an unknown key such as "extra" is
    // ignored, and an offset is honoured.
    void offsetsAndNullsAreRead()
    {
        const auto tasks = ScheduledTask::listFromJson(
            R"([{"kind":"interval","id":"a","title":"t","prompt":"p","enabled":true,"createdAt":"2026-03-01T10:00:00-03:00","lastRun":null,"intervalSeconds":60,"extra":1}])");
        QVERIFY(tasks);
        // 10:00 at three hours behind UTC is 13:00 UTC.
        QCOMPARE(tasks->first().createdAt.toUTC(),
                 QDateTime(QDate(2026, 3, 1), QTime(13, 0), QTimeZone::utc()));
        QVERIFY(!tasks->first().lastRun);
    }

    // Follows one task through the store's operations and counts the notifications; the callback
    // and the signal must agree at the end.
    void storeWritesAndNotifies()
    {
        auto& store = ScheduleStore::shared();
        QVERIFY(store.tasks().isEmpty());
        int changes = 0;
        store.onChange = [&] {
            ++changes;
            QVERIFY(QFile::exists(store.filePath())); // written before the callback
        };
        QSignalSpy spy(&store, &ScheduleStore::tasksChanged);

        ScheduledTask a = task(ScheduledTask::Kind::Once);
        a.fireDate = QDateTime::currentDateTime().addSecs(600);
        QVERIFY(store.add(a));
        QCOMPARE(QJsonDocument::fromJson(readFile(store.filePath())).array().size(), 1);
        // Masks out all but the read bits of group and others, which must both be off because the
        // file holds the user's prompts.
        QCOMPARE(QFileInfo(store.filePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());

        // The return value tells whether saving failed, not whether the id was found: an unknown
        // id still gives true.
        QVERIFY(store.markRun(QStringLiteral("nope"), QDateTime::currentDateTime(), QStringLiteral("x")));
        QCOMPARE(changes, 1); // unknown id: no write, no callback

        // Running a one-time task also switches it off, as the next line checks.
        QVERIFY(store.markRun(a.id, QDateTime::currentDateTime(), QStringLiteral("executando…")));
        QCOMPARE(store.tasks().first().enabled, false);
        QVERIFY(store.setScreenGated(a.id, false));
        QVERIFY(readFile(store.filePath()).contains("\"screenGated\": false"));

        // The copy keeps the same id, and add() does not refuse it. The following steps show how
        // duplicates are treated.
        ScheduledTask dup = a;
        dup.title = QStringLiteral("second");
        dup.enabled = false;
        store.add(dup);
        // Both entries are off at this point, the first through markRun(). Only the first match is
        // switched on.
        QVERIFY(store.setEnabled(a.id, true));
        QCOMPARE(store.tasks()[0].enabled, true);
        QCOMPARE(store.tasks()[1].enabled, false);
        // Unlike setEnabled(), this acts on all entries with the id, so both go at once.
        QVERIFY(store.remove(a.id));
        QVERIFY(store.tasks().isEmpty());
        QVERIFY(store.remove(QStringLiteral("none"))); // still rewrites and calls back
        // Two adds, one effective markRun, setScreenGated, setEnabled and two removes make 7.
        QCOMPARE(changes, 7);
        QCOMPARE(spy.count(), 7);
        // An empty list is saved as an empty array; the file is not deleted.
        QCOMPARE(readFile(store.filePath()).trimmed(), QByteArray("[]"));

        store.reload();
        QCOMPARE(changes, 7); // loading never calls back
    }

    // An unreadable list is moved to the backup path, so the user can still recover it, and the
    // store starts empty.
    void damagedFileIsSetAsideAndKept()
    {
        auto& store = ScheduleStore::shared();
        // The backup name is already taken, which forces the store to make room for the new one.
        writeFile(store.backupPath(), "old backup");
        const QByteArray damaged = R"([{"id":"a","kind":"weekly"}])";
        writeFile(store.filePath(), damaged);
        store.reload();
        QVERIFY(store.tasks().isEmpty());
        QCOMPARE(readFile(store.backupPath()), damaged);
        QCOMPARE(readFile(store.backupPath() + ".1"), QByteArray("old backup")); // kept, not removed
        // The damaged file is moved, not copied, so the next save starts a new file at this path.
        QVERIFY(!QFile::exists(store.filePath()));
        ScheduledTask t = task(ScheduledTask::Kind::Interval);
        t.intervalSeconds = 60;
        QVERIFY(store.add(t));
        // Saving a new list must not touch the backup.
        QCOMPARE(readFile(store.backupPath()), damaged);
        QCOMPARE(QJsonDocument::fromJson(readFile(store.filePath())).array().size(), 1);
        // Log lines may still be waiting to be written, so they are flushed before the file is
        // read.
        VuskLog::flush();
        QVERIFY(readFile(VuskLog::path()).contains("[erro] schedules.json ilegível"));
    }

    // The first damaged file may hold the user's tasks: a second and a third damaged file never
    // take its place.
    void everyBackupIsKept()
    {
        auto& store = ScheduleStore::shared();
        // Turns createdAt into the number 1 and moves the real date to the key "x". The text stays
        // valid JSON with the task's content in it, but the reader refuses it.
        const QByteArray withTasks = ScheduledTask::listToJson({task(ScheduledTask::Kind::Once)})
                                         .replace("\"createdAt\"", "\"createdAt\": 1, \"x\"");
        for (const QByteArray& damaged : {withTasks, QByteArray("second"), QByteArray("third")}) {
            writeFile(store.filePath(), damaged);
            store.reload();
            QVERIFY(store.tasks().isEmpty());
        }
        // The newest damage sits at the plain backup name. Each older one moved to the first free
        // number, so .1 is the oldest: round two moved the first file there, and round three moved
        // the second to .2.
        QCOMPARE(readFile(store.backupPath()), QByteArray("third"));
        QCOMPARE(readFile(store.backupPath() + ".1"), withTasks);
        QCOMPARE(readFile(store.backupPath() + ".2"), QByteArray("second"));
        VuskLog::flush();
        QVERIFY(readFile(VuskLog::path()).contains("o backup anterior ficou como schedules.json.bak.2"));
    }

    // A FIFO, a device or a huge file in place of the list neither hangs nor exhausts the app: it
    // is set aside like a damaged file, and what the user had stays where it was.
    void unusableFileIsSetAside_data()
    {
        // "kind" chooses how unusableFileIsSetAside() prepares the path; "reason" is the start of
        // the explanation expected in the log.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Opening a FIFO for reading would wait until someone writes to it, so the file type must
        // be known before reading.
        QTest::newRow("FIFO") << "fifo"
                              << "não é um arquivo comum";
        // This device delivers bytes without end, so reading all of it would never finish.
        QTest::newRow("link to the zero device") << "zero"
                                                 << "é um link simbólico";
        QTest::newRow("oversized") << "oversized"
                                   << "arquivo maior que";
        // Even a link to a readable list is refused: the link itself is the reason, not the
        // content.
        QTest::newRow("link to a valid list") << "link"
                                              << "é um link simbólico";
        QTest::newRow("another user's") << "other"
                                        << "pertence a outro usuário";
        QTest::newRow("writable by others") << "0666"
                                            << "outros usuários podem alterá-lo";
    }

    void unusableFileIsSetAside()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == QLatin1String("other") && ::geteuid() != 0)
            QSKIP("simulating another user's file needs chown (root)");
        auto& store = ScheduleStore::shared();
        const QString path = store.filePath();
        // The system calls below need the path as bytes in the file system's encoding.
        const QByteArray native = QFile::encodeName(path);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("tasks.json"));
        const QByteArray valid = ScheduledTask::listToJson({task(ScheduledTask::Kind::Once)});
        if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("oversized")) {
            // 8 * 1024 * 1024 blanks and two brackets make 8388610 bytes. As JSON this is just an
            // empty array, so only the size can be the reason for refusing it.
            QByteArray big = "[" + QByteArray((8 << 20), ' ') + "]";
            writeFile(path, big);
        } else if (kind == QLatin1String("link")) {
            writeFile(target, valid);
            QVERIFY(QFile::link(target, path));
        } else {
            // The content is a valid list, so the refusal can come only from the owner or the mode
            // set next.
            writeFile(path, valid);
            if (kind == QLatin1String("other"))
                QVERIFY(::chown(native.constData(), 12345, 12345) == 0);
            else
                QVERIFY(::chmod(native.constData(), 0666) == 0);
        }

        store.reload(); // returns at once
        QVERIFY(store.tasks().isEmpty());
        // QFileInfo::exists follows links and reports false for one with a missing target, so the
        // link itself is checked separately.
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo::exists(store.backupPath()) || QFileInfo(store.backupPath()).isSymLink());
        // Only the link was moved; the file it pointed to keeps its content.
        if (kind == QLatin1String("link"))
            QCOMPARE(readFile(target), valid);
        VuskLog::flush();
        QVERIFY(readFile(VuskLog::path()).contains(("schedules.json ilegível (" + reason).toUtf8()));

        // Once the bad entry is out of the way, saving must work again and produce an ordinary
        // file with just the new task.
        ScheduleCapability cap;
        QVERIFY(!ToolResult::isError(call(cap, QStringLiteral("create"),
                                          {{"prompt", "x"}, {"kind", "interval"}, {"intervalSeconds", 60}})));
        QVERIFY(RegularFile::isRegular(path, false));
        QCOMPARE(QJsonDocument::fromJson(readFile(path)).array().size(), 1);
    }

    // A data folder that someone else may have prepared: its list is not run, and nothing is written.
    void refusedDataFolder()
    {
        if (::geteuid() != 0)
            QSKIP("simulating another user's folder needs chown (root)");
        const QByteArray realHome = qgetenv("XDG_DATA_HOME");
        QTemporaryDir shared;
        // This must be the subfolder the store uses below XDG_DATA_HOME, otherwise it would not
        // come across the planted list.
        const QString planted = shared.filePath(QStringLiteral("Vandrelis/Vusk"));
        QVERIFY(QDir().mkpath(planted));
        const QByteArray plantedList = ScheduledTask::listToJson({task(ScheduledTask::Kind::Once)});
        writeFile(planted + QLatin1String("/schedules.json"), plantedList);
        // Only the folder changes its owner, after the list has been written. The list itself
        // still belongs to the test user, so the refusal is due to the folder.
        QVERIFY(::chown(QFile::encodeName(planted).constData(), 12345, 12345) == 0);
        // The store object already exists by now, as init() has used it, so the test depends on
        // the path being worked out again from the environment.
        qputenv("XDG_DATA_HOME", QFile::encodeName(shared.path()));

        auto& store = ScheduleStore::shared();
        store.reload();
        QVERIFY(store.tasks().isEmpty());
        ScheduleCapability cap;
        const QJsonObject r = call(cap, QStringLiteral("create"),
                                   {{"prompt", "x"}, {"kind", "interval"}, {"intervalSeconds", 60}});
        QVERIFY(ToolResult::isError(r));
        QVERIFY(ToolResult::firstText(r).contains(QStringLiteral("não consegui gravar a agenda")));
        QVERIFY(store.lastError().contains(QStringLiteral("pasta de dados recusada")));
        // The planted list must be unchanged byte for byte, and the count of one, hidden files
        // included, shows that no backup or temporary file was left beside it.
        QCOMPARE(readFile(planted + QLatin1String("/schedules.json")), plantedList);
        QCOMPARE(QDir(planted).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // Later tests share this process and this store, so both return to the usual folder; the
        // temporary one is deleted when the function ends.
        qputenv("XDG_DATA_HOME", realHome);
        store.reload();
    }

    // An empty array is a readable list without tasks, so it must not be set aside as damaged.
    void emptyArrayMakesNoBackup()
    {
        auto& store = ScheduleStore::shared();
        writeFile(store.filePath(), "[]");
        store.reload();
        QVERIFY(store.tasks().isEmpty());
        QVERIFY(!QFile::exists(store.backupPath()));
    }

    void failedWriteIsReported()
    {
        auto& store = ScheduleStore::shared();
        QVERIFY(QDir().mkpath(store.filePath())); // a folder where the file should go: rename fails
        ScheduleCapability cap;
        // A failed save comes back as an error result, whereas bad parameters throw
        // CapabilityError.
        const QJsonObject r = call(cap, QStringLiteral("create"),
                                   {{"prompt", "x"}, {"kind", "interval"}, {"intervalSeconds", 60}});
        QVERIFY(ToolResult::isError(r));
        QVERIFY(ToolResult::firstText(r).contains(QStringLiteral("não consegui gravar a agenda")));
        // The task is still in memory although it could not be saved, so its id can be used here.
        // Cancelling has to save too and fails in the same way.
        const QJsonObject c = call(cap, QStringLiteral("cancel"), {{"id", store.tasks().first().id}});
        QVERIFY(ToolResult::isError(c));
        VuskLog::flush();
        QVERIFY(readFile(VuskLog::path()).contains("[erro] agenda não gravada"));
    }

    // The expected texts have the form built by failureOf(): error code, blank, message.
    void createFailures_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("failure");
        const QString prompt =
            QStringLiteral("failed schedule.create: 'prompt' (o que fazer ao disparar) é obrigatório.");
        const QString kind =
            QStringLiteral("failed schedule.create: kind inválido — use once | dailyAt | interval.");
        const QString at =
            QStringLiteral("failed schedule.create once: 'at' (ISO 8601 ou 'YYYY-MM-DD HH:mm') obrigatório.");
        const QString tod =
            QStringLiteral("failed schedule.create dailyAt: 'timeOfDay' (HH:mm) obrigatório.");
        const QString iv =
            QStringLiteral("failed schedule.create interval: 'intervalMinutes' (>=1) obrigatório.");
        // Both parameters are wrong, but the prompt is checked first and is the one reported.
        // Blanks, tabs and line ends alone do not make a prompt.
        QTest::newRow("blank prompt") << QJsonObject{{"prompt", " \n\t "}, {"kind", "bogus"}} << prompt;
        QTest::newRow("prompt as number") << QJsonObject{{"prompt", 3}} << prompt;
        // Without a kind the task is taken as "once", so the missing date is what gets reported.
        QTest::newRow("only prompt") << QJsonObject{{"prompt", "x"}} << at;
        QTest::newRow("capital kind") << QJsonObject{{"prompt", "x"}, {"kind", "Interval"}} << kind;
        // A kind that is not a string counts as absent, unlike a wrong string, which is reported
        // as invalid.
        QTest::newRow("kind number is once") << QJsonObject{{"prompt", "x"}, {"kind", 2}} << at;
        QTest::newRow("bad at") << QJsonObject{{"prompt", "x"}, {"at", "amanhã"}} << at;
        QTest::newRow("blank before time")
            << QJsonObject{{"prompt", "x"}, {"kind", "dailyAt"}, {"timeOfDay", " 9:30"}} << tod;
        // Seconds have a lower limit of their own; falling below it gives the same message as bad
        // minutes.
        QTest::newRow("29 seconds") << QJsonObject{{"prompt", "x"},
                                                   {"kind", "interval"},
                                                   {"intervalSeconds", 29}}
                                    << iv;
        QTest::newRow("0 minutes") << QJsonObject{{"prompt", "x"},
                                                  {"kind", "interval"},
                                                  {"intervalMinutes", 0}}
                                   << iv;
        // intervalSeconds takes precedence: 10 is too short, and the valid 5 minutes, 300 seconds,
        // are not used in its place.
        QTest::newRow("seconds win") << QJsonObject{{"prompt", "x"},
                                                    {"kind", "interval"},
                                                    {"intervalSeconds", 10},
                                                    {"intervalMinutes", 5}}
                                     << iv;
        // A fraction is refused, not cut to 30.
        QTest::newRow("fractional") << QJsonObject{{"prompt", "x"},
                                                   {"kind", "interval"},
                                                   {"intervalSeconds", 30.5}}
                                    << iv;
        // 1e18 minutes would be 6e19 seconds, beyond the 64-bit limit of about 9.2e18, so the
        // range has to be checked before multiplying.
        QTest::newRow("huge minutes")
            << QJsonObject{{"prompt", "x"}, {"kind", "interval"}, {"intervalMinutes", 1e18}} << iv;
        // This is the smallest 64-bit value; it converts exactly but would overflow when
        // multiplied by 60.
        QTest::newRow("most negative minutes")
            << QJsonObject{{"prompt", "x"}, {"kind", "interval"}, {"intervalMinutes", -9223372036854775808.0}}
            << iv;
        // The file could not hold it exactly and would be set aside at the next start.
        QTest::newRow("seconds beyond 2^53")
            << QJsonObject{{"prompt", "x"}, {"kind", "interval"}, {"intervalSeconds", 1e17}} << iv;
    }

    // A refused create must also leave no task behind in the store.
    void createFailures()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, failure);
        ScheduleCapability cap;
        QCOMPARE(failureOf(cap, params), failure);
        QVERIFY(ScheduleStore::shared().tasks().isEmpty());
    }

    // Takes two tasks through create, list and cancel, using the id from the first reply for the
    // later steps.
    void createListCancel()
    {
        ScheduleCapability cap;
        // Longer than the 48 characters a title taken from the prompt may have, so the cut becomes
        // visible.
        const QString longPrompt = QString(60, QLatin1Char('a'));
        QJsonObject r = call(cap, QStringLiteral("create"),
                             {{"prompt", "  " + longPrompt + "\n"},
                              {"kind", "interval"},
                              {"intervalMinutes", 1},
                              {"screenGated", true}});
        // Without a title the first 48 characters of the trimmed prompt are used. The id, 16
        // lowercase hex digits, is captured for the list and cancel checks.
        static const QRegularExpression created(QStringLiteral(
            "^Agendado ✅ \"a{48}\" \\[interval\\]\\. Próximo disparo: \\d\\d/\\d\\d \\d\\d:\\d\\d\\. "
            "id=([0-9a-f]{16})$"));
        const auto m = created.match(ToolResult::firstText(r));
        QVERIFY2(m.hasMatch(), qPrintable(ToolResult::firstText(r)));
        QVERIFY(!r.contains(QStringLiteral("isError")));
        const ScheduledTask stored = ScheduleStore::shared().tasks().first();
        QCOMPARE(stored.intervalSeconds, std::optional<qint64>(60));
        QCOMPARE(stored.screenGated, std::optional<bool>(true));
        // The blanks around the prompt are gone, but all 60 characters are kept; only the title is
        // shortened.
        QCOMPARE(stored.prompt, longPrompt);

        // An empty title that is given explicitly stays empty and is not replaced by the prompt.
        // "yes" is not a JSON boolean, so it counts as no setting.
        r = call(cap, QStringLiteral("create"),
                 {{"prompt", "y"},
                  {"kind", "dailyAt"},
                  {"timeOfDay", "9:5"},
                  {"title", ""},
                  {"screenGated", "yes"}});
        QVERIFY(ToolResult::firstText(r).startsWith(QStringLiteral("Agendado ✅ \"\" [dailyAt]")));
        // The time is stored as typed, not rewritten as 09:05.
        QCOMPARE(ScheduleStore::shared().tasks().last().timeOfDay,
                 std::optional<QString>(QStringLiteral("9:5")));
        // Tests that the optional is unset; a stored false would fail here.
        QVERIFY(!ScheduleStore::shared().tasks().last().screenGated);

        // Switching the task off makes the list show [off] and a dash in place of the next time.
        ScheduleStore::shared().setEnabled(ScheduleStore::shared().tasks().last().id, false);
        const QStringList lines =
            ToolResult::firstText(call(cap, QStringLiteral("list"), {})).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("• [on ] ") + QString(48, QLatin1Char('a')) +
                                    QStringLiteral(" — interval · próximo: ")));
        QVERIFY(lines[0].endsWith(QStringLiteral(" · id=") + m.captured(1)));
        // The two blanks after [off] enclose the empty title.
        QVERIFY(lines[1].startsWith(QStringLiteral("• [off]  — dailyAt · próximo: — · id=")));

        QCOMPARE(ToolResult::firstText(call(cap, QStringLiteral("cancel"), {{"id", m.captured(1)}})),
                 QStringLiteral("Cancelado: ") + m.captured(1));
        // Cancelling an unknown id gives the same answer as a real one, in line with remove(),
        // which also succeeds for it.
        QCOMPARE(ToolResult::firstText(call(cap, QStringLiteral("cancel"), {{"id", "zzz"}})),
                 QStringLiteral("Cancelado: zzz"));
        // An empty id is answered with an error result, not an exception.
        r = call(cap, QStringLiteral("cancel"), {{"id", ""}});
        QVERIFY(ToolResult::isError(r));
        QCOMPARE(ToolResult::firstText(r), QStringLiteral("schedule.cancel: 'id' é obrigatório."));
        QCOMPARE(ScheduleStore::shared().tasks().size(), 1);

        ScheduleStore::shared().remove(ScheduleStore::shared().tasks().first().id);
        QCOMPARE(ToolResult::firstText(call(cap, QStringLiteral("list"), {})),
                 QStringLiteral("Nenhuma tarefa agendada."));
        // An unknown operation throws RpcRouterError, not CapabilityError, with the JSON-RPC code
        // for a method that does not exist.
        try {
            call(cap, QStringLiteral("update"), {});
            QFAIL("no error");
        } catch (const RpcRouterError& e) {
            QCOMPARE(e.code(), -32601);
            QCOMPARE(e.message(), QStringLiteral("MethodNotFound: schedule.update"));
        }
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // An invalid QDateTime in the "expected" column means that parsing must fail.
        const QDateTime none;
        QTest::newRow("empty") << "" << none;
        // The no-break space counts as a blank too, so nothing is left after trimming.
        QTest::newRow("blanks") << " \t\u00a0" << none;
        // Text without a zone is local time. The expected value is built as local time as well, so
        // the row holds in any zone.
        QTest::newRow("local with blanks")
            << " 2025-03-01 14:30 " << QDateTime(QDate(2025, 3, 1), QTime(14, 30));
        QTest::newRow("T local") << "2025-03-01T14:30" << QDateTime(QDate(2025, 3, 1), QTime(14, 30));
        QTest::newRow("br with time") << "01/03/2025 09:05" << QDateTime(QDate(2025, 3, 1), QTime(9, 5));
        QTest::newRow("one-digit hour") << "01/03/2025 9:05" << QDateTime(QDate(2025, 3, 1), QTime(9, 5));
        QTest::newRow("one-digit month and day")
            << "2025-3-1 14:30" << QDateTime(QDate(2025, 3, 1), QTime(14, 30));
        // A date alone means midnight at its start, in local time.
        QTest::newRow("date only") << "2025-03-01" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("br date only") << "01/03/2025" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("utc") << "2025-03-01T14:30:00Z"
                             << QDateTime(QDate(2025, 3, 1), QTime(14, 30), QTimeZone::utc());
        QTest::newRow("offset") << "2025-03-01T14:30:00-03:00"
                                << QDateTime(QDate(2025, 3, 1), QTime(17, 30), QTimeZone::utc());
        // 14:30 at 15 hours ahead of UTC is 23:30 UTC on the day before, 28 February.
        QTest::newRow("offset past 14 hours")
            << "2025-03-01T14:30:00+15:00" << QDateTime(QDate(2025, 2, 28), QTime(23, 30), QTimeZone::utc());
        QTest::newRow("fraction") << "2025-03-01T14:30:00.5Z" << none;
        // Trimming removes blanks but not line ends, so a trailing one makes the text invalid.
        QTest::newRow("line end not trimmed") << "2025-03-01\n" << none;
        QTest::newRow("ISO with line end") << "2025-03-01T14:30:00Z\n" << none;
        QTest::newRow("nonsense") << "amanhã às 9" << none;
        // A day that does not exist is refused and not carried over into March.
        QTest::newRow("31 February") << "31/02/2025" << none;
    }

    // Rows mix local and UTC values, so both sides are converted to UTC and compared as moments in
    // time.
    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = ScheduleCapability::parseDate(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), expected.toUTC());
    }

    // Day comes before month, and year and seconds are left out. Seconds are cut, not rounded:
    // 23:59:59 stays 23:59.
    void fmt()
    {
        QCOMPARE(ScheduleCapability::fmt(QDateTime(QDate(2026, 3, 5), QTime(9, 7))),
                 QStringLiteral("05/03 09:07"));
        QCOMPARE(ScheduleCapability::fmt(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
                 QStringLiteral("31/12 23:59"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
