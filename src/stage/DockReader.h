#pragma once

#include "DesktopSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One application of the stage's Dock: an installed desktop entry.
struct DockApp
{
    QString name;     // shown as the tooltip
    QString id;       // desktop-file id without ".desktop"
    QString location; // the .desktop file
    QString icon;     // its Icon= value: a theme icon name or an absolute file
};

// Starts a program with its arguments, never through a shell. Replaceable, so that a test can
// record what a click would start.
class DockLauncher
{
public:
    virtual ~DockLauncher() = default;
    // False, with the reason in `error`, when the program could not be started.
    virtual bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* error) = 0;

    // The process-wide launcher: a detached process unless replaced.
    static DockLauncher& shared();
    static void setShared(DockLauncher* launcher);
};

// The applications the desktop keeps as favourites, resolved to desktop entries, with the file
// manager first and a list of default applications when the desktop names none.
namespace DockReader {

using DesktopSettings::Desktop;

struct Sources
{
    Desktop desktop = Desktop::Other;
    DesktopSettings::SettingsReader settings;
};
// XDG_CURRENT_DESKTOP and the `gsettings` tool.
Sources environmentSources();

// The launcher URLs of the task managers in a Plasma applets file, in file order
// ("applications:firefox.desktop", "file:///...", "preferred://browser").
QStringList plasmaLaunchers(const QByteArray& appletsrc);

// The launcher plugins of an xfce4-panel.xml channel file in panel order, each with its items.
struct XfceLauncher
{
    QString plugin; // "plugin-7"
    QStringList items;
};
std::optional<QList<XfceLauncher>> xfceLaunchers(const QByteArray& panelXml);

// The Dock's list for the desktop the sources describe; never fails (possibly empty).
QList<DockApp> load(const Sources& sources);
inline QList<DockApp> load() { return load(environmentSources()); }

// The record of an installed entry, by desktop-file id ("firefox.desktop") or by its file;
// nothing when it no longer exists or does not describe an application.
std::optional<DockApp> appWithId(const QString& desktopFileId);
std::optional<DockApp> appAt(const QString& location);

// The default handler of folders.
std::optional<DockApp> fileManager();
// Browser, mail, text editor, music player, settings and terminal, those that exist.
QList<DockApp> fallback(Desktop desktop);

// Starts the application of the entry with the arguments of its Exec line. A failure is logged
// once per entry and reason, and otherwise silent.
bool launch(const DockApp& app, DockLauncher& launcher = DockLauncher::shared());

} // namespace DockReader
