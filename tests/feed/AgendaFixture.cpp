#include "AgendaFixture.h"

#include "AgendaModel.h"
#include "ScheduleStore.h"
#include "ScheduledTask.h"
#include "Telemetry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

#include <sys/stat.h>

namespace {

void registerFixture()
{
    qmlRegisterSingletonType<AgendaFixture>("Vusk.AgendaTest", 1, 0, "AgendaFixture",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new AgendaFixture; });
}
Q_CONSTRUCTOR_FUNCTION(registerFixture)

// Every write replaces the file by a new one: its inode tells a write from none.
quint64 inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? quint64(st.st_ino)
                                                                                          : 0;
}

} // namespace

AgendaFixture::AgendaFixture()
{
    ScheduleStore::shared().onChange = [this] { noteChange(); };
}

void AgendaFixture::noteChange()
{
    const quint64 inode = inodeOf(ScheduleStore::shared().filePath());
    if (inode != 0 && inode != m_lastInode) {
        m_lastInode = inode;
        ++m_writes;
        Q_EMIT writesChanged();
    }
}

void AgendaFixture::reset()
{
    ScheduleStore& store = ScheduleStore::shared();
    QFileInfo where(store.filePath());
    if (where.isDir())
        QDir(store.filePath()).removeRecursively();
    const QList<ScheduledTask> all = store.tasks();
    for (const ScheduledTask& t : all)
        store.remove(t.id);
    Telemetry::shared().resetForTesting();
    m_writes = 0;
    Q_EMIT writesChanged();
}

bool AgendaFixture::addTask(const QVariantMap& task)
{
    QJsonObject o = QJsonObject::fromVariantMap(task);
    if (!o.contains(QStringLiteral("createdAt")))
        o.insert(QStringLiteral("createdAt"), QStringLiteral("2026-03-01T08:00:00Z"));
    if (!o.contains(QStringLiteral("enabled")))
        o.insert(QStringLiteral("enabled"), true);
    if (!o.contains(QStringLiteral("prompt")))
        o.insert(QStringLiteral("prompt"), QStringLiteral("faça algo"));
    const auto parsed = ScheduledTask::fromJson(o);
    return parsed && ScheduleStore::shared().add(*parsed);
}

QVariantMap AgendaFixture::storedTask(const QString& id) const
{
    QFile file(ScheduleStore::shared().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return v.toObject().toVariantMap();
    return {};
}

void AgendaFixture::breakFile()
{
    const QString path = ScheduleStore::shared().filePath();
    QFile::remove(path);
    QDir().mkpath(path);
}

void AgendaFixture::recordCall(const QString& method, bool ok)
{
    Telemetry::shared().record(method, ok, 1, QStringLiteral("teste"));
}

void AgendaFixture::pinClock(QObject* agendaModel, const QString& isoNow)
{
    auto* model = qobject_cast<AgendaModel*>(agendaModel);
    const QDateTime now = QDateTime::fromString(isoNow, Qt::ISODate);
    if (model && now.isValid())
        model->setClock([now] { return now; }, QTimeZone::utc());
}
