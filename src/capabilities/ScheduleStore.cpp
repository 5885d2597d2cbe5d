#include "ScheduleStore.h"

#include "OwnerOnlyFiles.h"
#include "SocketServer.h"
#include "VuskLog.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

ScheduleStore& ScheduleStore::shared()
{
    static ScheduleStore* instance = new ScheduleStore; // lives for the whole process
    return *instance;
}

ScheduleStore::ScheduleStore()
{
    load();
}

QString ScheduleStore::filePath() const
{
    return SocketServer::supportDirectory() + QLatin1String("/schedules.json");
}

QString ScheduleStore::backupPath() const
{
    return filePath() + QLatin1String(".bak");
}

void ScheduleStore::reload()
{
    m_tasks.clear();
    m_fileUnsafe = false;
    m_lastError.clear();
    load();
}

void ScheduleStore::load()
{
    const QString path = filePath();
    if (!QFile::exists(path))
        return;
    QFile file(path);
    std::optional<QList<ScheduledTask>> decoded;
    QString why;
    if (file.open(QIODevice::ReadOnly)) {
        decoded = ScheduledTask::listFromJson(file.readAll());
        why = QStringLiteral("conteúdo inválido");
    } else {
        why = file.errorString();
    }
    if (decoded) {
        m_tasks = *decoded;
        Q_EMIT tasksChanged();
        return;
    }
    // Keep the damaged file for the user instead of writing over it with the next change.
    QFile::remove(backupPath());
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(backupPath()).constData()) == 0) {
        VuskLog::log(
            QStringLiteral("erro"),
            QStringLiteral("schedules.json ilegível (%1): guardado como schedules.json.bak").arg(why));
    } else {
        m_fileUnsafe = true;
        VuskLog::log(QStringLiteral("erro"),
                     QStringLiteral("schedules.json ilegível (%1) e não pôde ser posto de lado "
                                    "(%2): as tarefas não serão gravadas")
                         .arg(why, QString::fromUtf8(std::strerror(errno))));
    }
}

bool ScheduleStore::persist()
{
    if (m_fileUnsafe) {
        m_lastError = QStringLiteral("schedules.json danificado não pôde ser posto de lado");
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("agenda não gravada: ") + m_lastError);
        return false;
    }
    QString error;
    if (!OwnerOnlyFiles::writeAtomically(filePath(), ScheduledTask::listToJson(m_tasks), &error)) {
        m_lastError = error;
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("agenda não gravada: ") + error);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool ScheduleStore::finishMutation()
{
    Q_EMIT tasksChanged();
    const bool written = persist();
    if (onChange)
        onChange();
    return written;
}

bool ScheduleStore::add(const ScheduledTask& task)
{
    m_tasks.append(task);
    return finishMutation();
}

bool ScheduleStore::remove(const QString& id)
{
    m_tasks.removeIf([&](const ScheduledTask& t) { return t.id == id; });
    return finishMutation();
}

bool ScheduleStore::update(const QString& id, const std::function<void(ScheduledTask&)>& change)
{
    for (ScheduledTask& t : m_tasks) {
        if (t.id == id) {
            change(t);
            return finishMutation();
        }
    }
    return true; // nothing to change, nothing to write
}

bool ScheduleStore::setEnabled(const QString& id, bool enabled)
{
    return update(id, [&](ScheduledTask& t) { t.enabled = enabled; });
}

bool ScheduleStore::setScreenGated(const QString& id, bool gated)
{
    return update(id, [&](ScheduledTask& t) { t.screenGated = gated; });
}

bool ScheduleStore::markRun(const QString& id, const QDateTime& at, const QString& result)
{
    return update(id, [&](ScheduledTask& t) {
        t.lastRun = at;
        t.lastResult = result;
        if (t.kind == ScheduledTask::Kind::Once)
            t.enabled = false;
    });
}
