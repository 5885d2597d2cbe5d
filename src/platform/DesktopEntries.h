#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One installed application, read from a freedesktop .desktop file.
struct DesktopEntry
{
    QString id;       // desktop-file id without ".desktop" (plays the bundle identifier)
    QString location; // the .desktop file
    QString name;     // Name, in the user's language where the file has it
    QString untranslatedName;
    QString exec;
    QString icon;
    QString workingDirectory;
    QString startupWMClass;
    bool noDisplay = false;
};

// The installed applications under the XDG data folders ("applications" in XDG_DATA_HOME, then in
// each of XDG_DATA_DIRS); an id found earlier hides the same id later. The folders are read once and
// again only after inotify reports a change in one of them (or the creation of a missing one), so
// asking costs no file-system walk while nothing changed.
class DesktopEntries
{
public:
    DesktopEntries();
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    QList<DesktopEntry> all();

    // The entry a window with this WM_CLASS belongs to: its StartupWMClass, else an id (or the id's
    // last dotted part) equal to the class or instance, else a program name equal to the instance.
    std::optional<DesktopEntry> forWindow(const QString& className, const QString& instance);

    static constexpr qint64 kMaxEntryBytes = 1024 * 1024;

    static std::optional<DesktopEntry> parse(const QString& location, const QString& id);

    // The Exec line as an argument list (quoting and escapes undone, field codes expanded or
    // removed); nothing when the line is empty or malformed, with the reason in `error`.
    static std::optional<QStringList> arguments(const DesktopEntry& entry, QString* error = nullptr);

    // The same with its first element, the program, found on PATH when the line names it without
    // a folder; nothing, with the reason in `error`, when the program is not found either.
    static std::optional<QStringList> command(const DesktopEntry& entry, QString* error = nullptr);

    // Starts `program` with `arguments` as a detached process (never through a shell), its input
    // from the null device, in `workingDirectory` when one is given. False, with the reason in
    // `error`, when it could not be started.
    static bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                              QString* error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
