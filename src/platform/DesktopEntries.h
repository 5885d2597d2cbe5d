#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
// each of XDG_DATA_DIRS); an id found earlier hides the same id later. Files are parsed again only
// when they change.
class DesktopEntries
{
public:
    QList<DesktopEntry> all();

    static std::optional<DesktopEntry> parse(const QString& location, const QString& id);

    // The Exec line as an argument list (quoting and escapes undone, field codes expanded or
    // removed); nothing when the line is empty or malformed, with the reason in `error`.
    static std::optional<QStringList> arguments(const DesktopEntry& entry, QString* error = nullptr);

private:
    struct Cached
    {
        QDateTime modified;
        std::optional<DesktopEntry> entry;
    };
    QHash<QString, Cached> m_cache; // by location
};
