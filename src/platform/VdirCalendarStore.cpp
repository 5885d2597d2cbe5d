/*
 * Reads and writes calendars kept as folders of .ics files: a subfolder of the root is a calendar,
 * and libical parses its files. Folders and files are read again for each listing or look-up, so
 * what other programs changed shows up in the next one. A listing expands repeating events into
 * occurrences within the asked range, while a look-up by id gives the first matching component
 * unexpanded. Times from libical become local times through one conversion, and their second
 * counts are the keys that match occurrences with exclusions and overrides. Saving and removing
 * report failure by throwing std::runtime_error.
 */
#include "VdirCalendarStore.h"

#include "OwnerOnlyFiles.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
// Bounds the walk over one event, since a rule without COUNT or UNTIL has no end.
constexpr int kMaxOccurrences = 100000;
// Steps of repeating events walked by one listing, over all files: many short repeating events in
// one file must not keep the app busy for minutes.
constexpr qint64 kMaxStepsPerListing = 1000000;

// Frees a whole component tree with its owner. Raw pointers to events inside it, such as those
// from eventsOf, are valid only while that owner lives.
struct ComponentDeleter
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Gives an invalid QDateTime for a null or malformed time, which callers test with isValid. The
// cases run from the most specific to the least: date only, UTC, known zone, and last a time
// without a zone, read as local.
QDateTime toQt(icaltimetype t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    // Must come before the zone cases: a date names the same day everywhere, and converting
    // midnight UTC to a zone west of it would give the day before.
    if (t.is_date)
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    if (icaltime_is_utc(t))
        return QDateTime(date, QTime(t.hour, t.minute, t.second), Qt::UTC).toLocalTime();
    if (t.zone) {
        // Passing through UTC lets libical apply its own zone rules: 09:00 in a zone at UTC-3
        // becomes 12:00 UTC, then the user's local time.
        const icaltimetype utc = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return QDateTime(QDate(utc.year, utc.month, utc.day), QTime(utc.hour, utc.minute, utc.second),
                         Qt::UTC)
            .toLocalTime();
    }
    return QDateTime(date, QTime(t.hour, t.minute, t.second), Qt::LocalTime); // floating time
}

// Written times are in UTC, so a saved file needs no time zone definition. Fractions of a second
// are lost, and the 0 marks a time rather than a date.
icaltimetype toUtcIcal(const QDateTime& when)
{
    return icaltime_from_timet_with_zone(time_t(when.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// RECURRENCE-ID with its TZID resolved, as DTSTART is (the plain getter leaves it floating).
QDateTime recurrenceIdOf(icalcomponent* event)
{
    icalproperty* p = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    return p ? toQt(icalproperty_get_datetime_with_component(p, event)) : QDateTime();
}

// Other programs write these folders: a FIFO, a device or a huge file is skipped like a
// malformed one, never waited on or read without end.
std::optional<QByteArray> readShared(const QString& path, qint64 maxBytes)
{
    RegularFile::ReadResult read = RegularFile::read(path, maxBytes);
    // A missing file is ordinary, as with the optional displayname, so only the other failures are
    // logged.
    if (!read.data && !read.missing)
        RegularFile::logSkipped(path, read.error);
    return std::move(read.data);
}

// Gives null for a file that was skipped or is empty. eventsOf turns null into an empty list, so
// loops over the events need no test of their own.
Component parseFile(const QString& path)
{
    const std::optional<QByteArray> data = readShared(path, kMaxFileBytes);
    if (!data || data->isEmpty())
        return nullptr;
    return Component(icalparser_parse_string(data->constData()));
}

// The events of a parsed file, whether it holds a VCALENDAR or bare VEVENTs.
QList<icalcomponent*> eventsOf(icalcomponent* top)
{
    QList<icalcomponent*> out;
    if (!top)
        return out;
    if (icalcomponent_isa(top) == ICAL_VEVENT_COMPONENT) {
        out << top;
        return out;
    }
    // libical keeps the position of this walk inside the component itself. Gathering the pointers
    // first lets callers remove events while they go through the list.
    for (icalcomponent* c = icalcomponent_get_first_component(top, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(top, ICAL_VEVENT_COMPONENT))
        out << c;
    return out;
}

// An event without a UID gets the empty string, an id that findEvent refuses.
QString uidOf(icalcomponent* event)
{
    const char* uid = icalcomponent_get_uid(event);
    return uid ? QString::fromUtf8(uid) : QString();
}

// Tells an event without a title (no value) from one whose title is empty (an empty string).
// stripParserNotes depends on this difference.
std::optional<QString> summaryOf(icalcomponent* event)
{
    if (!icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY)) {
        // The parser drops an empty SUMMARY and leaves a note in its place: the title is empty.
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
            const char* note = icalproperty_get_xlicerror(p);
            // Compares the 21 characters of the prefix, its trailing space included, so the rest
            // of the note does not matter.
            if (note && qstrncmp(note, "No value for SUMMARY ", 21) == 0)
                return QString();
        }
        return std::nullopt;
    }
    const char* summary = icalcomponent_get_summary(event);
    return summary ? QString::fromUtf8(summary) : QString();
}

// Takes DTEND first, then DURATION, then a default. A DTEND that cannot be converted falls through
// to the next choice. The end is exclusive: an all-day event on 10 March with neither property
// ends on 11 March at 00:00.
QDateTime endOf(icalcomponent* event, const QDateTime& start)
{
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const QDateTime end = toQt(icalcomponent_get_dtend(event));
        if (end.isValid())
            return end;
    }
    if (icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalcomponent_get_duration(event);
        return start.addSecs(icaldurationtype_as_int(d));
    }
    // An all-day event without an end lasts its day; a timed one is a moment.
    return icalcomponent_get_dtstart(event).is_date ? start.addDays(1) : start;
}

// Both ranges include their start and leave out their end. For 10:00 to 11:00, an event from 09:00
// to 10:00 is out and one from 09:30 to 10:30 is in.
bool overlaps(const QDateTime& start, const QDateTime& end, const QDateTime& from, const QDateTime& to)
{
    if (start >= to)
        return false;
    // An event whose end is not after its start counts as a moment: at 10:00 it is inside 10:00 to
    // 11:00, at 11:00 it is not.
    if (end > start)
        return end > from;
    return start >= from;
}

struct CalendarFolder
{
    CalendarInfo info;
    QString path;
};

// Sorting by name makes the order repeatable, which matters because findEvent stops at the first
// match. Hidden files are left out, as QDir lists them only on request.
QStringList eventFiles(const QString& folder)
{
    QDir dir(folder);
    return dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

VdirCalendarStore::VdirCalendarStore()
    : VdirCalendarStore(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/calendars"))
{
}

VdirCalendarStore::VdirCalendarStore(QString root) : m_root(std::move(root)) {}

// A calendars folder that does not exist yet holds no calendars; one that exists must be a
// folder the user can read (and, for writes, write).
bool VdirCalendarStore::canRead()
{
    const QFileInfo info(m_root);
    if (!info.exists())
        return true;
    // Listing a folder takes read permission, but opening the files in it takes execute permission
    // too.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool VdirCalendarStore::canWrite()
{
    const QFileInfo info(m_root);
    if (!info.exists())
        return true;
    return canRead() && info.isWritable();
}

// The title is the folder's name, unique under the root, so save can find the folder again by it.
// The text of a displayname file becomes the account instead. A missing root gives an empty list.
static QList<CalendarFolder> folders(const QString& root)
{
    QList<CalendarFolder> out;
    QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        CalendarFolder folder;
        folder.path = dir.filePath(name);
        folder.info.title = name;
        if (const auto name = readShared(folder.path + QStringLiteral("/displayname"), 4096))
            folder.info.account = QString::fromUtf8(*name).trimmed();
        // Covers both a displayname that could not be read and one that holds only white space.
        if (folder.info.account.isEmpty())
            folder.info.account = QStringLiteral("Local");
        out << folder;
    }
    return out;
}

QList<CalendarInfo> VdirCalendarStore::calendars()
{
    QList<CalendarInfo> out;
    for (const CalendarFolder& f : folders(m_root))
        out << f.info;
    return out;
}

// The first folder by name is the default, so adding a folder that sorts earlier changes the
// answer.
std::optional<CalendarInfo> VdirCalendarStore::defaultCalendar()
{
    const QList<CalendarInfo> all = calendars();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

// Lists what touches the range from `from` up to, but not including, `to`. Single events and
// overrides are tested as they stand; a series is walked from its DTSTART, so a daily event begun
// 1000 days before the range spends about 1000 steps to reach it. Results follow folder, file and
// component order and are not sorted by time. An empty or reversed range gives an empty list.
QList<CalendarEvent> VdirCalendarStore::events(const QDateTime& from, const QDateTime& to)
{
    QList<CalendarEvent> out;
    if (!(from < to))
        return out;
    // Declared outside the loops because all files share this budget.
    qint64 stepsLeft = kMaxStepsPerListing;
    for (const CalendarFolder& folder : folders(m_root)) {
        for (const QString& name : eventFiles(folder.path)) {
            const Component top = parseFile(folder.path + QLatin1Char('/') + name);
            const QList<icalcomponent*> events = eventsOf(top.get());
            // Occurrences moved or changed by an override are listed from the override.
            QSet<QString> overridden;
            // Needs a pass of its own, because an override may stand before or after its series in
            // the file. The UID in the key keeps two series in one file from hiding each other's
            // occurrences.
            for (icalcomponent* e : events) {
                if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
                    overridden.insert(uidOf(e) + QLatin1Char('@') +
                                      QString::number(recurrenceIdOf(e).toSecsSinceEpoch()));
            }
            for (icalcomponent* e : events) {
                const icaltimetype dtstart = icalcomponent_get_dtstart(e);
                const QDateTime start = toQt(dtstart);
                if (!start.isValid())
                    continue;
                const QDateTime end = endOf(e, start);
                CalendarEvent base{uidOf(e), summaryOf(e), start, end, folder.info.title};
                icalproperty* rrule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
                // An override stands for a single occurrence, so it is listed once even if it
                // carries a rule.
                if (!rrule || icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
                    if (overlaps(start, end, from, to))
                        out << base;
                    continue;
                }
                QSet<qint64> excluded;
                for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY); p;
                     p = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY))
                    excluded.insert(toQt(icalproperty_get_exdate(p)).toSecsSinceEpoch());
                // Occurrences take their length from the first one: 09:00 to 10:00 gives 3600
                // seconds, added to each start below.
                const qint64 length = start.secsTo(end);
                icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), dtstart);
                if (!it)
                    continue;
                for (int n = 0; n < kMaxOccurrences; ++n) {
                    // Occurrences before the range and excluded ones count too, since they cost
                    // the same walk. Once the budget is spent, what was found stays in the list,
                    // later series stop at their first step, and single events are still listed.
                    if (--stepsLeft < 0) {
                        RegularFile::logSkipped(folder.path + QLatin1Char('/') + name,
                                                QStringLiteral("repetições demais para uma listagem"));
                        break;
                    }
                    const icaltimetype next = icalrecur_iterator_next(it);
                    if (icaltime_is_null_time(next))
                        break;
                    const QDateTime occurrence = toQt(next);
                    // Occurrences come in ascending order, so the first one at or past the end of
                    // the range finishes the series.
                    if (!occurrence.isValid() || occurrence >= to)
                        break;
                    const qint64 key = occurrence.toSecsSinceEpoch();
                    if (excluded.contains(key) ||
                        overridden.contains(base.id + QLatin1Char('@') + QString::number(key)))
                        continue;
                    const QDateTime occurrenceEnd = occurrence.addSecs(length);
                    if (overlaps(occurrence, occurrenceEnd, from, to))
                        out << CalendarEvent{base.id, base.title, occurrence, occurrenceEnd, base.calendar};
                }
                // The loop is left only through its condition or a break, so the iterator is freed
                // on each of those paths.
                icalrecur_iterator_free(it);
            }
        }
    }
    return out;
}

namespace {

// Where the events with `id` are: the file and its calendar.
struct Found
{
    CalendarFolder folder;
    QString file;
};

// Returns the place and not the component, because the parsed tree is freed when the loop moves
// on; callers parse the file again. An empty id is refused, as it would match any event without a
// UID.
std::optional<Found> findEvent(const QString& root, const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const CalendarFolder& folder : folders(root)) {
        for (const QString& name : eventFiles(folder.path)) {
            const QString path = folder.path + QLatin1Char('/') + name;
            const Component top = parseFile(path);
            for (icalcomponent* e : eventsOf(top.get())) {
                if (uidOf(e) == id)
                    return Found{folder, path};
            }
        }
    }
    return std::nullopt;
}

// "This event only" for a repeating event: its first occurrence is excluded (with the override
// that replaced it, if any) and the rest of the series stays. False when nothing would remain.
bool excludeFirstOccurrence(icalcomponent* top, icalcomponent* master, const QList<icalcomponent*>& sameUid)
{
    icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    const icaltimetype dtstart = icalcomponent_get_dtstart(master);
    if (!rrule || !toQt(dtstart).isValid())
        return false;
    // Dates excluded earlier are passed over, so repeated removals move forward. In a series on
    // days 1, 2 and 3, the first call excludes 1 and the second 2; the third finds only day 3 and
    // returns false.
    QSet<qint64> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
        excluded.insert(toQt(icalproperty_get_exdate(p)).toSecsSinceEpoch());
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), dtstart);
    if (!it)
        return false;
    // Looks for two remaining occurrences: the first is the one to exclude, the second proves that
    // the series would not be left empty.
    std::optional<icaltimetype> first;
    bool more = false;
    for (int n = 0; n < kMaxOccurrences && !more; ++n) {
        const icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next))
            break;
        if (!toQt(next).isValid() || excluded.contains(toQt(next).toSecsSinceEpoch()))
            continue;
        if (first)
            more = true;
        else
            first = next;
    }
    icalrecur_iterator_free(it);
    // The tree is still unchanged here, so the caller can go on to delete the whole event.
    if (!first || !more)
        return false;

    icalproperty* exdate = icalproperty_new_exdate(*first);
    // The new EXDATE repeats the TZID of DTSTART, because its value is a clock time in that same
    // zone. The parameter is cloned, as the original belongs to DTSTART.
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    if (icalparameter* tzid = start ? icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER) : nullptr)
        icalproperty_add_parameter(exdate, icalparameter_new_clone(tzid));
    // From here the component owns the property and frees it.
    icalcomponent_add_property(master, exdate);

    const qint64 key = toQt(*first).toSecsSinceEpoch();
    for (icalcomponent* e : sameUid) {
        if (e != master && icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) &&
            recurrenceIdOf(e).toSecsSinceEpoch() == key) {
            // Removing only detaches the override, so it must be freed by hand. Its pointer stays
            // in the caller's list, which must not be used after this function returns true.
            icalcomponent_remove_component(top, e);
            icalcomponent_free(e);
        }
    }
    return true;
}

// Drops the parser's error notes before a file is written back, keeping the empty titles that
// only those notes remember.
void stripParserNotes(icalcomponent* top)
{
    // Must run before the notes are stripped: afterwards summaryOf could no longer tell an empty
    // title from a missing one.
    for (icalcomponent* e : eventsOf(top)) {
        const std::optional<QString> title = summaryOf(e);
        if (title && title->isEmpty() && !icalcomponent_get_first_property(e, ICAL_SUMMARY_PROPERTY))
            icalcomponent_add_property(e, icalproperty_new_summary(""));
    }
    icalcomponent_strip_errors(top);
}

// The _r call hands over a buffer that the caller must free, so the text is copied first. A null
// buffer gives empty bytes.
QByteArray serialised(icalcomponent* top)
{
    char* text = icalcomponent_as_ical_string_r(top);
    const QByteArray data(text ? text : "");
    std::free(text);
    return data;
}

} // namespace

// For a series this gives the start and end of the first matching component, not of the next
// occurrence. The file is parsed a second time and may have changed since the search, so the loop
// can still end without a match.
std::optional<CalendarEvent> VdirCalendarStore::event(const QString& id)
{
    const std::optional<Found> found = findEvent(m_root, id);
    if (!found)
        return std::nullopt;
    const Component top = parseFile(found->file);
    for (icalcomponent* e : eventsOf(top.get())) {
        if (uidOf(e) != id)
            continue;
        const QDateTime start = toQt(icalcomponent_get_dtstart(e));
        // endOf counts from the start, so without a valid start the end stays invalid too. Such an
        // event is still returned here, while a listing leaves it out.
        return CalendarEvent{id, summaryOf(e), start, start.isValid() ? endOf(e, start) : QDateTime(),
                             found->folder.info.title};
    }
    return std::nullopt;
}

// Writes one new file holding one event and returns its id. An end equal to the start is accepted.
// Nothing is written before the checks on times and calendar pass.
QString VdirCalendarStore::save(const NewCalendarEvent& event)
{
    if (event.end < event.start)
        throw std::runtime_error("o fim do evento vem antes do início");
    QString folderPath;
    for (const CalendarFolder& folder : folders(m_root)) {
        if (folder.info.title == event.calendar)
            folderPath = folder.path;
    }
    if (folderPath.isEmpty())
        throw std::runtime_error("o calendário não existe mais");

    // One random UUID serves as both the UID and the file name, so a new event does not land on an
    // existing file.
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Vandrelis//Vusk//PT-BR"));
    icalcomponent* vevent = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    const QByteArray uidBytes = uid.toUtf8();
    const QByteArray titleBytes = event.title.toUtf8();
    icalcomponent_add_property(vevent, icalproperty_new_uid(uidBytes.constData()));
    icalcomponent_add_property(vevent, icalproperty_new_dtstamp(toUtcIcal(QDateTime::currentDateTimeUtc())));
    icalcomponent_add_property(vevent, icalproperty_new_dtstart(toUtcIcal(event.start)));
    icalcomponent_add_property(vevent, icalproperty_new_dtend(toUtcIcal(event.end)));
    icalcomponent_add_property(vevent, icalproperty_new_summary(titleBytes.constData()));
    if (event.notes) {
        const QByteArray notes = event.notes->toUtf8();
        icalcomponent_add_property(vevent, icalproperty_new_description(notes.constData()));
    }
    // The calendar takes ownership of the event here, so its deleter frees both.
    icalcomponent_add_component(calendar.get(), vevent);
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray data(text ? text : "");
    std::free(text);

    QString error;
    // Empty data means the event could not be turned into text, and it is rejected before any file
    // is created.
    if (data.isEmpty() || !OwnerOnlyFiles::writeAtomically(
                              folderPath + QLatin1Char('/') + uid + QStringLiteral(".ics"), data, &error))
        throw std::runtime_error(QStringLiteral("não consegui gravar o evento: %1").arg(error).toStdString());
    return uid;
}

// Has three outcomes. A series in a VCALENDAR loses its first remaining occurrence and stays; a
// file with nothing else to keep is deleted; otherwise just the components with this id are taken
// out and the file is rewritten. Each failure throws.
void VdirCalendarStore::remove(const QString& id)
{
    const std::optional<Found> found = findEvent(m_root, id);
    if (!found)
        throw std::runtime_error("o evento não existe mais");
    const Component top = parseFile(found->file);
    QList<icalcomponent*> doomed;
    bool othersRemain = false;
    icalcomponent* master = nullptr;
    for (icalcomponent* e : eventsOf(top.get())) {
        if (uidOf(e) != id) {
            othersRemain = true;
            continue;
        }
        doomed << e;
        // The master is the component with the rule that is not itself an override; overrides
        // share its UID and are in the list as well.
        if (!master && icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) &&
            !icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
            master = e;
    }
    if (master && icalcomponent_isa(top.get()) == ICAL_VCALENDAR_COMPONENT) {
        stripParserNotes(top.get());
        // On false, nothing has been written yet, and control goes on to remove the event
        // completely.
        if (excludeFirstOccurrence(top.get(), master, doomed)) {
            QString error;
            if (!OwnerOnlyFiles::writeAtomically(found->file, serialised(top.get()), &error))
                throw std::runtime_error(
                    QStringLiteral("não consegui gravar %1: %2").arg(found->file, error).toStdString());
            // Has to leave here, because `doomed` may now point to an override that was freed.
            return;
        }
    }
    // A top that is not a VCALENDAR is itself the event, with no container to write back, so the
    // file goes.
    if (!othersRemain || icalcomponent_isa(top.get()) != ICAL_VCALENDAR_COMPONENT) {
        if (!QFile::remove(found->file))
            throw std::runtime_error(QStringLiteral("não consegui apagar %1").arg(found->file).toStdString());
        return;
    }
    // A file that also holds other events keeps them (without the parser's error notes).
    stripParserNotes(top.get());
    for (icalcomponent* e : doomed) {
        // Detached before it is freed, or the tree would free it again when `top` goes out of
        // scope.
        icalcomponent_remove_component(top.get(), e);
        icalcomponent_free(e);
    }
    char* text = icalcomponent_as_ical_string_r(top.get());
    const QByteArray data(text ? text : "");
    std::free(text);
    QString error;
    if (!OwnerOnlyFiles::writeAtomically(found->file, data, &error))
        throw std::runtime_error(
            QStringLiteral("não consegui gravar %1: %2").arg(found->file, error).toStdString());
}
