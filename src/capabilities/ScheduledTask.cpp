/*
 * Works out when a task fires and carries tasks to and from the JSON text of the schedule file.
 * nextFire() and isDue() apply the same rules to the same fields: enabled, the kind with its own
 * optional field, and lastRun, which tells whether the current turn is done. Dates are written in
 * UTC to the second, while days are counted in the zone the caller passes. Reading is all or
 * nothing: one bad field refuses its task, and one refused task refuses the list.
 */
#include "ScheduledTask.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

// Dates compare as moments, so a local time equals the same moment in UTC. formatDate() drops
// milliseconds, though, so a task created at 12:00:00.500 differs from its copy read back from the
// file.
bool ScheduledTask::operator==(const ScheduledTask& o) const
{
    return id == o.id && title == o.title && kind == o.kind && fireDate == o.fireDate &&
           timeOfDay == o.timeOfDay && intervalSeconds == o.intervalSeconds && prompt == o.prompt &&
           enabled == o.enabled && screenGated == o.screenGated && createdAt == o.createdAt &&
           lastRun == o.lastRun && lastResult == o.lastResult;
}

// These names are stored in the file and accepted by schedule.create, so they must stay the exact
// inverse of kindFromName(); a changed name makes existing files unreadable.
QString ScheduledTask::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Once:
        return QStringLiteral("once");
    case Kind::DailyAt:
        return QStringLiteral("dailyAt");
    case Kind::Interval:
        break;
    }
    return QStringLiteral("interval");
}

std::optional<ScheduledTask::Kind> ScheduledTask::kindFromName(const QString& name)
{
    if (name == QLatin1String("once"))
        return Kind::Once;
    if (name == QLatin1String("dailyAt"))
        return Kind::DailyAt;
    if (name == QLatin1String("interval"))
        return Kind::Interval;
    return std::nullopt;
}

// Takes one or more digits on each side, so "9:5" gives 9 and 5, while "24:00" and "09:05:30" give
// nothing.
std::optional<std::pair<int, int>> ScheduledTask::parseHM(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    // \z, not $: "$" also matches before a final line break.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+\\z"));
    qint64 values[2];
    for (int i = 0; i < 2; ++i) {
        // toLongLong() alone would let surrounding blanks through.
        if (!integer.match(parts[i]).hasMatch())
            return std::nullopt;
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[0] < 0 || values[0] > 23 || values[1] < 0 || values[1] > 59)
        return std::nullopt;
    return std::make_pair(int(values[0]), int(values[1]));
}

namespace {

// Today's moment at the time of day, in `zone`, for the calendar day of `t`.
// A TZ naming no known zone gives an invalid system zone; local time then runs as UTC, and so
// do the days here, rather than no daily task ever firing.
QTimeZone usable(const QTimeZone& zone)
{
    return zone.isValid() ? zone : QTimeZone::utc();
}

std::optional<QDateTime> candidateFor(const QDateTime& t, const std::pair<int, int>& hm,
                                      const QTimeZone& anyZone, int addDays = 0)
{
    const QTimeZone zone = usable(anyZone);
    // The day is the one in the zone, not the one t is written in: 01:00 UTC on 2 March is still 1
    // March at UTC-3.
    const QDate day = t.toTimeZone(zone).date().addDays(addDays);
    QDateTime c(day, QTime(hm.first, hm.second, 0), zone);
    if (!c.isValid()) {
        // A time the clock skips (a daylight-saving gap) is taken the gap's length later, as
        // calendars do; without a moment that day the task would drop out of the timer for good.
        const QDateTime start = day.startOfDay(zone);
        // Counts elapsed seconds from the start of the day. With 02:00 to 03:00 skipped, 02:30 is
        // 9000 seconds after midnight, which the clock shows as 03:30.
        if (start.isValid())
            c = start.addSecs(hm.first * 3600 + hm.second * 60);
    }
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& anyZone)
{
    const QTimeZone zone = usable(anyZone);
    return a.toTimeZone(zone).date() == b.toTimeZone(zone).date();
}

} // namespace

// The result is never earlier than t: an overdue task gives t itself. Nothing means that the task
// will not fire as it stands.
std::optional<QDateTime> ScheduledTask::nextFire(const QDateTime& t, const QTimeZone& zone) const
{
    if (!enabled)
        return std::nullopt;
    switch (kind) {
    case Kind::Once:
        // A recorded run ends a one-off for good, even if it is enabled again later.
        if (!fireDate || lastRun)
            return std::nullopt;
        return std::max(*fireDate, t);
    case Kind::DailyAt: {
        if (!timeOfDay)
            return std::nullopt;
        const auto hm = parseHM(*timeOfDay);
        if (!hm)
            return std::nullopt;
        const auto candidate = candidateFor(t, *hm, zone);
        if (!candidate)
            return std::nullopt;
        // For 09:00: at 08:00 the answer is today at 09:00. At 10:00 it is tomorrow at 09:00 if
        // the task ran today, otherwise 10:00, so a moment missed today is made up at once.
        if (*candidate > t)
            return candidate;
        if (lastRun && sameDay(*lastRun, t, zone))
            return candidateFor(t, *hm, zone, 1);
        return t;
    }
    case Kind::Interval: {
        if (!intervalSeconds || *intervalSeconds <= 0)
            return std::nullopt;
        // Counted from the last run, not on a fixed grid, so missed turns do not pile up: with 300
        // seconds and a last run at 12:00, asking at 13:00 gives a single firing at 13:00.
        const QDateTime next = lastRun.value_or(createdAt).addSecs(*intervalSeconds);
        if (!next.isValid())
            return std::nullopt; // beyond the calendar's range: never, not at once
        return std::max(next, t);
    }
    }
    return std::nullopt;
}

// For the same zone, true exactly when nextFire(now) returns now. A rule changed in one has to
// change in the other, or a timer set by nextFire() would wake for a task that is not due.
bool ScheduledTask::isDue(const QDateTime& now, const QTimeZone& zone) const
{
    if (!enabled)
        return false;
    switch (kind) {
    case Kind::Once:
        return fireDate && !lastRun && *fireDate <= now;
    case Kind::DailyAt: {
        if (!timeOfDay)
            return false;
        const auto hm = parseHM(*timeOfDay);
        if (!hm)
            return false;
        const auto candidate = candidateFor(now, *hm, zone);
        return candidate && *candidate <= now && !(lastRun && sameDay(*lastRun, now, zone));
    }
    case Kind::Interval: {
        if (!intervalSeconds || *intervalSeconds <= 0)
            return false;
        const QDateTime next = lastRun.value_or(createdAt).addSecs(*intervalSeconds);
        return next.isValid() && next <= now;
    }
    }
    return false;
}

QString ScheduledTask::formatDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> ScheduledTask::parseStoredDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):?(\\d{2}))\\z"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The form admits impossible values such as 30 February or second 60; they are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (m.captured(7) != QLatin1String("Z")) {
        const int hours = m.captured(9).toInt(), minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" is -12600 seconds. Subtracting it
        // below turns 09:00 into 12:30 UTC.
        offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    // By hand: QTimeZone refuses offsets beyond 14 hours, and a date in it would lose its offset.
    const QDateTime utc = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
    if (!utc.isValid())
        return std::nullopt;
    return utc;
}

QJsonObject ScheduledTask::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("kind"), kindName(kind));
    if (fireDate)
        o.insert(QStringLiteral("fireDate"), formatDate(*fireDate));
    if (timeOfDay)
        o.insert(QStringLiteral("timeOfDay"), *timeOfDay);
    if (intervalSeconds)
        o.insert(QStringLiteral("intervalSeconds"), double(*intervalSeconds));
    o.insert(QStringLiteral("prompt"), prompt);
    o.insert(QStringLiteral("enabled"), enabled);
    if (screenGated)
        o.insert(QStringLiteral("screenGated"), *screenGated);
    o.insert(QStringLiteral("createdAt"), formatDate(createdAt));
    if (lastRun)
        o.insert(QStringLiteral("lastRun"), formatDate(*lastRun));
    if (lastResult)
        o.insert(QStringLiteral("lastResult"), *lastResult);
    return o;
}

namespace {

// Reads typed fields and remembers any failure in ok, which is never set back to true. A failed
// read still returns a default value, so results may be used only after ok is checked. It holds a
// reference, so the object must outlive it.
struct Reader
{
    const QJsonObject& o;
    bool ok = true;

    QString string(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    bool boolean(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    QDateTime date(const char* key)
    {
        const auto d = ScheduledTask::parseStoredDate(string(key));
        if (!d)
            ok = false;
        return d.value_or(QDateTime());
    }
    // An absent key and an explicit null both mean unset. A present value of the wrong type is an
    // error instead.
    bool present(const char* key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    }
    std::optional<QString> optString(const char* key)
    {
        return present(key) ? std::optional(string(key)) : std::nullopt;
    }
    std::optional<bool> optBool(const char* key)
    {
        return present(key) ? std::optional(boolean(key)) : std::nullopt;
    }
    std::optional<QDateTime> optDate(const char* key)
    {
        return present(key) ? std::optional(date(key)) : std::nullopt;
    }
    // Refuses 300.5 and anything beyond 2^53 either way. Zero and negative values do load, but
    // nextFire() and isDue() treat such an interval as one that does not fire.
    std::optional<qint64> optInteger(const char* key)
    {
        if (!present(key))
            return std::nullopt;
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 9007199254740992.0) {
            ok = false;
            return std::nullopt;
        }
        return qint64(d);
    }
};

} // namespace

// Unknown keys are ignored and so vanish at the next save. The text of timeOfDay is not checked
// here; one that parseHM() refuses loads but does not fire.
std::optional<ScheduledTask> ScheduledTask::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Reader r{o};
    ScheduledTask t;
    t.id = r.string("id");
    t.title = r.string("title");
    const auto kind = kindFromName(r.string("kind"));
    if (!kind)
        return std::nullopt;
    t.kind = *kind;
    t.fireDate = r.optDate("fireDate");
    t.timeOfDay = r.optString("timeOfDay");
    t.intervalSeconds = r.optInteger("intervalSeconds");
    t.prompt = r.string("prompt");
    t.enabled = r.boolean("enabled");
    t.screenGated = r.optBool("screenGated");
    t.createdAt = r.date("createdAt");
    t.lastRun = r.optDate("lastRun");
    t.lastResult = r.optString("lastResult");
    if (!r.ok)
        return std::nullopt;
    return t;
}

// Nothing is different from an empty list: "[]" is a valid schedule, while nothing makes
// ScheduleStore set the file aside. Skipping a bad task instead would erase it at the next save.
std::optional<QList<ScheduledTask>> ScheduledTask::listFromJson(const QByteArray& document)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<ScheduledTask> tasks;
    for (const QJsonValue& v : doc.array()) {
        auto t = fromJson(v);
        if (!t)
            return std::nullopt;
        tasks.append(std::move(*t));
    }
    return tasks;
}

QByteArray ScheduledTask::listToJson(const QList<ScheduledTask>& tasks)
{
    // Written by hand so the members keep their documented order (QJsonObject sorts its keys).
    static const char* const order[] = {"id",          "title",           "kind",    "fireDate",
                                        "timeOfDay",   "intervalSeconds", "prompt",  "enabled",
                                        "screenGated", "createdAt",       "lastRun", "lastResult"};
    QByteArray out = "[";
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QJsonObject o = tasks[i].toJson();
        out += i == 0 ? "\n  {" : ",\n  {";
        bool first = true;
        for (const char* key : order) {
            // Undefined means toJson() left an unset field out. A key that toJson() writes but the
            // order above lacks would be dropped silently, so a new field belongs in both and in
            // fromJson().
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined())
                continue;
            // Passing the pair through an array leaves quoting and escaping to Qt; the brackets
            // are then cut off.
            QByteArray item =
                QJsonDocument(QJsonArray{QString::fromLatin1(key), v}).toJson(QJsonDocument::Compact);
            item = item.mid(1, item.size() - 2); // "key",value
            // The first quote followed by a comma ends the key, as no key contains a quote. In
            // "id","x" the comma is at 4: the key is the 4 characters before it, the value starts
            // at 5.
            const qsizetype comma = item.indexOf("\",") + 1;
            out += (first ? "\n    " : ",\n    ") + item.left(comma) + ": " + item.mid(comma + 1);
            first = false;
        }
        out += "\n  }";
    }
    out += tasks.isEmpty() ? "]\n" : "\n]\n";
    return out;
}
