#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// One running application as the desktop shows it.
struct RunningApplication
{
    QString bundleId;       // "" when unknown
    QString name;           // "" when unknown
    qint32 pid = -1;        // -1 when unknown
    bool regular = true;    // has a window the user switches to
    QList<quint64> windows; // the platform's handles of its windows
    // What the window it was found by says of itself (WM_CLASS), whatever entry it was matched to.
    QString windowClass;
    QString windowInstance;
    QString executable; // the program its process runs; read for the frontmost application only
};

// An installed application that can be launched.
struct InstalledApplication
{
    QString id;
    QString location;
};

// Running and installed applications: what the application capability needs of the desktop.
class AppWorkspace
{
public:
    virtual ~AppWorkspace() = default;

    virtual QList<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Why the two answers above may be incomplete (a user-facing text), or "" when they are not.
    virtual QString limitation() = 0;
    // Brings every window of the application forward; a refusal is not reported.
    virtual void activate(const RunningApplication& application) = 0;
    virtual std::optional<InstalledApplication> installedWithId(const QString& id) = 0;
    virtual std::optional<InstalledApplication> installedWithName(const QString& name) = 0;
    // Starts the application; throws std::runtime_error with the reason when it cannot.
    virtual QCoro::Task<> open(InstalledApplication application) = 0;
};
