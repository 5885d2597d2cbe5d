#include "DockReader.h"

#include "DesktopEntries.h"
#include "RegularFile.h"
#include "SkinWorkspace.h"
#include "VuskLog.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <mutex>

namespace {

DockLauncher* g_launcher = nullptr;

// Settings files are written by other programs: bounded, regular files only.
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;
constexpr int kSettingsToolMs = 2000;
constexpr qint64 kMaxSettingsOutput = 1024 * 1024;

const QLatin1String kDesktopSuffix(".desktop");

class ProcessLauncher : public DockLauncher
{
public:
    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               QString* error) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    }
};

void logOnce(const QString& location, const QString& why)
{
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        std::lock_guard lock(mutex);
        const QString key = location + QChar(0) + why;
        if (logged.contains(key))
            return;
        if (logged.size() < 10000)
            logged.insert(key);
    }
    VuskLog::log(QStringLiteral("apps"), QStringLiteral("Dock: não consegui abrir %1: %2").arg(location, why));
}

std::optional<QByteArray> readConfig(const QString& path)
{
    RegularFile::ReadResult read = RegularFile::read(path, kMaxConfigBytes);
    if (!read.data && !read.missing)
        RegularFile::logSkipped(path, read.error);
    return std::move(read.data);
}

// The first of the configuration folders (the user's, then the system's) that holds `name`.
std::optional<QByteArray> readFirstConfig(const QString& name)
{
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (std::optional<QByteArray> data = readConfig(dir + u'/' + name))
            return data;
    }
    return std::nullopt;
}

DockApp recordOf(const DesktopEntry& entry)
{
    DockApp app;
    app.id = entry.id;
    app.location = entry.location;
    app.icon = entry.icon;
    app.name = !entry.name.isEmpty() ? entry.name : !entry.untranslatedName.isEmpty() ? entry.untranslatedName : entry.id;
    return app;
}

// The default application of the first of these types that has one.
std::optional<DockApp> defaultFor(std::initializer_list<const char*> mimeTypes)
{
    XdgSkinWorkspace xdg;
    for (const char* type : mimeTypes) {
        if (const std::optional<QString> location = xdg.applicationForMimeType(QLatin1String(type))) {
            if (std::optional<DockApp> app = DockReader::appAt(*location))
                return app;
        }
    }
    return std::nullopt;
}

// Known entries of each desktop's own programs, the current desktop's first.
struct KnownIds
{
    DockReader::Desktop desktop;
    QStringList settings;
    QStringList terminals;
};

const QList<KnownIds>& knownIds()
{
    using D = DockReader::Desktop;
    static const QList<KnownIds> table = {
        {D::Gnome,
         {QStringLiteral("org.gnome.Settings"), QStringLiteral("gnome-control-center")},
         {QStringLiteral("org.gnome.Console"), QStringLiteral("org.gnome.Terminal")}},
        {D::Kde,
         {QStringLiteral("systemsettings"), QStringLiteral("kdesystemsettings")},
         {QStringLiteral("org.kde.konsole")}},
        {D::Xfce, {QStringLiteral("xfce-settings-manager")}, {QStringLiteral("xfce4-terminal")}},
        {D::Cinnamon, {QStringLiteral("cinnamon-settings")}, {QStringLiteral("org.gnome.Terminal")}},
        {D::Other,
         {QStringLiteral("mate-control-center"), QStringLiteral("lxqt-config")},
         {QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"), QStringLiteral("qterminal"),
          QStringLiteral("terminator"), QStringLiteral("com.gexperts.Tilix"), QStringLiteral("kitty"),
          QStringLiteral("Alacritty"), QStringLiteral("foot"), QStringLiteral("debian-xterm")}},
    };
    return table;
}

std::optional<DockApp> firstKnown(DockReader::Desktop desktop, QStringList KnownIds::*list)
{
    QStringList ids;
    for (const KnownIds& known : knownIds()) {
        if (known.desktop == desktop)
            ids = known.*list + ids;
        else
            ids += known.*list;
    }
    ids.removeDuplicates();
    for (const QString& id : std::as_const(ids)) {
        if (std::optional<DockApp> app = DockReader::appWithId(id + kDesktopSuffix))
            return app;
    }
    return std::nullopt;
}

void appendIf(QList<DockApp>& apps, std::optional<DockApp> app)
{
    if (app)
        apps.append(std::move(*app));
}

QList<DockApp> gsettingsFavourites(const DockReader::Sources& sources, const QString& schema)
{
    QList<DockApp> apps;
    if (!sources.settings)
        return apps;
    const std::optional<QString> text = sources.settings(schema, QStringLiteral("favorite-apps"));
    const std::optional<QStringList> ids = text ? DockReader::parseStringArray(*text) : std::nullopt;
    if (!ids)
        return apps;
    for (const QString& id : *ids)
        appendIf(apps, DockReader::appWithId(id));
    return apps;
}

std::optional<DockApp> browser()
{
    return defaultFor({"x-scheme-handler/https", "x-scheme-handler/http"});
}

std::optional<DockApp> mailer()
{
    return defaultFor({"x-scheme-handler/mailto"});
}

// Plasma's "preferred://" launchers: the user's default application of a kind.
std::optional<DockApp> preferred(const QString& what)
{
    if (what == QLatin1String("filemanager"))
        return DockReader::fileManager();
    if (what == QLatin1String("browser"))
        return browser();
    if (what == QLatin1String("mailer"))
        return mailer();
    return std::nullopt;
}

QList<DockApp> plasmaFavourites()
{
    QList<DockApp> apps;
    const std::optional<QByteArray> data = readFirstConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"));
    if (!data)
        return apps;
    for (const QString& launcher : DockReader::plasmaLaunchers(*data)) {
        const QUrl url(launcher);
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("applications"))
            appendIf(apps, DockReader::appWithId(url.path()));
        else if (scheme == QLatin1String("file") && url.isValid())
            appendIf(apps, DockReader::appAt(url.toLocalFile()));
        else if (scheme == QLatin1String("preferred"))
            appendIf(apps, preferred(url.host()));
        else if (scheme.isEmpty() && launcher.endsWith(kDesktopSuffix))
            appendIf(apps, DockReader::appWithId(launcher));
    }
    return apps;
}

// A launcher item names a file of the launcher's own folder, an absolute file, or else an
// installed entry.
std::optional<DockApp> xfceItem(const QString& plugin, const QString& item)
{
    if (item.isEmpty())
        return std::nullopt;
    if (QFileInfo(item).isAbsolute())
        return DockReader::appAt(item);
    if (item.contains(u'/') || item.startsWith(u'.'))
        return std::nullopt;
    const QString folder = QStringLiteral("xfce4/panel/launcher-") + plugin.section(u'-', 1);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QString path = dir + u'/' + folder + u'/' + item;
        if (QFileInfo::exists(path))
            return DockReader::appAt(path);
    }
    return DockReader::appWithId(item);
}

QList<DockApp> xfceFavourites()
{
    QList<DockApp> apps;
    const std::optional<QByteArray> data =
        readFirstConfig(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"));
    const std::optional<QList<DockReader::XfceLauncher>> launchers =
        data ? DockReader::xfceLaunchers(*data) : std::nullopt;
    if (!launchers)
        return apps;
    for (const DockReader::XfceLauncher& launcher : *launchers) {
        for (const QString& item : launcher.items)
            appendIf(apps, xfceItem(launcher.plugin, item));
    }
    return apps;
}

// KConfig values: "\s" "\t" "\n" "\r" "\\" escapes; in a list, "\," is a comma inside an element.
QStringList kconfigList(QStringView value)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u',') {
            if (!current.isEmpty())
                out << current;
            current.clear();
            continue;
        }
        if (c != u'\\' || i + 1 >= value.size()) {
            current += c;
            continue;
        }
        const QChar e = value.at(++i);
        switch (e.unicode()) {
        case 's':
            current += u' ';
            break;
        case 't':
            current += u'\t';
            break;
        case 'n':
            current += u'\n';
            break;
        case 'r':
            current += u'\r';
            break;
        case '\\':
        case ',':
        case ';':
            current += e;
            break;
        default:
            current += c;
            current += e;
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

} // namespace

DockLauncher& DockLauncher::shared()
{
    static ProcessLauncher process;
    return g_launcher ? *g_launcher : process;
}

void DockLauncher::setShared(DockLauncher* launcher)
{
    g_launcher = launcher;
}

namespace DockReader {

Desktop desktopNamed(QStringView currentDesktop)
{
    for (const QStringView name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed().toString().toLower();
        if (n == QLatin1String("gnome") || n.startsWith(QLatin1String("gnome-")))
            return Desktop::Gnome;
        if (n == QLatin1String("x-cinnamon") || n == QLatin1String("cinnamon"))
            return Desktop::Cinnamon;
        if (n == QLatin1String("kde"))
            return Desktop::Kde;
        if (n == QLatin1String("xfce"))
            return Desktop::Xfce;
    }
    return Desktop::Other;
}

std::optional<QString> readGSettings(const QString& schema, const QString& key)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("get"), schema, key});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(kSettingsToolMs)) {
        process.kill();
        process.waitForFinished(kSettingsToolMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray out = process.readAllStandardOutput();
    if (out.size() > kMaxSettingsOutput)
        return std::nullopt;
    return QString::fromUtf8(out).trimmed();
}

Sources environmentSources()
{
    return Sources{desktopNamed(qEnvironmentVariable("XDG_CURRENT_DESKTOP")), &readGSettings};
}

std::optional<QStringList> parseStringArray(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    auto hex = [&](int digits) -> std::optional<char32_t> {
        if (i + digits > n)
            return std::nullopt;
        uint value = 0;
        for (int d = 0; d < digits; ++d) {
            const char16_t c = text.at(i + d).unicode();
            const int v = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
            if (v < 0)
                return std::nullopt;
            value = value * 16 + uint(v);
        }
        i += digits;
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        return char32_t(value);
    };

    skipSpace();
    if (text.mid(i).startsWith(u"@as")) {
        i += 3;
        skipSpace();
    }
    if (i >= n || text.at(i) != u'[')
        return std::nullopt;
    ++i;
    skipSpace();
    QStringList out;
    if (i < n && text.at(i) == u']') {
        ++i;
    } else {
        for (;;) {
            skipSpace();
            if (i >= n)
                return std::nullopt;
            const QChar quote = text.at(i);
            if (quote != u'\'' && quote != u'"')
                return std::nullopt;
            ++i;
            QString value;
            for (;;) {
                if (i >= n)
                    return std::nullopt;
                const QChar c = text.at(i++);
                if (c == quote)
                    break;
                if (c != u'\\') {
                    value += c;
                    continue;
                }
                if (i >= n)
                    return std::nullopt;
                const QChar e = text.at(i++);
                std::optional<char32_t> code;
                switch (e.unicode()) {
                case 'u':
                    code = hex(4);
                    break;
                case 'U':
                    code = hex(8);
                    break;
                case 'a':
                    code = U'\a';
                    break;
                case 'b':
                    code = U'\b';
                    break;
                case 'f':
                    code = U'\f';
                    break;
                case 'n':
                    code = U'\n';
                    break;
                case 'r':
                    code = U'\r';
                    break;
                case 't':
                    code = U'\t';
                    break;
                case 'v':
                    code = U'\v';
                    break;
                default:
                    code = char32_t(e.unicode());
                }
                if (!code)
                    return std::nullopt;
                value += QString::fromUcs4(&*code, 1);
            }
            out << value;
            skipSpace();
            if (i >= n)
                return std::nullopt;
            if (text.at(i) == u',') {
                ++i;
                continue;
            }
            if (text.at(i) != u']')
                return std::nullopt;
            ++i;
            break;
        }
    }
    skipSpace();
    if (i != n)
        return std::nullopt;
    return out;
}

QStringList plasmaLaunchers(const QByteArray& appletsrc)
{
    struct Applet
    {
        QString plugin;
        QStringList launchers;
    };
    static const QRegularExpression groupPart(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression keyFlags(QStringLiteral("\\[\\$[a-z]+\\]$"));
    QStringList order;
    QHash<QString, Applet> applets;
    QStringList group;
    for (const QByteArray& raw : appletsrc.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group.clear();
            for (auto it = groupPart.globalMatch(line); it.hasNext();)
                group << it.next().captured(1);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || group.size() < 4 || group.at(0) != QLatin1String("Containments") ||
            group.at(2) != QLatin1String("Applets"))
            continue;
        QString key = line.left(eq).trimmed();
        key.remove(keyFlags);
        const QString applet = group.mid(0, 4).join(u'/');
        const bool own = group.size() == 4 && key == QLatin1String("plugin");
        const bool general = group.size() == 6 && group.at(4) == QLatin1String("Configuration") &&
                             group.at(5) == QLatin1String("General") && key == QLatin1String("launchers");
        if (!own && !general)
            continue;
        if (!applets.contains(applet))
            order << applet;
        Applet& a = applets[applet];
        const QStringView value = QStringView(line).mid(eq + 1).trimmed();
        if (own)
            a.plugin = value.toString();
        else
            a.launchers = kconfigList(value);
    }
    QStringList launchers;
    for (const QString& applet : std::as_const(order)) {
        const Applet& a = applets[applet];
        if (a.plugin == QLatin1String("org.kde.plasma.taskmanager") ||
            a.plugin == QLatin1String("org.kde.plasma.icontasks"))
            launchers += a.launchers;
    }
    return launchers;
}

std::optional<QList<XfceLauncher>> xfceLaunchers(const QByteArray& panelXml)
{
    QXmlStreamReader reader(panelXml);
    QStringList path; // property names from the channel down
    QStringList panelOrder, panelsSeen, pluginsSeen;
    QHash<QString, QStringList> pluginIds, items;
    QHash<QString, QString> pluginKind;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("property")) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString value = attributes.value(QLatin1String("value")).toString();
        if (reader.name() == QLatin1String("property")) {
            path << attributes.value(QLatin1String("name")).toString();
            if (path.size() == 2 && path.at(0) == QLatin1String("plugins")) {
                pluginKind.insert(path.at(1), value);
                pluginsSeen << path.at(1);
            } else if (path.size() == 2 && path.at(0) == QLatin1String("panels")) {
                panelsSeen << path.at(1);
            }
        } else if (reader.name() == QLatin1String("value")) {
            if (path.size() == 1 && path.at(0) == QLatin1String("panels"))
                panelOrder << QStringLiteral("panel-") + value;
            else if (path.size() == 3 && path.at(0) == QLatin1String("panels") &&
                     path.at(2) == QLatin1String("plugin-ids"))
                pluginIds[path.at(1)] << QStringLiteral("plugin-") + value;
            else if (path.size() == 3 && path.at(0) == QLatin1String("plugins") &&
                     path.at(2) == QLatin1String("items"))
                items[path.at(1)] << value;
        }
    }
    if (reader.hasError())
        return std::nullopt;

    // The panels in their own order, then the plugins of each in panel order; without that
    // layout, the plugins as the file lists them.
    QStringList panels = panelOrder;
    for (const QString& panel : std::as_const(panelsSeen)) {
        if (!panels.contains(panel))
            panels << panel;
    }
    QStringList plugins;
    for (const QString& panel : std::as_const(panels))
        plugins += pluginIds.value(panel);
    if (pluginIds.isEmpty())
        plugins = pluginsSeen;
    QList<XfceLauncher> launchers;
    for (const QString& plugin : std::as_const(plugins)) {
        if (pluginKind.value(plugin) == QLatin1String("launcher"))
            launchers.append({plugin, items.value(plugin)});
    }
    return launchers;
}

std::optional<DockApp> appAt(const QString& location)
{
    const QFileInfo info(location);
    if (!info.isAbsolute() || !location.endsWith(kDesktopSuffix) || info.fileName() == kDesktopSuffix)
        return std::nullopt;
    const QString id = info.fileName().chopped(kDesktopSuffix.size());
    if (const std::optional<DesktopEntry> entry = DesktopEntries::parse(location, id))
        return recordOf(*entry);
    return std::nullopt;
}

std::optional<DockApp> appWithId(const QString& desktopFileId)
{
    QString id = desktopFileId.trimmed();
    // Cinnamon marks some entries by their origin after the file name ("x.desktop:flatpak").
    const qsizetype colon = id.lastIndexOf(u':');
    if (colon > 0 && id.left(colon).endsWith(kDesktopSuffix))
        id.truncate(colon);
    if (!id.endsWith(kDesktopSuffix) || id.size() == kDesktopSuffix.size() || id.contains(u'/') ||
        id.startsWith(u'.'))
        return std::nullopt;
    XdgSkinWorkspace xdg;
    if (const std::optional<QString> location = xdg.applicationForId(id)) {
        if (const std::optional<DesktopEntry> entry = DesktopEntries::parse(*location, id.chopped(kDesktopSuffix.size())))
            return recordOf(*entry);
    }
    return std::nullopt;
}

std::optional<DockApp> fileManager()
{
    return defaultFor({"inode/directory"});
}

QList<DockApp> fallback(Desktop desktop)
{
    QList<DockApp> apps;
    appendIf(apps, browser());
    appendIf(apps, mailer());
    appendIf(apps, defaultFor({"text/plain"}));
    appendIf(apps, defaultFor({"audio/mpeg", "audio/x-vorbis+ogg", "audio/flac"}));
    appendIf(apps, firstKnown(desktop, &KnownIds::settings));
    appendIf(apps, firstKnown(desktop, &KnownIds::terminals));
    return apps;
}

QList<DockApp> load(const Sources& sources)
{
    QList<DockApp> apps;
    appendIf(apps, fileManager());
    switch (sources.desktop) {
    case Desktop::Gnome:
        apps += gsettingsFavourites(sources, QStringLiteral("org.gnome.shell"));
        break;
    case Desktop::Cinnamon:
        apps += gsettingsFavourites(sources, QStringLiteral("org.cinnamon"));
        break;
    case Desktop::Kde:
        apps += plasmaFavourites();
        break;
    case Desktop::Xfce:
        apps += xfceFavourites();
        break;
    case Desktop::Other:
        break;
    }
    // The file manager alone (or nothing) means the desktop named no favourite that exists.
    if (apps.size() <= 1)
        apps += fallback(sources.desktop);
    return apps;
}

bool launch(const DockApp& app, DockLauncher& launcher)
{
    auto fail = [&](const QString& why) {
        logOnce(app.location, why);
        return false;
    };
    const std::optional<DesktopEntry> entry = DesktopEntries::parse(app.location, app.id);
    if (!entry)
        return fail(QStringLiteral("o arquivo não descreve mais um app"));
    QString why;
    const std::optional<QStringList> args = DesktopEntries::arguments(*entry, &why);
    if (!args)
        return fail(why);
    QString program = args->first();
    if (!program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return fail(QStringLiteral("programa %1 não encontrado").arg(args->first()));
    if (!launcher.start(program, args->mid(1), entry->workingDirectory, &why))
        return fail(why);
    return true;
}

} // namespace DockReader
