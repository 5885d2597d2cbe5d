#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Reading the settings of the user's desktop environment: which desktop it is, GSettings through
// the `gsettings` tool, Plasma's KConfig files and xfconf's channel files. What the desktop picture
// and the Dock need from GNOME, Cinnamon, KDE Plasma and XFCE.
namespace DesktopSettings {

enum class Desktop { Other, Gnome, Cinnamon, Kde, Xfce };

// The desktop named by an XDG_CURRENT_DESKTOP value (a colon-separated list, case ignored): the
// first known name wins ("ubuntu:GNOME" is GNOME). GNOME is "GNOME" or any "GNOME-..." variant
// (Classic, Flashback); Cinnamon "X-Cinnamon" or "Cinnamon"; Plasma "KDE"; XFCE "XFCE".
Desktop desktopNamed(QStringView xdgCurrentDesktop);

// --- GVariant text, as `gsettings get` prints it ---

// A string: '...' or "..." with backslash escapes (\uXXXX, \UXXXXXXXX, \a \b \f \n \r \t \v;
// any other escaped character stands for itself, as GLib reads it). Anything else (another type,
// trailing text, a dangling backslash, an escape of NUL or a surrogate) gives nothing.
std::optional<QString> parseString(QStringView text);

// An array of strings: "['a.desktop', \"b's.desktop\"]", "@as []". Nothing when the text is not
// an array of strings (any element that is not a string included).
std::optional<QStringList> parseStringArray(QStringView text);

// --- GSettings ---

struct GSettingsTool
{
    QString program = QStringLiteral("gsettings"); // found on PATH unless it holds a slash
    int timeoutMs = 3000;
};

// Output of the tool beyond this is not read: the process is stopped and nothing is answered.
constexpr qint64 kMaxToolOutput = 1024 * 1024;

// The text form of one key through `gsettings get` (an argument list, no shell), trimmed; nothing
// when the program, the schema or the key is missing, the tool fails or outlasts the timeout, or
// its output passes the bound. A separate process: a missing schema is an exit status there,
// where the GSettings library would abort this process. Blocks: call it off the GUI thread.
std::optional<QString> gsettingsGet(const QString& schema, const QString& key, const GSettingsTool& tool = {});

// A key's text form by schema and key; `gsettingsGet` unless a test replaces it.
using SettingsReader = std::function<std::optional<QString>(const QString& schema, const QString& key)>;

// --- Configuration files ---

// Settings files are written by other programs: bounded, regular files only.
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;

// Where configuration files are looked for, in order: `configHome` alone when given, else the
// user's folder (XDG_CONFIG_HOME, ~/.config) and then the system's (XDG_CONFIG_DIRS).
QStringList configFolders(const QString& configHome = QString());

// The first of the configuration folders whose `relativePath` reads as a regular file of at most
// kMaxConfigBytes. A file that is there but cannot be read is logged once and passed over.
std::optional<QByteArray> readConfig(const QString& relativePath, const QString& configHome = QString());

// --- KConfig (Plasma) ---

// Calls `visit` for every key of an INI-style KConfig file, in file order, with the path of its
// group ("[Containments][7][Wallpaper]" is {"Containments", "7", "Wallpaper"}) and its value as
// written. The markers of immutable and expanded entries ("[$i]", "[$e]") are taken off keys and
// group paths. Lines that are neither a group nor a key are passed over.
void readKConfig(QStringView text,
                 const std::function<void(const QStringList& group, QStringView key, QStringView rawValue)>& visit);

// A value with KConfig's escapes undone: \s \t \n \r \\ and \xHH; anything else as written.
QString kconfigValue(QStringView rawValue);

// A list value: split at the commas that are not escaped ("\,"), each element's escapes undone
// (also "\;"), empty elements left out.
QStringList kconfigList(QStringView rawValue);

// --- xfconf (XFCE) ---

// Walks an xfconf channel file: `visit(path, value, element)` for each property, `path` being
// the property names from the channel down to it, and for each <value> of an array property
// (`element` true, `path` the array's). False when the file is not well-formed XML; `visit`
// may have been called for what came before the fault.
bool walkXfconf(const QByteArray& xml,
                const std::function<void(const QStringList& path, const QString& value, bool element)>& visit);

} // namespace DesktopSettings
