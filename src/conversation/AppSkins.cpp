/*
 * Picks the window a step is drawn as, from its command text, application name and kind. resolve()
 * tries a browser, then a code editor, then any other installed application, and the first that
 * fits wins. Brands are found from names, from application ids or from the desktop's default
 * handler, and SkinWorkspace::shared() answers what is installed and what opens a file or link.
 * The id tables serve two directions: from an id to its brand, and from a brand to an installed
 * application. An empty optional means "no such skin" throughout, which lets the next attempt run.
 */
#include "AppSkins.h"
#include "TextCut.h"

#include "ChatViewModel.h"
#include "SkinWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <iterator>

namespace {

// Identifiers that name a brand: the reference platform's bundle identifiers, then the
// desktop-file ids (without ".desktop") of the same or the equivalent Linux applications.
struct BrandIds
{
    AppBrand brand;
    // Ids that browserBrand() accepts as this brand; wider than `lookedUp`, so "org.kde.konqueror"
    // is recognised as safari but not searched for to supply its icon.
    QStringList recognised;
    // Ids that appURL() tries in this order, so the preferred application comes first.
    QStringList lookedUp;
};

// Holds browsers only. The editors have their own lists, so browserBrand() can't return vscode or
// xcode.
const QList<BrandIds>& brandTable()
{
    static const QList<BrandIds> table{
        {AppBrand::safari,
         {"com.apple.Safari", "com.apple.SafariTechnologyPreview", "org.gnome.Epiphany", "epiphany",
          "org.kde.falkon", "falkon", "org.kde.konqueror"},
         {"com.apple.Safari", "org.gnome.Epiphany", "epiphany", "org.kde.falkon", "falkon"}},
        {AppBrand::chrome,
         {"com.google.Chrome", "com.google.Chrome.canary", "google-chrome", "google-chrome-beta",
          "google-chrome-unstable", "chromium", "chromium-browser", "org.chromium.Chromium"},
         {"com.google.Chrome", "google-chrome", "chromium", "chromium-browser", "org.chromium.Chromium"}},
        {AppBrand::firefox,
         {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "firefox", "firefox-esr",
          "firefox-developer-edition"},
         {"org.mozilla.firefox", "firefox", "firefox-esr"}},
        {AppBrand::edge,
         {"com.microsoft.edgemac", "microsoft-edge", "com.microsoft.Edge"},
         {"com.microsoft.edgemac", "microsoft-edge", "com.microsoft.Edge"}},
        {AppBrand::brave, {"com.brave.Browser", "brave-browser"}, {"com.brave.Browser", "brave-browser"}},
        {AppBrand::arc, {"company.thebrowser.Browser"}, {"company.thebrowser.Browser"}},
    };
    return table;
}

const QStringList& vscodeIds()
{
    static const QStringList ids{"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "code",
                                 "code-insiders",        "com.visualstudio.code",        "codium",
                                 "com.vscodium.codium"};
    return ids;
}

const QStringList& xcodeIds()
{
    // The desktop's own development editors stand where the reference platform's IDE stands.
    static const QStringList ids{"com.apple.dt.Xcode",   "org.gnome.Builder", "org.kde.kdevelop",
                                 "org.gnome.TextEditor", "org.kde.kate",      "org.gnome.gedit"};
    return ids;
}

// The ids to search for a brand's installed application, best first. `generic` has no row and gets
// an empty list, so appURL() finds nothing for it.
QStringList lookupIds(AppBrand brand)
{
    if (brand == AppBrand::vscode)
        return {"com.microsoft.VSCode", "code", "com.visualstudio.code", "codium", "com.vscodium.codium"};
    if (brand == AppBrand::xcode)
        return {"com.apple.dt.Xcode",   "org.gnome.Builder", "org.kde.kdevelop",
                "org.gnome.TextEditor", "org.kde.kate",      "org.gnome.gedit"};
    for (const BrandIds& row : brandTable()) {
        if (row.brand == brand)
            return row.lookedUp;
    }
    return {};
}

QString withoutDesktopSuffix(const QString& id)
{
    // 8 is the length of ".desktop": "firefox.desktop" becomes "firefox", the form the id lists
    // use.
    return id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id;
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/a.py" becomes the home folder followed by "/a.py". Another
    // user's "~name/..." is returned unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// For an editor the skin's `url` field carries the file, as it was written in the command.
AppSkin editorSkin(AppBrand brand, const QString& file)
{
    return AppSkin{brand, AppBrands::displayName(brand), file, AppSkins::appURL(brand)};
}

// The brand of the application that opens this file by default. `generic` here means "no editor we
// know", which codeEditorSkin() treats as no match. A relative path is resolved against this
// process's working directory.
AppBrand defaultEditorBrand(const QString& file)
{
    const QString absolute = QFileInfo(expandTilde(file)).absoluteFilePath();
    const auto app = SkinWorkspace::shared().applicationForFile(absolute);
    if (!app)
        return AppBrand::generic;
    const auto id = SkinWorkspace::shared().idOfApplication(*app);
    if (!id)
        return AppBrand::generic;
    const QString bare = withoutDesktopSuffix(*id);
    if (vscodeIds().contains(bare))
        return AppBrand::vscode;
    if (xcodeIds().contains(bare))
        return AppBrand::xcode;
    return AppBrand::generic;
}

} // namespace

namespace AppBrands {

QString displayName(AppBrand brand)
{
    switch (brand) {
    case AppBrand::safari:
        return QStringLiteral("Safari");
    case AppBrand::chrome:
        return QStringLiteral("Google Chrome");
    case AppBrand::firefox:
        return QStringLiteral("Firefox");
    case AppBrand::edge:
        return QStringLiteral("Microsoft Edge");
    case AppBrand::brave:
        return QStringLiteral("Brave");
    case AppBrand::arc:
        return QStringLiteral("Arc");
    case AppBrand::vscode:
        return QStringLiteral("Visual Studio Code");
    case AppBrand::xcode:
        return QStringLiteral("Xcode");
    case AppBrand::generic:
        break;
    }
    // The label for a default browser of no known brand. Skins from genericAppSkin() carry the
    // application's own name instead.
    return QStringLiteral("Navegador");
}

QColor tint(AppBrand brand)
{
    switch (brand) {
    case AppBrand::safari:
        return QColor::fromRgbF(0.04f, 0.52f, 1.0f);
    case AppBrand::chrome:
        return QColor::fromRgbF(0.26f, 0.52f, 0.96f);
    case AppBrand::firefox:
        return QColor::fromRgbF(1.0f, 0.4f, 0.07f);
    case AppBrand::edge:
        return QColor::fromRgbF(0.05f, 0.49f, 0.75f);
    case AppBrand::brave:
        return QColor::fromRgbF(0.98f, 0.33f, 0.17f);
    case AppBrand::arc:
        return QColor::fromRgbF(0.99f, 0.31f, 0.62f);
    case AppBrand::vscode:
        return QColor::fromRgbF(0.15f, 0.55f, 0.85f);
    case AppBrand::xcode:
        return QColor::fromRgbF(0.1f, 0.45f, 0.95f);
    case AppBrand::generic:
        break;
    }
    return QColor::fromRgbF(0.55f, 0.55f, 0.6f);
}

// `generic` counts as a browser because browserSkin() uses it for an unrecognised default browser.
// genericAppSkin() uses the same brand, so only the SkinCard from resolve() tells the two apart.
bool isBrowser(AppBrand brand)
{
    return brand != AppBrand::vscode && brand != AppBrand::xcode;
}

namespace {
// Must stay in the order of the AppBrand enumerators: name() indexes it by the enum's value and
// fromName() casts the index back, so "vscode" at index 6 is AppBrand(6).
constexpr const char* brandNames[] = {"safari", "chrome", "firefox", "edge",   "brave",
                                      "arc",    "vscode", "xcode",   "generic"};
} // namespace

QString name(AppBrand brand)
{
    return QString::fromLatin1(brandNames[int(brand)]);
}

// Exact and case-sensitive, the reverse of name(): "safari" is found, "Safari" is not.
std::optional<AppBrand> fromName(QStringView name)
{
    for (int i = 0; i < int(std::size(brandNames)); ++i) {
        if (name == QLatin1String(brandNames[i]))
            return AppBrand(i);
    }
    return std::nullopt;
}

} // namespace AppBrands

QIcon AppSkin::icon() const
{
    if (!iconPath)
        return QIcon();
    return SkinWorkspace::shared().iconOfApplication(*iconPath);
}

namespace AppSkins {

// Lower case and without the dot; codeFile() lower-cases an extension before looking it up here.
const QSet<QString>& codeExts()
{
    static const QSet<QString> exts{"swift",  "py", "js",   "ts",     "tsx",  "jsx",  "go",   "rs",
                                    "java",   "kt", "c",    "h",      "cpp",  "cc",   "hpp",  "rb",
                                    "php",    "cs", "html", "css",    "scss", "json", "yaml", "yml",
                                    "toml",   "md", "sh",   "bash",   "sql",  "lua",  "dart", "vue",
                                    "svelte", "m",  "mm",   "gradle", "xml"};
    return exts;
}

// The order decides between skins that both fit: an appOp step for "Firefox" becomes a browser
// card even though genericAppSkin() could also find that application. A web search skips the
// browser test, whatever its command or application says.
std::optional<std::pair<AppSkin, SkinCard>> resolve(const std::optional<QString>& command,
                                                    const std::optional<QString>& app, Kind kind)
{
    if (kind != Kind::webSearch) {
        if (auto skin = browserSkin(command, app))
            return std::make_pair(*skin, SkinCard::browser);
    }
    if (auto skin = codeEditorSkin(command, app, kind))
        return std::make_pair(*skin, SkinCard::codeEditor);
    if (auto skin = genericAppSkin(app, kind))
        return std::make_pair(*skin, SkinCard::genericApp);
    return std::nullopt;
}

// Needs a named browser or an address being opened; either is enough. A named browser wins over
// the default one, and its skin may have no address.
std::optional<AppSkin> browserSkin(const std::optional<QString>& command, const std::optional<QString>& app)
{
    const QString text = command.value_or(QString());
    const auto named = browserBrandNamed(app);
    std::optional<QString> address;
    // An address counts only in a command that opens it, so one that is merely mentioned, as in a
    // download command, does not bring up a browser window.
    if (text.startsWith(QLatin1String("open "), Qt::CaseInsensitive) ||
        TextCut::containsAsciiNoCase(text, QLatin1StringView("open location")))
        address = ChatViewModel::firstURL(text);
    if (!named && !address)
        return std::nullopt;
    AppBrand brand;
    std::optional<QString> location;
    if (named) {
        brand = *named;
        location = appURL(brand);
    } else {
        std::tie(brand, location) = defaultBrowser();
    }
    return AppSkin{brand, AppBrands::displayName(brand), address, location};
}

// A named editor counts for any kind of step, but only with a code file in the command. Without
// such a name, only a file operation qualifies, and only if the file's default application is one
// of the two known editors.
std::optional<AppSkin> codeEditorSkin(const std::optional<QString>& command,
                                      const std::optional<QString>& app, Kind kind)
{
    const auto file = codeFile(command);
    if (app) {
        const QString lower = app->toLower();
        if (lower.contains(QLatin1String("visual studio code")) || lower == QLatin1String("code") ||
            lower.contains(QLatin1String("vscode")) || lower.contains(QLatin1String("xcode"))) {
            // Ends here without trying the file's default editor; resolve() can then still draw
            // the named application as a generic one.
            if (!file)
                return std::nullopt;
            return editorSkin(lower.contains(QLatin1String("xcode")) ? AppBrand::xcode : AppBrand::vscode,
                              *file);
        }
    }
    if (kind == Kind::fileOp && file) {
        const AppBrand brand = defaultEditorBrand(*file);
        if (brand == AppBrand::vscode || brand == AppBrand::xcode)
            return editorSkin(brand, *file);
    }
    return std::nullopt;
}

// Only for an application step whose application is found installed; the name shown is the
// installed one's, not the one the step gave.
std::optional<AppSkin> genericAppSkin(const std::optional<QString>& app, Kind kind)
{
    if (kind != Kind::appOp || !app)
        return std::nullopt;
    const QString name = TextCut::trimBlanks(*app);
    if (name.isEmpty())
        return std::nullopt;
    // Parts of the system rather than applications with a window to draw. Compared in lower case,
    // so entries must be lower case.
    static const QStringList system{"system events", "loginwindow",  "dock",   "spotlight",
                                    "controlcenter", "windowserver", "sistema"};
    if (system.contains(name.toLower()))
        return std::nullopt;
    const auto path = SkinWorkspace::shared().applicationNamed(name);
    if (!path)
        return std::nullopt;
    QString shown = SkinWorkspace::shared().nameOfApplication(*path);
    shown.remove(QLatin1String(".app"));
    return AppSkin{AppBrand::generic, shown, std::nullopt, *path};
}

// Tries the id as given and without its suffix, so both "firefox" and "firefox.desktop" match.
std::optional<AppBrand> browserBrand(const std::optional<QString>& bundleID)
{
    if (!bundleID)
        return std::nullopt;
    for (const BrandIds& row : brandTable()) {
        if (row.recognised.contains(*bundleID) || row.recognised.contains(withoutDesktopSuffix(*bundleID)))
            return row.brand;
    }
    return std::nullopt;
}

std::optional<AppBrand> browserBrandNamed(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    // Lower-cased and trimmed once, so the tests below need only lower-case text. Short names such
    // as "arc" and "edge" must match whole, since they also occur inside words like "search" and
    // "knowledge".
    const QString n = TextCut::trimBlanks(name->toLower());
    if (n.isEmpty())
        return std::nullopt;
    if (n == QLatin1String("safari") || n.startsWith(QLatin1String("safari ")))
        return AppBrand::safari;
    if (n == QLatin1String("chrome") || n.contains(QLatin1String("google chrome")))
        return AppBrand::chrome;
    if (n.contains(QLatin1String("firefox")))
        return AppBrand::firefox;
    if (n == QLatin1String("edge") || n.contains(QLatin1String("microsoft edge")))
        return AppBrand::edge;
    if (n.contains(QLatin1String("brave")))
        return AppBrand::brave;
    if (n == QLatin1String("arc"))
        return AppBrand::arc;
    return std::nullopt;
}

// The location of the first installed application among the brand's ids, in list order: for
// chrome, "google-chrome" is taken before "chromium".
std::optional<QString> appURL(AppBrand brand)
{
    for (const QString& id : lookupIds(brand)) {
        if (auto location = SkinWorkspace::shared().applicationForId(id))
            return location;
    }
    return std::nullopt;
}

std::pair<AppBrand, std::optional<QString>> defaultBrowser()
{
    // The address serves only as a sample https link for asking which application handles such
    // links.
    const auto app = SkinWorkspace::shared().applicationForUrl(QStringLiteral("https://www.wikipedia.org"));
    if (!app)
        return {AppBrand::generic, std::nullopt};
    const auto brand = browserBrand(SkinWorkspace::shared().idOfApplication(*app));
    // An unrecognised browser keeps its location under the generic brand, so its own icon can
    // still be drawn.
    return {brand.value_or(AppBrand::generic), app};
}

// The first file-like word in the command, if its extension is a code one. In `cat "src/main.py"`
// the match is src/main.py, with the slash at 3, the dot at 8 and the extension "py". Only the
// first match is judged: "python3.11 run.py" gives "python3.11", whose extension "11" is not
// listed, so the result is empty.
std::optional<QString> codeFile(const std::optional<QString>& command)
{
    if (!command)
        return std::nullopt;
    // A file name needs a dot with a letter or digit after it; a long command without one is not
    // searched at all.
    bool dotted = false;
    for (qsizetype i = command->indexOf(u'.'); i >= 0 && i + 1 < command->size() && !dotted;
         i = command->indexOf(u'.', i + 1)) {
        const QChar next = command->at(i + 1);
        // Characters from 0x80 up pass because the case-insensitive Unicode match below can equate
        // some with ASCII letters, such as the long s with "s". This test may let through too
        // much, but must not reject what the pattern would accept.
        dotted = next.unicode() >= 0x80 || next.isLetterOrNumber();
    }
    if (!dotted)
        return std::nullopt;
    // Up to six characters covers the longest listed extensions, "svelte" and "gradle". Quotes and
    // white space end a word, so a quoted path containing spaces is matched only in part.
    const auto match = firstMatch(QStringLiteral("[^\\s\"']+\\.[a-z0-9]{1,6}"), *command);
    if (!match)
        return std::nullopt;
    const qsizetype dot = match->lastIndexOf(u'.');
    const qsizetype slash = match->lastIndexOf(u'/');
    // Rejects a name that is nothing but an extension: in "src/.json" the dot at 4 directly
    // follows the slash at 3.
    if (dot <= slash + 1 && slash >= 0)
        return std::nullopt;
    const QString ext = match->mid(dot + 1).toLower();
    if (codeExts().contains(ext))
        return match;
    return std::nullopt;
}

// The whole text of the first match, ignoring case and with Unicode-aware classes such as \s. An
// invalid pattern gives the same empty result as no match.
std::optional<QString> firstMatch(const QString& pattern, const QString& text)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        return std::nullopt;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

} // namespace AppSkins
