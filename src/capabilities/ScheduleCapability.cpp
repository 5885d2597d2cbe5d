/*
 * Routes an operation name to create(), list() or cancel(), which work on the process-wide
 * ScheduleStore and answer with a text result. create() checks the parameters its kind needs,
 * builds a ScheduledTask and hands it to the store, which changes its list first and writes the
 * file after. A failed write therefore comes back as an error result while the change stays in
 * memory. Bad parameters to create() and unknown operations are thrown instead. ScheduledTask
 * works out the next firing; here it is only formatted.
 */
#include "ScheduleCapability.h"

#include "CapabilityError.h"
#include "RpcRouterError.h"
#include "ScheduleStore.h"
#include "SecureRandom.h"
#include "TextCut.h"
#include "ToolResult.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// The same limit that ScheduledTask::fromJson() puts on intervalSeconds. The two must agree: one
// task refused there makes the whole file count as damaged on the next load.
constexpr qint64 kMaxIntervalSeconds = qint64(1) << 53;

// Every character with the Unicode White_Space property, line ends included.
QString trimWhite(const QString& s)
{
    return s.trimmed();
}

std::optional<QString> stringParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1String(key));
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<qint64> integerParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Fractions such as 1.5 are refused, not rounded. The upper bound is exclusive because 2^63
    // does not fit a qint64 and the cast would be undefined.
    if (d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

std::optional<bool> boolParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1String(key));
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

// The dash stands for a task that will not fire as it is now, such as a disabled one or a one-off
// that has run.
QString nextText(const ScheduledTask& t)
{
    const auto next = t.nextFire(QDateTime::currentDateTime());
    return next ? ScheduleCapability::fmt(*next) : QStringLiteral("—");
}

} // namespace

ScheduleCapability::ScheduleCapability() : m_store(ScheduleStore::shared()) {}

ScheduleCapability::~ScheduleCapability() = default;

// Taken by value, so the coroutine frame owns both parameters. An exception thrown in here is kept
// in the task and rethrown to whoever awaits it.
QCoro::Task<QJsonObject> ScheduleCapability::handle(QString op, QJsonObject params)
{
    if (op == QLatin1String("create"))
        co_return create(params);
    if (op == QLatin1String("list"))
        co_return list();
    if (op == QLatin1String("cancel"))
        co_return cancel(params);
    throw RpcRouterError::methodNotFound(QStringLiteral("schedule.") + op);
}

QJsonObject ScheduleCapability::create(const QJsonObject& params)
{
    const QString prompt = trimWhite(stringParam(params, "prompt").value_or(QString()));
    if (prompt.isEmpty())
        throw CapabilityError::failed(
            QStringLiteral("schedule.create: 'prompt' (o que fazer ao disparar) é obrigatório."));

    const QString kindText = stringParam(params, "kind").value_or(QStringLiteral("once"));
    const auto kind = ScheduledTask::kindFromName(kindText);
    if (!kind)
        throw CapabilityError::failed(
            QStringLiteral("schedule.create: kind inválido — use once | dailyAt | interval."));

    ScheduledTask task;
    // Only a missing or non-string title falls back to the start of the prompt; an empty string is
    // kept as given.
    task.title = stringParam(params, "title").value_or(TextCut::leftGraphemes(prompt, 48));
    task.id = SecureRandom::hex(8);
    task.kind = *kind;
    task.prompt = prompt;
    task.enabled = true;
    // An interval task counts from here until its first run, so a new one waits a full interval.
    task.createdAt = QDateTime::currentDateTime();

    switch (*kind) {
    case ScheduledTask::Kind::Once: {
        const auto at = stringParam(params, "at");
        const auto date = at ? parseDate(*at) : std::nullopt;
        if (!date)
            throw CapabilityError::failed(
                QStringLiteral("schedule.create once: 'at' (ISO 8601 ou 'YYYY-MM-DD HH:mm') obrigatório."));
        task.fireDate = *date;
        break;
    }
    case ScheduledTask::Kind::DailyAt: {
        const auto tod = stringParam(params, "timeOfDay");
        if (!tod || !ScheduledTask::parseHM(*tod))
            throw CapabilityError::failed(
                QStringLiteral("schedule.create dailyAt: 'timeOfDay' (HH:mm) obrigatório."));
        task.timeOfDay = *tod;
        break;
    }
    case ScheduledTask::Kind::Interval: {
        // An integer intervalSeconds wins even when it then proves too small: 10 seconds with 5
        // minutes beside it is refused, not read as 300.
        std::optional<qint64> seconds = integerParam(params, "intervalSeconds");
        if (!seconds) {
            const auto minutes = integerParam(params, "intervalMinutes");
            // Checked before multiplying, since overflow of a signed integer is undefined.
            if (minutes && *minutes >= std::numeric_limits<qint64>::min() / 60 &&
                *minutes <= std::numeric_limits<qint64>::max() / 60)
                seconds = *minutes * 60;
        }
        // Beyond 2^53 the schedule file could not hold the number exactly and would not load again.
        if (!seconds || *seconds < 30 || *seconds > kMaxIntervalSeconds)
            throw CapabilityError::failed(
                QStringLiteral("schedule.create interval: 'intervalMinutes' (>=1) obrigatório."));
        task.intervalSeconds = *seconds;
        break;
    }
    }
    task.screenGated = boolParam(params, "screenGated");

    // The task is in the store's list whatever add() returns, so the failure answer too carries
    // the next firing and the id that cancel() needs.
    const bool saved = m_store.add(task);
    const QString answer = QStringLiteral("Agendado ✅ \"") + task.title + QStringLiteral("\" [") + kindText +
                           QStringLiteral("]. Próximo disparo: ") + nextText(task) + QStringLiteral(". id=") +
                           task.id;
    if (!saved)
        return ToolResult::error(answer + QStringLiteral(" — mas não consegui gravar a agenda em disco (") +
                                 m_store.lastError() +
                                 QStringLiteral("); a tarefa se perde quando o app fechar."));
    return ToolResult::text(answer);
}

QJsonObject ScheduleCapability::list() const
{
    const QList<ScheduledTask>& tasks = m_store.tasks();
    if (tasks.isEmpty())
        return ToolResult::text(QStringLiteral("Nenhuma tarefa agendada."));
    QStringList lines;
    for (const ScheduledTask& t : tasks) {
        lines << QStringLiteral("• [") + (t.enabled ? QStringLiteral("on ") : QStringLiteral("off")) +
                     QStringLiteral("] ") + t.title + QStringLiteral(" — ") +
                     ScheduledTask::kindName(t.kind) + QStringLiteral(" · próximo: ") + nextText(t) +
                     QStringLiteral(" · id=") + t.id;
    }
    return ToolResult::text(lines.join(QLatin1Char('\n')));
}

QJsonObject ScheduleCapability::cancel(const QJsonObject& params)
{
    const QString id = stringParam(params, "id").value_or(QString());
    if (id.isEmpty())
        return ToolResult::error(QStringLiteral("schedule.cancel: 'id' é obrigatório."));
    if (!m_store.remove(id))
        return ToolResult::error(QStringLiteral("schedule.cancel: removi ") + id +
                                 QStringLiteral(" da lista, mas não consegui gravar a agenda em disco (") +
                                 m_store.lastError() +
                                 QStringLiteral("); ela pode voltar quando o app reabrir."));
    return ToolResult::text(QStringLiteral("Cancelado: ") + id);
}

std::optional<QDateTime> ScheduleCapability::parseDate(const QString& raw)
{
    const QString text = TextCut::trimBlanks(raw);
    if (text.isEmpty())
        return std::nullopt;
    if (auto iso = ScheduledTask::parseStoredDate(text))
        return iso;
    // Qt's one-letter fields read one or two digits, as dates are parsed elsewhere ("9:05" is
    // 09:05, "1/3/2025" is 1 March); its two-letter fields would demand exactly two.
    static const char* const patterns[] = {"yyyy-M-d H:m", "yyyy-M-d'T'H:m", "d/M/yyyy H:m", "yyyy-M-d",
                                           "d/M/yyyy"};
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    // A pattern has to match the whole text, and the first valid result wins: "1/3/2025" fails the
    // first four and is read by the last.
    for (const char* pattern : patterns) {
        const QString format = QString::fromLatin1(pattern);
        QDateTime dt = ptBR.toDateTime(text, format);
        // A bare date means the first moment of that day, which is not 00:00 where daylight saving
        // skips midnight; startOfDay() finds it.
        if (!format.contains(QLatin1Char('H'))) {
            const QDate d = ptBR.toDate(text, format);
            dt = d.isValid() ? d.startOfDay() : QDateTime();
        }
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

QString ScheduleCapability::fmt(const QDateTime& date)
{
    // Dates from parseStoredDate() are in UTC and have to be moved first: 12:00 UTC shows as 09:00
    // at UTC-3.
    return date.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}
