#include "LinuxAppWorkspace.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <unistd.h>

namespace {

bool sameText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The program a process runs, from /proc (readable for the user's own processes).
QString executableOf(qint32 pid)
{
    char target[4096];
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/exe");
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target)
        return QString();
    QString path = QFile::decodeName(QByteArray(target, n));
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

QString LinuxAppWorkspace::groupKey(const X11Windows::Window& w)
{
    if (w.pid)
        return QStringLiteral("pid:%1").arg(*w.pid);
    if (!w.className.isEmpty() || !w.instance.isEmpty())
        return QStringLiteral("class:%1\n%2").arg(w.instance, w.className);
    return QStringLiteral("window:%1").arg(w.id);
}

RunningApplication LinuxAppWorkspace::describe(const X11Windows::Window& w)
{
    RunningApplication app;
    if (const std::optional<DesktopEntry> e = m_entries.forWindow(w.className, w.instance)) {
        app.bundleId = e->id;
        app.name = e->name;
    } else {
        app.name = w.className;
    }
    app.pid = w.pid.value_or(-1);
    app.regular = w.regular;
    app.windows = {w.id};
    app.windowClass = w.className;
    app.windowInstance = w.instance;
    return app;
}

QList<RunningApplication> LinuxAppWorkspace::group()
{
    QList<RunningApplication> apps;
    QHash<QString, qsizetype> index;
    for (const X11Windows::Window& w : m_windows.clientWindows()) {
        const QString key = groupKey(w);
        const auto found = index.constFind(key);
        if (found == index.constEnd()) {
            index.insert(key, apps.size());
            apps << describe(w);
            continue;
        }
        RunningApplication& app = apps[*found];
        app.windows << w.id;
        app.regular = app.regular || w.regular;
        if (app.bundleId.isEmpty()) {
            const RunningApplication other = describe(w);
            if (!other.bundleId.isEmpty()) {
                app.bundleId = other.bundleId;
                app.name = other.name;
            }
        }
    }
    return apps;
}

QList<RunningApplication> LinuxAppWorkspace::runningApplications()
{
    if (!m_windows.refresh())
        return {};
    return group();
}

std::optional<RunningApplication> LinuxAppWorkspace::frontmostApplication()
{
    if (!m_windows.refresh())
        return std::nullopt;
    const std::optional<X11Windows::Window> active = m_windows.activeWindow();
    if (!active)
        return std::nullopt;
    std::optional<RunningApplication> found;
    for (const RunningApplication& app : group()) {
        if (app.windows.contains(active->id)) {
            found = app;
            break;
        }
    }
    if (!found)
        found = describe(*active);
    // The policy judges the window in front by what it says itself, not only by the entry.
    found->windowClass = active->className;
    found->windowInstance = active->instance;
    // The server's word on who made the window first: _NET_WM_PID is whatever the window says (and
    // a number of another pid namespace in a sandbox).
    if (const std::optional<qint32> pid = active->clientPid ? active->clientPid : active->pid)
        found->executable = executableOf(*pid);
    return found;
}

QString LinuxAppWorkspace::limitation()
{
    if (!m_windows.connected())
        return QString::fromUtf8("sem tela X11 (DISPLAY): não há como ver os apps abertos");
    if (!m_windows.hasWindowManager())
        return QString::fromUtf8("sem gerenciador de janelas: os apps vêm das janelas visíveis e do foco do "
                                 "teclado, e podem faltar alguns");
    return QString();
}

void LinuxAppWorkspace::activate(const RunningApplication& application)
{
    // All its windows, in their stacking order, so the one that was on top ends on top.
    QList<quint64> order;
    for (quint32 id : m_windows.stackingOrder()) {
        if (application.windows.contains(id))
            order << id;
    }
    for (quint64 id : application.windows) {
        if (!order.contains(id))
            order.prepend(id);
    }
    for (quint64 id : order)
        m_windows.activate(quint32(id));
}

std::optional<InstalledApplication> LinuxAppWorkspace::installedWithId(const QString& id)
{
    const QList<DesktopEntry> entries = m_entries.all();
    for (const DesktopEntry& e : entries) {
        if (e.id == id)
            return InstalledApplication{e.id, e.location};
    }
    return std::nullopt;
}

std::optional<InstalledApplication> LinuxAppWorkspace::installedWithName(const QString& name)
{
    const QList<DesktopEntry> entries = m_entries.all();
    for (const DesktopEntry& e : entries) {
        if (sameText(e.name, name) || sameText(e.untranslatedName, name))
            return InstalledApplication{e.id, e.location};
    }
    for (const DesktopEntry& e : entries) {
        if (sameText(e.id, name))
            return InstalledApplication{e.id, e.location};
    }
    return std::nullopt;
}

QCoro::Task<> LinuxAppWorkspace::open(InstalledApplication application)
{
    const std::optional<DesktopEntry> entry = DesktopEntries::parse(application.location, application.id);
    if (!entry)
        throw std::runtime_error(
            QStringLiteral("o arquivo %1 não descreve mais um app").arg(application.location).toStdString());
    QString why;
    const std::optional<QStringList> command = DesktopEntries::command(*entry, &why);
    if (!command ||
        !DesktopEntries::startDetached(command->first(), command->mid(1), entry->workingDirectory, &why))
        throw std::runtime_error(QStringLiteral("não consegui abrir %1: %2").arg(entry->id, why).toStdString());
    co_return;
}
