/*
 * Exercises the calendar operations over a VdirCalendarStore, a folder with one subfolder per
 * calendar and .ics files inside, and checks the Portuguese answers. init gives every test, and
 * every data row, a fresh tree, so a test may delete or damage it freely. call builds a new
 * capability and store each time, so what one operation leaves for the next is what it wrote to
 * disk. The time zone is set once before all tests, and the expected local times depend on it.
 */
#include "CalendarCapability.h"
#include "CapabilityOutcome.h"
#include "VdirCalendarStore.h"
#include "VuskLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compared whole, so the tests using it also show that this answer carries neither the "isError: "
// prefix nor a bracketed error code.
const QString kNoAccess = QString::fromUtf8(
    "Permissão de Calendário não concedida — peça ao usuário para liberar em Permissões (escudo).");

// Makes the parent folders too, so writing Trabalho/b.ics is what brings that calendar into being.
// A failed QVERIFY returns only from this helper: the failure is recorded, but the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
}

// The lines passed in must each end in CRLF, the last one included, because END:VEVENT is joined
// straight onto them.
QByteArray vevent(const QByteArray& lines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n" + lines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // A folder inside m_dir and not m_dir itself, so that a test can remove it, put a plain file
    // in its place, or keep something beside it.
    QString m_root;

    CalendarCapability capability()
    {
        return CalendarCapability(std::make_unique<VdirCalendarStore>(m_root));
    }

    // A result can be delivered normally and still be marked as an error. The prefix keeps that
    // case apart from plain text and from the failures that errorText describes.
    QString call(const QString& op, const QJsonObject& params = {})
    {
        CalendarCapability calendar(std::make_unique<VdirCalendarStore>(m_root));
        const CapabilityOutcome out = outcomeOf(calendar.handle(op, params));
        if (!out.ok())
            return out.errorText();
        return (ToolResult::isError(out.result) ? QStringLiteral("isError: ") : QString()) + out.text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A zone away from UTC, so that a wrong conversion shows.
        qputenv("TZ", "America/Sao_Paulo");
        // Makes the C library read the new TZ. São Paulo is at -03:00 on the dates used here, so
        // c-1, stored at 12:00Z, is expected at 09:00.
        tzset();
    }

    void init()
    {
        // The assignment also destroys the previous QTemporaryDir, which removes the tree of the
        // test before.
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->path() + "/calendars";
        // This text is what appears in brackets after the folder name. Trabalho has no such file
        // and is shown as [Local].
        writeFile(m_root + "/Pessoal/displayname", "Google\n");
        // The file name differs from the UID on purpose; deleteFindsByUidOnly relies on that.
        writeFile(m_root + "/Pessoal/a.ics",
                  vevent("UID:a-1\r\nSUMMARY:Dentista\r\nDTSTART:20261220T100000\r\n"
                         "DTEND:20261220T110000\r\n"));
        // b-1 has no SUMMARY and c-1 below has an empty one. The first is listed as "(sem
        // título)", the second with nothing after the dash.
        writeFile(m_root + "/Trabalho/b.ics",
                  vevent("UID:b-1\r\nDTSTART;VALUE=DATE:20261221\r\nDTEND;VALUE=DATE:20261222\r\n"));
        writeFile(m_root + "/Trabalho/c.ics",
                  vevent("UID:c-1\r\nSUMMARY:\r\nDTSTART:20261222T120000Z\r\nDTEND:20261222T130000Z\r\n"));
        // COUNT=3 gives 14, 21 and 28 December and EXDATE takes out the 21st. The excluded date
        // still counts, so two occurrences remain and none is added in January.
        writeFile(m_root + "/Trabalho/weekly.ics",
                  vevent("UID:w-1\r\nSUMMARY:Reunião\r\nDTSTART:20261214T090000\r\nDURATION:PT1H\r\n"
                         "RRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE:20261221T090000\r\n"));
        // Present in every test, so the expected listings also show that a malformed file does not
        // hide the events around it.
        writeFile(m_root + "/Trabalho/garbage.ics", "this is not iCalendar \x01\x02");
    }

    void calendars()
    {
        QCOMPARE(call("calendars"), QString::fromUtf8("• Pessoal [Google]\n• Trabalho [Local]"));
        // A missing calendars folder means no calendars, not a lack of access;
        // calendarsFolderNotAFolder shows the other case.
        QDir(m_root).removeRecursively();
        QCOMPARE(call("calendars"), QString::fromUtf8("Nenhum calendário disponível."));
    }

    // Calendar folders are written by other programs: a FIFO, a device or a huge file in them
    // is skipped (and logged) like a malformed one, and every other event is still there.
    void unusableFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // Neither path exists in the tree that init builds, which mkfifo and link need, since both
        // fail on an existing name. One path is read as a calendar's label and the other as
        // events, so both ways of reading are covered.
        for (const char* file : {"Trabalho/displayname", "Pessoal/z.ics"}) {
            for (const char* kind : {"FIFO", "link to a FIFO", "link to the zero device", "oversized"})
                QTest::addRow("%s as %s", file, kind)
                    << QString::fromLatin1(file) << QString::fromLatin1(kind);
        }
    }

    void unusableFilesAreSkipped()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString path = m_root + u'/' + file;
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("FIFO")) {
            // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang
            // the test instead of failing it.
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == QLatin1String("link to a FIFO")) {
            // The FIFO itself lies beside the calendars folder, so only the link is found inside
            // it.
            const QString fifo = m_dir->filePath(QStringLiteral("fifo"));
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == QLatin1String("link to the zero device")) {
            // The zero device has no end, so reading until the end of the file would never finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            // Valid all through, so that only the size can refuse it.
            QByteArray big = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:z-1\r\nSUMMARY:Z\r\n"
                             "DTSTART:20261220T150000\r\n";
            // Each line adds 78 bytes (6 + 70 + 2), so the loop stops just past 8 MiB, which is
            // 8388608 bytes.
            while (big.size() <= (8 << 20))
                big += "X-PAD:" + QByteArray(70, 'p') + "\r\n";
            big += "END:VEVENT\r\nEND:VCALENDAR\r\n";
            // For displayname 4097 bytes are already too many: Trabalho must keep [Local] and not
            // take on the long name.
            writeFile(path, file.endsWith(QLatin1String("displayname")) ? QByteArray(4097, 'n') : big);
        }
        QCOMPARE(call("calendars"), QString::fromUtf8("• Pessoal [Google]\n• Trabalho [Local]"));
        // Whichever file is unusable, the answer is that of the untouched tree. The valid but
        // oversized z-1, on 20/12 at 15:00, must be missing from it.
        QCOMPARE(call("list", {{"from", "2026-12-14"}, {"days", 15}}),
                 QString::fromUtf8("• 14/12 09:00 — Reunião [Trabalho] · id=w-1\n"
                                   "• 20/12 10:00 — Dentista [Pessoal] · id=a-1\n"
                                   "• 21/12 00:00 — (sem título) [Trabalho] · id=b-1\n"
                                   "• 22/12 09:00 —  [Trabalho] · id=c-1\n"
                                   "• 28/12 09:00 — Reunião [Trabalho] · id=w-1"));
        QVERIFY(call("delete", {{"id", "a-1"}}).startsWith(QStringLiteral("Evento removido")));
    }

    // A file of many endlessly repeating events costs a listing a bounded amount of work; the
    // other events are still listed.
    void repeatingEventsAreBounded()
    {
        QByteArray many = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
        // Repeating every minute since 1900, a single one of these has over 66 million occurrences
        // before the day listed, so expanding all 40 in full is out of the question.
        for (int i = 0; i < 40; ++i)
            many += "BEGIN:VEVENT\r\nUID:m-" + QByteArray::number(i) +
                    "\r\nSUMMARY:M\r\nDTSTART:19000101T000000Z\r\nRRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n";
        // In name order this file comes before a.ics, so work spent on it must not cost Dentista
        // its place in the listing.
        writeFile(m_root + "/Pessoal/0-many.ics", many + "END:VCALENDAR\r\n");
        // An occurrence of M between 00:00 and 10:00 would sort ahead of Dentista, so this start
        // also shows that none of those was listed.
        QVERIFY(call("list", {{"from", "2026-12-20"}, {"days", 1}})
                    .startsWith(QString::fromUtf8("• 20/12 10:00 — Dentista [Pessoal] · id=a-1")));
        // Flushed first, so that what the listing logged is in the file when it is read.
        VuskLog::flush();
        QFile log(VuskLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("0-many.ics (repetições demais para uma listagem)"));
    }

    void list_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("expected");
        // The span ends at 29/12 00:00, so the occurrence of 28/12 is still inside, while the one
        // on 21/12 is missing because of its EXDATE.
        QTest::newRow("span of 15 days")
            << QJsonObject{{"from", "2026-12-14"}, {"days", 15}}
            << QString::fromUtf8("• 14/12 09:00 — Reunião [Trabalho] · id=w-1\n"
                                 "• 20/12 10:00 — Dentista [Pessoal] · id=a-1\n"
                                 "• 21/12 00:00 — (sem título) [Trabalho] · id=b-1\n"
                                 "• 22/12 09:00 —  [Trabalho] · id=c-1\n"
                                 "• 28/12 09:00 — Reunião [Trabalho] · id=w-1");
        // A string is not converted, so "3" gives way to the default of 7. The span then ends on
        // 21/12 at 08:00 and takes in Dentista and b-1, which three days would not reach.
        QTest::newRow("days as a string counts as 7")
            << QJsonObject{{"from", "14/12/2026 08:00"}, {"days", "3"}}
            << QString::fromUtf8("• 14/12 09:00 — Reunião [Trabalho] · id=w-1\n"
                                 "• 20/12 10:00 — Dentista [Pessoal] · id=a-1\n"
                                 "• 21/12 00:00 — (sem título) [Trabalho] · id=b-1");
        // 1.5 is not rounded but replaced by 7: the span runs to 22/12 00:00. A day and a half
        // from 15/12 would have found nothing.
        QTest::newRow("fractional days counts as 7")
            << QJsonObject{{"from", "2026-12-15T00:00:00-03:00"}, {"days", 1.5}}
            << QString::fromUtf8("• 20/12 10:00 — Dentista [Pessoal] · id=a-1\n"
                                 "• 21/12 00:00 — (sem título) [Trabalho] · id=b-1");
        // Zero is used as given, not replaced by the default. The span has no length, so even
        // Dentista, which starts at exactly 10:00, is left out.
        QTest::newRow("zero days") << QJsonObject{{"from", "2026-12-20 10:00"}, {"days", 0}}
                                   << QStringLiteral("Nada na agenda de 20/12 10:00 a 20/12 10:00.");
        QTest::newRow("nothing in the span")
            << QJsonObject{{"from", "2027-03-01"}, {"days", 2}}
            << QStringLiteral("Nada na agenda de 01/03 00:00 a 03/03 00:00.");
        // 13:30Z is 10:30 local time, halfway through Dentista (10:00 to 11:00): an event counts
        // when it overlaps the span, not only when it starts in it.
        QTest::newRow("an event that began before the span")
            << QJsonObject{{"from", "2026-12-20T13:30:00Z"}, {"days", 1}}
            << QString::fromUtf8("• 20/12 10:00 — Dentista [Pessoal] · id=a-1\n"
                                 "• 21/12 00:00 — (sem título) [Trabalho] · id=b-1");
    }

    void list()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, expected);
        QCOMPARE(call("list", params), expected);
    }

    void listIsCappedAt50()
    {
        // All 60 occurrences fall within the 100 days, so only the cap can stop the list at 50.
        // The 50th day from 1 January is 19 February (31 + 19).
        writeFile(
            m_root + "/Pessoal/daily.ics",
            vevent("UID:d-1\r\nSUMMARY:Diário\r\nDTSTART:20270101T070000\r\nRRULE:FREQ=DAILY;COUNT=60\r\n"));
        const QStringList lines = call("list", {{"from", "2027-01-01"}, {"days", 100}}).split('\n');
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines.first(), QString::fromUtf8("• 01/01 07:00 — Diário [Pessoal] · id=d-1"));
        QCOMPARE(lines.last(), QString::fromUtf8("• 19/02 07:00 — Diário [Pessoal] · id=d-1"));
    }

    void listWithoutParametersStartsNow()
    {
        // With no events left the answer is the "Nada na agenda" text, which states where the span
        // starts.
        QDir(m_root).removeRecursively();
        const QString text = call("list");
        const QDateTime now = QDateTime::currentDateTime();
        // The clock is read after the call, and the minute may have turned in between, so the
        // minute before is accepted as well.
        QVERIFY2(text.startsWith("Nada na agenda de " + CalendarCapability::fmt(now)) ||
                     text.startsWith("Nada na agenda de " + CalendarCapability::fmt(now.addSecs(-60))),
                 qPrintable(text));
    }

    void createWritesICalendar()
    {
        // Neither a calendar nor an end is given: the event goes to the default calendar, here
        // Pessoal, and lasts one hour.
        const QString answer =
            call("create", {{"title", "Almoço"}, {"start", "2026-12-23 12:30"}, {"notes", "com a Ana"}});
        QVERIFY2(
            answer.startsWith(QString::fromUtf8("Evento criado ✅ \"Almoço\" em 23/12 12:30 [Pessoal]. id=")),
            qPrintable(answer));
        // The id is the last thing in the answer, so all that follows "id=" belongs to it. It is
        // also the UID and the file's base name, as the checks below use it.
        const QString id = answer.section("id=", 1);
        QVERIFY(!id.isEmpty());

        QFile file(m_root + "/Pessoal/" + id + ".ics");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Masks out the group and other read bits and expects none of them: only the owner may
        // read an event.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QString ics = QString::fromUtf8(file.readAll());
        QVERIFY2(ics.startsWith("BEGIN:VCALENDAR\r\n"), qPrintable(ics));
        // Times are stored in UTC: 12:30 at -03:00 becomes 153000Z, and the default hour ends it
        // at 163000Z. Each line is looked for together with its CRLF, so a value that goes on
        // longer does not pass.
        for (const QString& line :
             {QStringLiteral("VERSION:2.0"), QStringLiteral("BEGIN:VEVENT"), "UID:" + id,
              QStringLiteral("DTSTART:20261223T153000Z"), QStringLiteral("DTEND:20261223T163000Z"),
              QString::fromUtf8("SUMMARY:Almoço"), QStringLiteral("DESCRIPTION:com a Ana"),
              QStringLiteral("END:VCALENDAR")})
            QVERIFY2(ics.contains(line + "\r\n"), qPrintable(line + " in\n" + ics));
        // The stamp differs from run to run, so only its form is checked.
        QVERIFY(ics.contains(QRegularExpression("\r\nDTSTAMP:\\d{8}T\\d{6}Z\r\n")));

        QVERIFY(call("list", {{"from", "2026-12-23"}, {"days", 1}})
                    .contains(QString::fromUtf8("• 23/12 12:30 — Almoço [Pessoal] · id=") + id));
        QCOMPARE(call("delete", {{"id", id}}), QString::fromUtf8("Evento removido: Almoço"));
        QVERIFY(!QFile::exists(file.fileName()));
        // The file is gone, so the same id now finds nothing. That is a result marked as an error,
        // hence the prefix.
        QCOMPARE(call("delete", {{"id", id}}),
                 QString::fromUtf8(
                     "isError: calendar.delete: evento não encontrado (use o id de calendar.list)."));
    }

    void create_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("expected"); // the answer up to " id=", or the error
        QTest::newRow("calendar by name, other case and blanks")
            << QJsonObject{{"title", "T"}, {"start", "2026-12-23T09:00"}, {"calendar", " trabalho\t"}}
            << QStringLiteral("Evento criado ✅ \"T\" em 23/12 09:00 [Trabalho].");
        // A start without a time means midnight, local time.
        QTest::newRow("blank calendar takes the default")
            << QJsonObject{{"title", "T"}, {"start", "23/12/2026"}, {"calendar", "  "}}
            << QStringLiteral("Evento criado ✅ \"T\" em 23/12 00:00 [Pessoal].");
        // An empty title is accepted; only a missing one or one that is not a string is refused,
        // as the rows further down show.
        QTest::newRow("empty title") << QJsonObject{{"title", ""}, {"start", "2026-12-23 09:00"}}
                                     << QStringLiteral("Evento criado ✅ \"\" em 23/12 09:00 [Pessoal].");
        // Case is ignored when names are compared, but accents are not. The error lists the
        // existing names for the caller to choose from.
        QTest::newRow("accent makes another name")
            << QJsonObject{{"title", "T"}, {"start", "2026-12-23 09:00"}, {"calendar", "Trábalho"}}
            << QStringLiteral(
                   "[target_not_found] Calendário \"Trábalho\" não existe. Disponíveis: Pessoal, Trabalho.");
        const QString required = QStringLiteral(
            "[failed] calendar.create: 'title' e 'start' (\"YYYY-MM-DD HH:mm\") são obrigatórios.");
        QTest::newRow("no title") << QJsonObject{{"start", "2026-12-23 09:00"}} << required;
        QTest::newRow("title not a string")
            << QJsonObject{{"title", 1}, {"start", "2026-12-23 09:00"}} << required;
        QTest::newRow("unreadable start") << QJsonObject{{"title", "T"}, {"start", "amanhã"}} << required;
        // An end that can be read but lies before the start is refused, whereas an unreadable one
        // is ignored, as createLastsOneHourUnlessEndGiven shows.
        QTest::newRow("end before start")
            << QJsonObject{{"title", "T"}, {"start", "2026-12-23 09:00"}, {"end", "2026-12-22 09:00"}}
            << QString::fromUtf8("o fim do evento vem antes do início");
    }

    void create()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, expected);
        const QString answer = call("create", params);
        // The id is new each time, so the answer is cut before it; an error has no " id=" and is
        // compared whole.
        QCOMPARE(answer.section(" id=", 0, 0), QString::fromUtf8(expected.toUtf8()));
    }

    void createLastsOneHourUnlessEndGiven()
    {
        // "depois" cannot be read as a date, so the event gets the default hour as if no end had
        // been given.
        QString id =
            call("create", {{"title", "A"}, {"start", "2027-02-01"}, {"end", "depois"}}).section("id=", 1);
        CalendarCapability cal = capability();
        // A store of its own on the same folder reads back what call() wrote, giving exact times
        // where the answers show only day and minute.
        VdirCalendarStore store(m_root);
        std::optional<CalendarEvent> e = store.event(id);
        QVERIFY(e);
        QCOMPARE(e->start, QDateTime(QDate(2027, 2, 1), QTime(0, 0)));
        QCOMPARE(e->start.secsTo(e->end), 3600);
        id = call("create", {{"title", "B"}, {"start", "2027-02-01 10:00"}, {"end", "2027-02-01 12:15"}})
                 .section("id=", 1);
        e = store.event(id);
        QVERIFY(e);
        QCOMPARE(e->start.secsTo(e->end), 8100);
    }

    void deleteFindsByUidOnly()
    {
        // An empty title stays empty in the answer. For b-1 below, which has no SUMMARY at all,
        // the UID stands in.
        QCOMPARE(call("delete", {{"id", "c-1"}}), QStringLiteral("Evento removido: "));
        const QString notFound =
            QString::fromUtf8("isError: calendar.delete: evento não encontrado (use o id de calendar.list).");
        // Neither a path nor a bare file name finds a.ics, because its UID is a-1. An id that is a
        // number or is missing gets the same answer, not a complaint about parameters.
        QCOMPARE(call("delete", {{"id", "../Pessoal/a"}}), notFound);
        QCOMPARE(call("delete", {{"id", "a"}}), notFound);
        QCOMPARE(call("delete", {{"id", 7}}), notFound);
        QCOMPARE(call("delete"), notFound);
        QVERIFY(QFile::exists(m_root + "/Pessoal/a.ics"));

        QCOMPARE(call("delete", {{"id", "b-1"}}), QStringLiteral("Evento removido: b-1"));
        QVERIFY(!QFile::exists(m_root + "/Trabalho/b.ics"));

        // A file that holds two events keeps the other one.
        writeFile(m_root + "/Trabalho/two.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                  "BEGIN:VEVENT\r\nUID:x-1\r\nSUMMARY:Um\r\nDTSTART:20270301T100000\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:x-2\r\nSUMMARY:Dois\r\nDTSTART:20270302T100000\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:x-3\r\nSUMMARY:\r\nDTSTART:20270302T110000\r\nEND:VEVENT\r\n"
                  "END:VCALENDAR\r\n");
        QCOMPARE(call("delete", {{"id", "x-1"}}), QStringLiteral("Evento removido: Um"));
        // The remaining events survive the change to the file, and x-3 keeps its empty SUMMARY:
        // had it been lost, the line would read "(sem título)".
        QCOMPARE(call("list", {{"from", "2027-03-01"}, {"days", 3}}),
                 QString::fromUtf8("• 02/03 10:00 — Dois [Trabalho] · id=x-2\n"
                                   "• 02/03 11:00 —  [Trabalho] · id=x-3"));
    }

    void deleteOfARepeatingEventTakesOneOccurrence()
    {
        // The first occurrence goes with the override that moved it; the rest of the series stays.
        writeFile(m_root + "/Pessoal/daily.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                  "BEGIN:VEVENT\r\nUID:d-1\r\nSUMMARY:Yoga\r\nDTSTART;TZID=Europe/Berlin:20270104T070000\r\n"
                  "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:d-1\r\nSUMMARY:Yoga\r\n"
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270104T070000\r\n"
                  "DTSTART;TZID=Europe/Berlin:20270104T080000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        // Berlin is at +01:00 in January, four hours ahead of São Paulo, so 07:00 there is 03:00
        // here. The override moves the first occurrence to 08:00, hence 04:00 on 04/01.
        QCOMPARE(call("list", {{"from", "2027-01-04"}, {"days", 3}}),
                 QString::fromUtf8("• 04/01 04:00 — Yoga [Pessoal] · id=d-1\n"
                                   "• 05/01 03:00 — Yoga [Pessoal] · id=d-1\n"
                                   "• 06/01 03:00 — Yoga [Pessoal] · id=d-1"));
        QCOMPARE(call("delete", {{"id", "d-1"}}), QStringLiteral("Evento removido: Yoga"));
        // Nothing may be left on 04/01: excluding the date but keeping the override, or the
        // reverse, could bring Yoga back at 04:00 or at 03:00.
        QCOMPARE(call("list", {{"from", "2027-01-04"}, {"days", 3}}),
                 QString::fromUtf8("• 05/01 03:00 — Yoga [Pessoal] · id=d-1\n"
                                   "• 06/01 03:00 — Yoga [Pessoal] · id=d-1"));

        // Weekly, with one date already excluded: 14/12 and 28/12 remain, then only 28/12, then none.
        const QString span = QStringLiteral("2026-12-14");
        QCOMPARE(call("delete", {{"id", "w-1"}}), QString::fromUtf8("Evento removido: Reunião"));
        // Seven days from 14/12 end at 21/12 00:00, so this span held only the occurrence just
        // deleted.
        QVERIFY(!call("list", {{"from", span}, {"days", 7}}).contains("w-1"));
        QVERIFY(call("list", {{"from", span}, {"days", 15}})
                    .endsWith(QString::fromUtf8("• 28/12 09:00 — Reunião [Trabalho] · id=w-1")));
        // 21/12 is excluded already, so this takes the last occurrence, and the file goes with it
        // instead of staying behind as an empty series.
        QCOMPARE(call("delete", {{"id", "w-1"}}), QString::fromUtf8("Evento removido: Reunião"));
        QVERIFY(!QFile::exists(m_root + "/Trabalho/weekly.ics"));
    }

    void unknownOperation()
    {
        QCOMPARE(call("List"), QStringLiteral("-32601 MethodNotFound: calendar.List"));
        QCOMPARE(call("remove", {{"id", "a-1"}}), QStringLiteral("-32601 MethodNotFound: calendar.remove"));
    }

    void noDefaultCalendar()
    {
        // create does not make a calendar of its own: without any folder there is no default to
        // write to.
        QDir(m_root).removeRecursively();
        QCOMPARE(call("create", {{"title", "T"}, {"start", "2027-01-01 10:00"}}),
                 QString::fromUtf8("[failed] Sem calendário padrão para criar o evento."));
    }

    void calendarsFolderNotAFolder()
    {
        QDir(m_root).removeRecursively();
        // Puts a plain file where the folder should be. Unlike a missing folder, that is answered
        // as a lack of access, by every operation.
        writeFile(m_root, "not a folder");
        QCOMPARE(call("calendars"), kNoAccess);
        QCOMPARE(call("list"), kNoAccess);
        QCOMPARE(call("create"), kNoAccess); // permission comes before the parameters
        QCOMPARE(call("delete", {{"id", "a-1"}}), kNoAccess);
    }

    void readOnlyCalendarsFolder()
    {
        if (geteuid() == 0)
            QSKIP("file modes do not bind the superuser");
        // Only the top folder loses its write permission; the calendar folders below keep theirs.
        // Listing still works, yet create and delete are refused, so the mode of the top folder
        // decides.
        QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(call("list", {{"from", "2026-12-20"}, {"days", 1}}).contains("Dentista"));
        QCOMPARE(call("create", {{"title", "T"}, {"start", "2027-01-01 10:00"}}), kNoAccess);
        QCOMPARE(call("delete", {{"id", "a-1"}}), kNoAccess);
        QFile::setPermissions(m_root,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // With no permission bits left the folder cannot even be read, so calendars is refused
        // too.
        QFile::setPermissions(m_root, QFileDevice::Permissions());
        QCOMPARE(call("calendars"), kNoAccess);
        // Put back so that the temporary folder can be cleared when m_dir is replaced.
        QFile::setPermissions(m_root,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local"); // yyyy-MM-dd HH:mm, or empty for none
        // A text with its own offset is converted: 13:00Z is 10:00 in São Paulo. In the next row
        // 13:00 at +01:00 is 12:00Z, hence 09:00.
        QTest::newRow("internet date-time") << "2026-12-20T13:00:00Z"
                                            << "2026-12-20 10:00";
        QTest::newRow("with offset and blanks") << " \t2026-12-20T13:00:00+01:00 "
                                                << "2026-12-20 09:00";
        // Without an offset the text is already local time and comes back unchanged.
        QTest::newRow("space pattern") << "2026-12-20 13:05"
                                       << "2026-12-20 13:05";
        QTest::newRow("T pattern") << "2026-12-20T13:05"
                                   << "2026-12-20 13:05";
        QTest::newRow("Brazilian with time") << "20/12/2026 13:05"
                                             << "2026-12-20 13:05";
        QTest::newRow("date only") << "2026-12-20"
                                   << "2026-12-20 00:00";
        QTest::newRow("Brazilian date") << "20/12/2026"
                                        << "2026-12-20 00:00";
        QTest::newRow("blank") << "  "
                               << "";
        QTest::newRow("words") << "amanhã às 10"
                               << "";
        // A day that does not exist is refused, not carried over into March.
        QTest::newRow("impossible day") << "31/02/2026"
                                        << "";
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, local);
        const std::optional<QDateTime> parsed = CalendarCapability::parseDate(text);
        // No date becomes an empty string, which matches the rows whose expected column is empty.
        QCOMPARE(parsed ? parsed->toLocalTime().toString("yyyy-MM-dd HH:mm") : QString(), local);
    }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "test_calendar.moc"
