#pragma once

#include "AppWorkspace.h"
#include "DesktopEntries.h"
#include "X11Windows.h"

#include <QHash>

// Applications on an X11 desktop: windows from the window manager's EWMH properties, grouped
// by process, named by the freedesktop .desktop entry they match (whose id is the bundle id). Each
// question costs one round trip to the X server and look-ups in the entry index.
class LinuxAppWorkspace : public AppWorkspace
{
public:
    QList<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    QString limitation() override;
    void activate(const RunningApplication& application) override;
    std::optional<InstalledApplication> installedWithId(const QString& id) override;
    std::optional<InstalledApplication> installedWithName(const QString& name) override;
    QCoro::Task<> open(InstalledApplication application) override;

private:
    static QString groupKey(const X11Windows::Window& w);
    RunningApplication describe(const X11Windows::Window& w);
    QList<RunningApplication> group();

    X11Windows m_windows;
    DesktopEntries m_entries;
};
