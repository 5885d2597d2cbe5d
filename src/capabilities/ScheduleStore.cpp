#include "ScheduleStore.h"

#include "DataFolder.h"
#include "OwnerOnlyFiles.h"
#include "RegularFile.h"
#include "VuskLog.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Far beyond any real list of tasks; a larger file is not read at all.
constexpr qint64 kMaxFileBytes = qint64(8) << 20;

// Moves `from` to `to` unless `to` exists; false with errno set otherwise.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look first (only this user writes in the data folder).
    struct stat st
    {
    };
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

// Moves an existing backup to the first free "<backup>.<n>", so that a newer damaged file never
// replaces it. Returns the name it now has, an empty string when there was none, or nothing when
// it could not be moved (errno tells why).
std::optional<QString> keepOlderBackup(const QString& backup)
{
    const QByteArray from = QFile::encodeName(backup);
    struct stat st
    {
    };
    if (::lstat(from.constData(), &st) != 0)
        return errno == ENOENT ? std::optional<QString>(QString()) : std::nullopt;
    for (int n = 1; n <= 10000; ++n) {
        const QString to = backup + QLatin1Char('.') + QString::number(n);
        if (renameNoReplace(from, QFile::encodeName(to)))
            return to;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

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
    return DataFolder::ensure().value_or(DataFolder::path()) + QLatin1String("/schedules.json");
}

QString ScheduleStore::backupPath() const
{
    return filePath() + QLatin1String(".bak");
}

void ScheduleStore::reload()
{
    m_tasks.clear();
    m_fileUnsafe = false;
    m_unsafeReason.clear();
    m_lastError.clear();
    load();
}

void ScheduleStore::load()
{
    // Tasks run prompts in the user's engine: nothing is taken from a folder someone else may
    // have prepared, and nothing is written there.
    QString refused;
    if (!DataFolder::ensure(&refused)) {
        m_fileUnsafe = true;
        m_unsafeReason = refused;
        return;
    }
    const QString path = filePath();
    // Only a regular file of this user, never through a link, of bounded size: a FIFO, a device
    // or a huge file is set aside like a damaged one instead of hanging or exhausting the app.
    const RegularFile::ReadResult read = RegularFile::readPrivate(path, kMaxFileBytes);
    if (read.missing)
        return;
    std::optional<QList<ScheduledTask>> decoded;
    QString why;
    if (read.data) {
        decoded = ScheduledTask::listFromJson(*read.data);
        why = QStringLiteral("conteúdo inválido");
    } else {
        why = read.error;
    }
    if (decoded) {
        m_tasks = *decoded;
        Q_EMIT tasksChanged();
        return;
    }
    // Keep the damaged file for the user instead of writing over it with the next change, and
    // keep an older backup too: it may hold the tasks.
    const QString backup = backupPath();
    const std::optional<QString> older = keepOlderBackup(backup);
    if (older && renameNoReplace(QFile::encodeName(path), QFile::encodeName(backup))) {
        QString text =
            QStringLiteral("schedules.json ilegível (%1): guardado como %2").arg(why, fileName(backup));
        if (!older->isEmpty())
            text += QStringLiteral("; o backup anterior ficou como %1").arg(fileName(*older));
        VuskLog::log(QStringLiteral("erro"), text);
    } else {
        m_fileUnsafe = true;
        m_unsafeReason = QStringLiteral("schedules.json danificado não pôde ser posto de lado");
        VuskLog::log(QStringLiteral("erro"),
                     QStringLiteral("schedules.json ilegível (%1) e não pôde ser posto de lado "
                                    "(%2): as tarefas não serão gravadas")
                         .arg(why, QString::fromUtf8(std::strerror(errno))));
    }
}

bool ScheduleStore::persist()
{
    if (m_fileUnsafe) {
        m_lastError = m_unsafeReason;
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
