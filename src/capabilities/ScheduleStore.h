#pragma once

#include "ScheduledTask.h"

#include <QObject>

#include <functional>

// The process-wide list of scheduled tasks and its file "schedules.json" in the data folder.
// Every change rewrites the whole file atomically, emits tasksChanged() and then calls onChange.
// A file that cannot be used (damaged, not a regular file of this user, too large) is set aside
// as "schedules.json.bak"; an older backup is kept as "schedules.json.bak.<n>". Main thread only.
class ScheduleStore : public QObject
{
    Q_OBJECT

public:
    static ScheduleStore& shared();

    const QList<ScheduledTask>& tasks() const { return m_tasks; }

    // Each mutation returns whether the file was written; a failure is logged with the tag "erro".
    bool add(const ScheduledTask& task);
    bool remove(const QString& id);
    bool setEnabled(const QString& id, bool enabled);
    bool setScreenGated(const QString& id, bool gated);
    bool markRun(const QString& id, const QDateTime& at, const QString& result);

    std::function<void()> onChange;

    QString filePath() const;
    QString backupPath() const;
    QString lastError() const { return m_lastError; }

    // Drops the in-memory list and reads the file again, as at first use (tests).
    void reload();

Q_SIGNALS:
    void tasksChanged();

private:
    ScheduleStore();
    void load();
    bool persist();
    bool update(const QString& id, const std::function<void(ScheduledTask&)>& change);
    bool finishMutation();

    QList<ScheduledTask> m_tasks;
    // A damaged file could not be set aside, or the data folder is refused: never write.
    bool m_fileUnsafe = false;
    QString m_unsafeReason;
    QString m_lastError;
};
