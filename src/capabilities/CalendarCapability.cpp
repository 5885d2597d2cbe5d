#include "CalendarCapability.h"
#include "TextCut.h"

#include "CapabilityError.h"
#include "RpcRouterError.h"
#include "ScheduleCapability.h"
#include "ToolResult.h"
#include "VdirCalendarStore.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QString> stringParam(const QJsonObject& params, const char* key)
{
    const QJsonValue v = params.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<int> integerParam(const QJsonObject& params, const char* key)
{
    const QJsonValue v = params.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 1e6)
        return std::nullopt;
    return int(d);
}

} // namespace

CalendarCapability::CalendarCapability() : CalendarCapability(std::make_unique<VdirCalendarStore>()) {}

CalendarCapability::CalendarCapability(std::unique_ptr<CalendarStore> store) : m_store(std::move(store)) {}

CalendarCapability::~CalendarCapability() = default;

std::optional<QDateTime> CalendarCapability::parseDate(const QString& text)
{
    return ScheduleCapability::parseDate(text);
}

QString CalendarCapability::fmt(const QDateTime& when)
{
    return ScheduleCapability::fmt(when);
}

QCoro::Task<QJsonObject> CalendarCapability::handle(QString op, QJsonObject params)
{
    if (op == QLatin1String("calendars"))
        co_return calendars();
    if (op == QLatin1String("list"))
        co_return list(params);
    if (op == QLatin1String("create"))
        co_return create(params);
    if (op == QLatin1String("delete"))
        co_return remove(params);
    throw RpcRouterError::methodNotFound(QStringLiteral("calendar.") + op);
}

QJsonObject CalendarCapability::noAccess() const
{
    return ToolResult::text(QString::fromUtf8(
        "Permissão de Calendário não concedida — peça ao usuário para liberar em Permissões (escudo)."));
}

QJsonObject CalendarCapability::calendars()
{
    if (!m_store->canRead())
        return noAccess();
    const QList<CalendarInfo> all = m_store->calendars();
    if (all.isEmpty())
        return ToolResult::text(QString::fromUtf8("Nenhum calendário disponível."));
    QStringList lines;
    for (const CalendarInfo& c : all)
        lines << QString::fromUtf8("• ") + c.title + QStringLiteral(" [") + c.account + QLatin1Char(']');
    return ToolResult::text(lines.join(QLatin1Char('\n')));
}

QJsonObject CalendarCapability::list(const QJsonObject& params)
{
    if (!m_store->canRead())
        return noAccess();
    std::optional<QDateTime> from;
    if (const std::optional<QString> text = stringParam(params, "from"))
        from = parseDate(*text);
    const QDateTime start = from.value_or(QDateTime::currentDateTime());
    const int days = integerParam(params, "days").value_or(7);
    const QDateTime end = start.addDays(days);

    QList<CalendarEvent> events = m_store->events(start, end);
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    if (events.isEmpty())
        return ToolResult::text(QStringLiteral("Nada na agenda de ") + fmt(start) + QStringLiteral(" a ") +
                                fmt(end) + QLatin1Char('.'));
    QStringList lines;
    for (const CalendarEvent& e : events.mid(0, 50)) {
        lines << QString::fromUtf8("• ") + fmt(e.start) + QString::fromUtf8(" — ") +
                     e.title.value_or(QString::fromUtf8("(sem título)")) + QStringLiteral(" [") + e.calendar +
                     QString::fromUtf8("] · id=") + e.id;
    }
    return ToolResult::text(lines.join(QLatin1Char('\n')));
}

QJsonObject CalendarCapability::create(const QJsonObject& params)
{
    if (!m_store->canWrite())
        return noAccess();
    const std::optional<QString> title = stringParam(params, "title");
    const std::optional<QString> startText = stringParam(params, "start");
    const std::optional<QDateTime> start = startText ? parseDate(*startText) : std::nullopt;
    if (!title || !start)
        throw CapabilityError::failed(
            QString::fromUtf8("calendar.create: 'title' e 'start' (\"YYYY-MM-DD HH:mm\") são obrigatórios."));
    std::optional<QDateTime> end;
    if (const std::optional<QString> endText = stringParam(params, "end"))
        end = parseDate(*endText);

    NewCalendarEvent event;
    event.title = *title;
    event.start = *start;
    event.end = end.value_or(start->addSecs(3600));
    event.notes = stringParam(params, "notes");

    const QString wanted = TextCut::trimBlanks(stringParam(params, "calendar").value_or(QString()));
    if (!wanted.isEmpty()) {
        const QList<CalendarInfo> all = m_store->calendars();
        const auto found = std::find_if(all.begin(), all.end(), [&](const CalendarInfo& c) {
            return c.title.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (found == all.end()) {
            QStringList titles;
            for (const CalendarInfo& c : all)
                titles << c.title;
            throw CapabilityError::targetNotFound(
                QString::fromUtf8("Calendário \"%1\" não existe. Disponíveis: %2.")
                    .arg(wanted, titles.join(QStringLiteral(", "))));
        }
        event.calendar = found->title;
    } else if (const std::optional<CalendarInfo> fallback = m_store->defaultCalendar()) {
        event.calendar = fallback->title;
    } else {
        throw CapabilityError::failed(QString::fromUtf8("Sem calendário padrão para criar o evento."));
    }

    const QString id = m_store->save(event);
    return ToolResult::text(QString::fromUtf8("Evento criado ✅ \"%1\" em %2 [%3]. id=%4")
                                .arg(*title, fmt(*start), event.calendar, id));
}

QJsonObject CalendarCapability::remove(const QJsonObject& params)
{
    if (!m_store->canWrite())
        return noAccess();
    const std::optional<QString> id = stringParam(params, "id");
    const std::optional<CalendarEvent> event = id ? m_store->event(*id) : std::nullopt;
    if (!event)
        return ToolResult::error(
            QString::fromUtf8("calendar.delete: evento não encontrado (use o id de calendar.list)."));
    const QString name = event->title.value_or(event->id);
    m_store->remove(event->id);
    return ToolResult::text(QStringLiteral("Evento removido: ") + name);
}
