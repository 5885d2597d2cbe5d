#include "AgendaText.h"

namespace AgendaText {

QString subtitle(const ScheduledTask& task)
{
    switch (task.kind) {
    case ScheduledTask::Kind::Once:
        return QStringLiteral("uma vez");
    case ScheduledTask::Kind::DailyAt:
        return QStringLiteral("todo dia ") + task.timeOfDay.value_or(QString());
    case ScheduledTask::Kind::Interval:
        break;
    }
    const qint64 seconds = task.intervalSeconds.value_or(0);
    if (seconds < 60)
        return QStringLiteral("a cada %1 s").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("a cada %1 min").arg(seconds / 60);
    return QStringLiteral("a cada %1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString icon(ScheduledTask::Kind kind)
{
    switch (kind) {
    case ScheduledTask::Kind::Once:
        return QStringLiteral("1.circle");
    case ScheduledTask::Kind::DailyAt:
        return QStringLiteral("sun.max");
    case ScheduledTask::Kind::Interval:
        break;
    }
    return QStringLiteral("arrow.triangle.2.circlepath");
}

QString shortDate(const QDateTime& date, const QTimeZone& zone)
{
    return date.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).toString(QStringLiteral("dd/MM HH:mm"));
}

QString nextRun(const ScheduledTask& task, const QDateTime& now, const QTimeZone& zone)
{
    const std::optional<QDateTime> next = task.nextFire(now, zone);
    return next ? shortDate(*next, zone) : QString();
}

QString lastResult(const ScheduledTask& task)
{
    if (!task.lastResult || task.lastResult->isEmpty())
        return {};
    return QStringLiteral("Última: ") + *task.lastResult;
}

namespace {

QString count(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

} // namespace

QString calls(qint64 n)
{
    return count(n, QStringLiteral("ação"), QStringLiteral("ações"));
}

QString screenshots(qint64 n)
{
    return count(n, QStringLiteral("tela"), QStringLiteral("telas"));
}

QString errors(qint64 n)
{
    return count(n, QStringLiteral("erro"), QStringLiteral("erros"));
}

QString notSaved()
{
    return QStringLiteral("Não foi possível salvar a alteração.");
}

QString activityDetail(const QString& decision, const QString& app, bool hasApp)
{
    return decision + QStringLiteral(" · ") + (hasApp ? app : QStringLiteral("—"));
}

} // namespace AgendaText
