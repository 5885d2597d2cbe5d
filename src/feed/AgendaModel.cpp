#include "AgendaModel.h"

#include "AgendaText.h"
#include "ScheduleStore.h"
#include "Telemetry.h"

AgendaModel::AgendaModel(QObject* parent)
    : AgendaModel(ScheduleStore::shared(), Telemetry::shared(), parent)
{
}

AgendaModel::AgendaModel(ScheduleStore& store, Telemetry& telemetry, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_telemetry(telemetry)
    , m_rows(store.tasks())
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_zone(QTimeZone::systemTimeZone())
{
    for (const ScheduledTask& task : std::as_const(m_rows))
        m_nextRuns.append(nextRunText(task));
    connect(&m_store, &ScheduleStore::tasksChanged, this, &AgendaModel::sync);
    connect(&m_telemetry, &Telemetry::totalCallsChanged, this, &AgendaModel::countersChanged);
    connect(&m_telemetry, &Telemetry::totalErrorsChanged, this, &AgendaModel::countersChanged);
    connect(&m_telemetry, &Telemetry::screenshotsChanged, this, &AgendaModel::countersChanged);
}

int AgendaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AgendaModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ScheduledTask& task = m_rows.at(index.row());
    switch (role) {
    case TaskIdRole:
        return task.id;
    case TitleRole:
    case Qt::DisplayRole:
        return task.title;
    case PromptRole:
        return task.prompt;
    case SubtitleRole:
        return AgendaText::subtitle(task);
    case IconRole:
        return AgendaText::icon(task.kind);
    case NextRunRole:
        return nextRunText(task);
    case EnabledRole:
        return task.enabled;
    case ScreenGatedRole:
        return task.screenGated.value_or(false);
    case IsIntervalRole:
        return task.kind == ScheduledTask::Kind::Interval;
    case LastResultRole:
        return AgendaText::lastResult(task);
    default:
        return {};
    }
}

QHash<int, QByteArray> AgendaModel::roleNames() const
{
    return {
        {TaskIdRole, "taskId"},         {TitleRole, "title"},         {PromptRole, "prompt"},
        {SubtitleRole, "subtitle"},     {IconRole, "iconName"},       {NextRunRole, "nextRun"},
        {EnabledRole, "taskEnabled"},   {ScreenGatedRole, "screenGated"}, {IsIntervalRole, "isInterval"},
        {LastResultRole, "lastResult"},
    };
}

QString AgendaModel::callsText() const
{
    return AgendaText::calls(m_telemetry.totalCalls());
}

QString AgendaModel::screenshotsText() const
{
    return AgendaText::screenshots(m_telemetry.screenshots());
}

QString AgendaModel::errorsText() const
{
    return AgendaText::errors(m_telemetry.totalErrors());
}

bool AgendaModel::hasErrors() const
{
    return m_telemetry.totalErrors() > 0;
}

void AgendaModel::setEnabled(const QString& id, bool enabled)
{
    noteWrite(m_store.setEnabled(id, enabled));
}

void AgendaModel::setScreenGated(const QString& id, bool gated)
{
    noteWrite(m_store.setScreenGated(id, gated));
}

void AgendaModel::remove(const QString& id)
{
    noteWrite(m_store.remove(id));
}

QString AgendaModel::nextRunText(const ScheduledTask& task) const
{
    return AgendaText::nextRun(task, m_clock(), m_zone);
}

void AgendaModel::setClock(Clock clock, const QTimeZone& zone)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    m_zone = zone;
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        m_nextRuns[row] = nextRunText(m_rows.at(row));
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {NextRunRole});
}

void AgendaModel::noteWrite(bool written)
{
    // The store keeps the change in memory either way; what the user must learn is that it will
    // not survive a restart.
    const QString text = written ? QString() : AgendaText::notSaved();
    if (text == m_saveError)
        return;
    m_saveError = text;
    Q_EMIT saveErrorChanged();
}

void AgendaModel::sync()
{
    // The store keeps its order: new tasks are appended, removals keep the others in place and
    // changes happen in place. Walking both lists by id turns any change into the fewest rows
    // touched; a moved task (never made by the store) becomes a removal and an insertion.
    const QList<ScheduledTask>& fresh = m_store.tasks();
    const int before = int(m_rows.size());
    QList<bool> changed;
    int row = 0;
    for (const ScheduledTask& task : fresh) {
        int match = -1;
        for (int k = row; k < m_rows.size(); ++k) {
            if (m_rows.at(k).id == task.id) {
                match = k;
                break;
            }
        }
        if (match < 0) {
            beginInsertRows({}, row, row);
            m_rows.insert(row, task);
            m_nextRuns.insert(row, nextRunText(task));
            endInsertRows();
            changed.append(true);
        } else {
            if (match > row) {
                beginRemoveRows({}, row, match - 1);
                m_rows.remove(row, match - row);
                m_nextRuns.remove(row, match - row);
                endRemoveRows();
            }
            const bool differs = !(m_rows.at(row) == task);
            if (differs) {
                m_rows[row] = task;
                m_nextRuns[row] = nextRunText(task);
                Q_EMIT dataChanged(index(row), index(row));
            }
            changed.append(differs);
        }
        ++row;
    }
    if (row < m_rows.size()) {
        beginRemoveRows({}, row, int(m_rows.size()) - 1);
        m_rows.remove(row, m_rows.size() - row);
        m_nextRuns.remove(row, m_nextRuns.size() - row);
        endRemoveRows();
    }
    // The other cards are drawn again too: their next run is seen from the present moment.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (changed.at(r))
            continue;
        const QString text = nextRunText(m_rows.at(r));
        if (text != m_nextRuns.at(r)) {
            m_nextRuns[r] = text;
            Q_EMIT dataChanged(index(r), index(r), {NextRunRole});
        }
    }
    if (before != m_rows.size())
        Q_EMIT countChanged();
}
