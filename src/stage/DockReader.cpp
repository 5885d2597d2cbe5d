/*
 * Turns the favourites of the user's desktop into Dock applications and starts them. load() puts
 * the default file manager first, then follows the desktop to a GSettings key, Plasma's applet
 * file or XFCE's panel file, and adds default and known applications when that yields too little.
 * These routes meet in appAt() and appWithId(), which parse the desktop entry, so a favourite
 * whose entry is gone simply drops out. launch() parses the entry again and hands its command to a
 * DockLauncher, which setShared() can replace for the whole process.
 */
#include "DockReader.h"

#include "DesktopEntries.h"
#include "SkinWorkspace.h"
#include "VuskLog.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace {

// Not owned: nothing here deletes it, so whoever sets it keeps it alive until it is replaced or
// set back to null.
DockLauncher* g_launcher = nullptr;

const QLatin1String kDesktopSuffix(".desktop");

class ProcessLauncher : public DockLauncher
{
public:
    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               QString* error) override
    {
        return DesktopEntries::startDetached(program, arguments, workingDirectory, error);
    }
};

DockApp recordOf(const DesktopEntry& entry)
{
    DockApp app;
    app.id = entry.id;
    app.location = entry.location;
    app.icon = entry.icon;
    // The translated name wins, then the untranslated one, then the id, so a row has a label even
    // when the entry gives no name.
    app.name = !entry.name.isEmpty() ? entry.name : !entry.untranslatedName.isEmpty() ? entry.untranslatedName : entry.id;
    return app;
}

// The default application of the first of these types that has one.
std::optional<DockApp> defaultFor(std::initializer_list<const char*> mimeTypes)
{
    XdgSkinWorkspace xdg;
    // Order is preference. A type whose default application cannot be parsed does not end the
    // search; the next type is tried.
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
    // The ids below are written without ".desktop"; firstKnown() adds it before the lookup.
    DockReader::Desktop desktop;
    QStringList settings;
    QStringList terminals;
};

const QList<KnownIds>& knownIds()
{
    using D = DockReader::Desktop;
    // Row order matters: it is the order in which the programs of desktops other than the current
    // one are tried.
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

// Looks for one installed program of a kind, `list` choosing the settings or the terminals column.
// The current desktop's ids are put in front and the others follow in table order: for Xfce the
// settings search begins xfce-settings-manager, org.gnome.Settings, gnome-control-center,
// systemsettings.
std::optional<DockApp> firstKnown(DockReader::Desktop desktop, QStringList KnownIds::*list)
{
    QStringList ids;
    for (const KnownIds& known : knownIds()) {
        if (known.desktop == desktop)
            ids = known.*list + ids;
        else
            ids += known.*list;
    }
    // Keeps the first occurrence. org.gnome.Terminal stands under both Gnome and Cinnamon; on
    // Cinnamon it stays in front and is looked up once.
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
    // Sources may come without a reader, and calling an empty std::function throws.
    if (!sources.settings)
        return apps;
    const std::optional<QString> text = sources.settings(schema, QStringLiteral("favorite-apps"));
    // A failed read and a text that is not an array of strings end alike, in an empty list, which
    // lets load() turn to the fallback.
    const std::optional<QStringList> ids = text ? DesktopSettings::parseStringArray(*text) : std::nullopt;
    if (!ids)
        return apps;
    for (const QString& id : *ids)
        appendIf(apps, DockReader::appWithId(id));
    return apps;
}

std::optional<DockApp> browser()
{
    // The https handler is preferred; http is asked only when https gives no usable entry.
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

// Reads the launchers pinned in Plasma's task managers and resolves each by its URL form, keeping
// their order. A missing or unreadable file gives an empty list.
QList<DockApp> plasmaFavourites()
{
    QList<DockApp> apps;
    const std::optional<QByteArray> data =
        DesktopSettings::readConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"));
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
    // Has to come before the slash test below, which would refuse every absolute path.
    if (QFileInfo(item).isAbsolute())
        return DockReader::appAt(item);
    // What remains must be a plain file name: "../x.desktop" or "sub/x.desktop" would lead out of
    // the launcher's own folder.
    if (item.contains(u'/') || item.startsWith(u'.'))
        return std::nullopt;
    // Everything after the first dash: "plugin-7" gives the folder "xfce4/panel/launcher-7".
    const QString folder = QStringLiteral("xfce4/panel/launcher-") + plugin.section(u'-', 1);
    for (const QString& dir : DesktopSettings::configFolders()) {
        const QString path = dir + u'/' + folder + u'/' + item;
        // The first folder that has the file decides. If that file does not describe an
        // application the item is dropped, and neither later folders nor the installed entries are
        // tried.
        if (QFileInfo::exists(path))
            return DockReader::appAt(path);
    }
    return DockReader::appWithId(item);
}

QList<DockApp> xfceFavourites()
{
    QList<DockApp> apps;
    const std::optional<QByteArray> data =
        DesktopSettings::readConfig(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"));
    // A missing file and one that is not well-formed both end as no launchers, hence no
    // favourites.
    const std::optional<QList<DockReader::XfceLauncher>> launchers =
        data ? DockReader::xfceLaunchers(*data) : std::nullopt;
    if (!launchers)
        return apps;
    for (const DockReader::XfceLauncher& launcher : *launchers) {
        // A panel launcher can hold several items; each becomes a Dock row of its own, next to its
        // siblings.
        for (const QString& item : launcher.items)
            appendIf(apps, xfceItem(launcher.plugin, item));
    }
    return apps;
}

} // namespace

DockLauncher& DockLauncher::shared()
{
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid. The replacement is looked up at each call, so setShared() affects the next caller but
    // not a reference already taken.
    static ProcessLauncher process;
    return g_launcher ? *g_launcher : process;
}

void DockLauncher::setShared(DockLauncher* launcher)
{
    g_launcher = launcher;
}

namespace DockReader {

Sources environmentSources()
{
    // The environment is read at each call. The lambda supplies the default tool, since default
    // arguments do not carry through a std::function; calling it blocks for as long as the tool
    // runs, within its timeout.
    return Sources{DesktopSettings::desktopNamed(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
                   [](const QString& schema, const QString& key) { return DesktopSettings::gsettingsGet(schema, key); }};
}

// Works in two passes, because an applet's plugin name and its launchers stand in different groups
// and either may come first: the file is gathered by applet, then the task managers are picked
// out.
QStringList plasmaLaunchers(const QByteArray& appletsrc)
{
    struct Applet
    {
        QString plugin;
        QStringList launchers;
    };
    QStringList order;
    QHash<QString, Applet> applets;
    DesktopSettings::readKConfig(QString::fromUtf8(appletsrc), [&](const QStringList& group, QStringView key,
                                                                   QStringView rawValue) {
        // "[Containments][2][Applets][5]" has four parts and holds the plugin; the same path
        // followed by "[Configuration][General]" has six and holds the launchers.
        if (group.size() < 4 || group.at(0) != QLatin1String("Containments") || group.at(2) != QLatin1String("Applets"))
            return;
        const bool own = group.size() == 4 && key == QLatin1String("plugin");
        const bool general = group.size() == 6 && group.at(4) == QLatin1String("Configuration") &&
                             group.at(5) == QLatin1String("General") && key == QLatin1String("launchers");
        if (!own && !general)
            return;
        // The first four parts, here "Containments/2/Applets/5", are what both groups share, so
        // they fill the same Applet.
        const QString applet = group.mid(0, 4).join(u'/');
        // QHash keeps no order, so the order of first appearance is recorded apart.
        if (!applets.contains(applet))
            order << applet;
        Applet& a = applets[applet];
        if (own)
            a.plugin = DesktopSettings::kconfigValue(rawValue);
        else
            a.launchers = DesktopSettings::kconfigList(rawValue);
    });
    QStringList launchers;
    for (const QString& applet : std::as_const(order)) {
        const Applet& a = applets[applet];
        // Can be tested only now that the whole file is read. Launchers of several task managers
        // are joined in file order.
        if (a.plugin == QLatin1String("org.kde.plasma.taskmanager") ||
            a.plugin == QLatin1String("org.kde.plasma.icontasks"))
            launchers += a.launchers;
    }
    return launchers;
}

// Collects panels, plugin ids, kinds and items in one walk and joins them afterwards, so the
// result does not depend on whether the file lists panels or plugins first. Nothing means
// malformed XML; an empty list means a sound file without launchers.
std::optional<QList<XfceLauncher>> xfceLaunchers(const QByteArray& panelXml)
{
    QStringList panelOrder, panelsSeen, pluginsSeen;
    QHash<QString, QStringList> pluginIds, items;
    QHash<QString, QString> pluginKind;
    const bool wellFormed = DesktopSettings::walkXfconf(panelXml, [&](const QStringList& path, const QString& value,
                                                                      bool element) {
        if (!element) {
            if (path.size() == 2 && path.at(0) == QLatin1String("plugins")) {
                // The value of a plugin's property is its kind, such as "launcher"; the array
                // branches below gather its items.
                pluginKind.insert(path.at(1), value);
                pluginsSeen << path.at(1);
            } else if (path.size() == 2 && path.at(0) == QLatin1String("panels")) {
                panelsSeen << path.at(1);
            }
        } else if (path.size() == 1 && path.at(0) == QLatin1String("panels")) {
            // The array holds bare numbers while the properties are named "panel-1", so the prefix
            // is added to make the two match. Plugin ids get "plugin-" for the same reason.
            panelOrder << QStringLiteral("panel-") + value;
        } else if (path.size() == 3 && path.at(0) == QLatin1String("panels") &&
                   path.at(2) == QLatin1String("plugin-ids")) {
            pluginIds[path.at(1)] << QStringLiteral("plugin-") + value;
        } else if (path.size() == 3 && path.at(0) == QLatin1String("plugins") && path.at(2) == QLatin1String("items")) {
            items[path.at(1)] << value;
        }
    });
    // The walk may have filled the tables before it met the fault; such partial results are thrown
    // away.
    if (!wellFormed)
        return std::nullopt;

    // The panels in their own order, then the plugins of each in panel order; without that
    // layout, the plugins as the file lists them.
    QStringList panels = panelOrder;
    // Panels that have a property but are absent from the panel array come last. With an array of
    // 2 and properties panel-1 and panel-2, the order is panel-2, panel-1.
    for (const QString& panel : std::as_const(panelsSeen)) {
        if (!panels.contains(panel))
            panels << panel;
    }
    QStringList plugins;
    for (const QString& panel : std::as_const(panels))
        plugins += pluginIds.value(panel);
    // Tests the ids, not the resulting list: file order is used only when no panel names a plugin.
    if (pluginIds.isEmpty())
        plugins = pluginsSeen;
    QList<XfceLauncher> launchers;
    for (const QString& plugin : std::as_const(plugins)) {
        // A launcher without items is still returned, with an empty list.
        if (pluginKind.value(plugin) == QLatin1String("launcher"))
            launchers.append({plugin, items.value(plugin)});
    }
    return launchers;
}

std::optional<DockApp> appAt(const QString& location)
{
    const QFileInfo info(location);
    // Both the absolute path and the suffix are required, and a file named just ".desktop" is
    // refused because its id would be empty.
    if (!info.isAbsolute() || !location.endsWith(kDesktopSuffix) || info.fileName() == kDesktopSuffix)
        return std::nullopt;
    // "/usr/share/applications/org.x.App.desktop" gives the id "org.x.App"; the folder plays no
    // part in it.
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
    // "x.desktop:flatpak" is cut to "x.desktop". The cut is made only when the part before the
    // colon ends in the suffix, so another colon stays in the id.
    if (colon > 0 && id.left(colon).endsWith(kDesktopSuffix))
        id.truncate(colon);
    // The id must be a plain file name with something before the suffix. Slashes and a leading dot
    // are refused, so an id read from settings cannot act as a path.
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

// Each kind adds at most one application, in this fixed order; a kind with nothing installed
// leaves no gap.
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

// `sources` decides the desktop and how GSettings is read, but the Plasma and XFCE branches read
// their files from the configuration folders regardless of it. The work touches files and perhaps
// a child process, so it may block.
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
        VuskLog::logOnce(QStringLiteral("apps"), QStringLiteral("Dock: não consegui abrir %1: %2").arg(app.location, why));
        return false;
    };
    // The row may be older than the file, so the entry is parsed afresh: an edited command takes
    // effect, and a removed entry fails here instead of starting from stale data.
    const std::optional<DesktopEntry> entry = DesktopEntries::parse(app.location, app.id);
    if (!entry)
        return fail(QStringLiteral("o arquivo não descreve mais um app"));
    QString why;
    const std::optional<QStringList> command = DesktopEntries::command(*entry, &why);
    if (!command)
        return fail(why);
    // The first word is the program and the rest its arguments, passed as a list. `why` is reused,
    // so the log carries the reason of the step that failed.
    if (!launcher.start(command->first(), command->mid(1), entry->workingDirectory, &why))
        return fail(why);
    return true;
}

} // namespace DockReader
