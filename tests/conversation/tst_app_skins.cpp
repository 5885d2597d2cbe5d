// Which simulated window a step gets, against desktop entries and defaults made by the test.

#include "AppSkins.h"
#include "SkinWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Kind = AppSkins::Kind;

namespace {

// Creates the parent folders first, so callers can name a path in a tree that does not exist yet.
// A failed QVERIFY returns from this helper only: the test is marked as failed, but the caller
// goes on.
void write(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Builds a desktop entry whose second group also has a Name. A reader that ran on past the main
// group would report "Outra", which none of the expected skins contains.
QByteArray entry(const char* name, const char* mimeTypes = "")
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name +
           "\nExec=true\nIcon=x\nMimeType=" + mimeTypes + "\n[Desktop Action new]\nName=Outra\n";
}

// Indexed by the enum's value, so the names must stay in the order of AppBrand; a brand added in
// the middle would shift the later ones, and one added at the end needs a name here too.
QString brandName(AppBrand b)
{
    static const char* names[] = {"safari", "chrome", "firefox", "edge",   "brave",
                                  "arc",    "vscode", "xcode",   "generic"};
    return QString::fromLatin1(names[int(b)]);
}

// Flattens a result to card|brand|app name|address or file|icon file, so that one string
// comparison covers all five. A missing address or icon shows as "-", no skin at all as "none".
// Only the icon's file name is kept, because its folder is a temporary one that changes from run
// to run.
QString describe(const std::optional<std::pair<AppSkin, AppSkins::SkinCard>>& r)
{
    if (!r)
        return QStringLiteral("none");
    // Indexed by the value of SkinCard, so the order has to follow that enum.
    static const char* cards[] = {"browser", "codeEditor", "genericApp"};
    const AppSkin& s = r->first;
    return QStringList{QString::fromLatin1(cards[int(r->second)]), brandName(s.brand), s.appName,
                       s.url.value_or(QStringLiteral("-")),
                       s.iconPath ? QFileInfo(*s.iconPath).fileName() : QStringLiteral("-")}
        .join(u'|');
}

// The way back from describe's mark: "-" in a table means that the step has no command or no app,
// which differs from an empty text.
std::optional<QString> opt(const QString& s)
{
    return s == QLatin1String("-") ? std::nullopt : std::optional<QString>(s);
}

} // namespace

// Runs AppSkins against a small set of desktop entries in a temporary folder. initTestCase builds
// it and points the XDG variables there; the tests that change the environment or add files undo
// that themselves, since the later tests share both.
class TestAppSkins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString apps = m_root.path() + QStringLiteral("/data/applications/");
        // The name of the Python type depends on the MIME database installed, so it is asked for
        // rather than written out. MatchExtension looks at the name alone; no x.py has to exist.
        const QString python =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("x.py"), QMimeDatabase::MatchExtension).name();
        write(apps + "firefox.desktop", entry("Firefox", "text/html;x-scheme-handler/https;"));
        write(apps + "org.gnome.Epiphany.desktop", entry("Web", "x-scheme-handler/https;"));
        write(apps + "google-chrome.desktop", entry("Google Chrome"));
        write(apps + "code.desktop", entry("Visual Studio Code"));
        write(apps + "org.kde.kate.desktop", entry("Kate", "text/x-csrc;"));
        write(apps + "org.gnome.Nautilus.desktop", entry("Files", "inode/directory;"));
        write(apps + "my.desktop", entry("My.app Editor.app"));
        // entry() ends inside its action group, so the main group is opened again for Hidden to
        // belong to it.
        write(apps + "hidden.desktop", entry("Escondido") + "[Desktop Entry]\nHidden=true\n");
        // Two traps for the lookup. The https default names missing.desktop first, which has no
        // file here, so firefox.desktop has to be taken. The added association of C sources with
        // Firefox is no default: the row for /p/m.c still expects Kate, which declares that type
        // itself.
        write(m_root.path() + "/config/mimeapps.list",
              "[Added Associations]\ntext/x-csrc=firefox.desktop;\n[Default Applications]\n"
              "x-scheme-handler/https=missing.desktop;firefox.desktop;\n" +
                  python.toUtf8() + "=code.desktop\n");
        // These two variables replace the system folders. The user's own folders are separate
        // places, and unusableSettingsAreSkipped plants its files there.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.path() + QStringLiteral("/config")));
    }

    // Each row gives a command, an app and a kind of step, then the text expected from describe.
    void resolve_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("app");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("skin");
        // No entry is called Safari. The icon comes from Epiphany, whose identifier counts as the
        // safari brand, while the name shown stays the brand's and not the entry's "Web".
        QTest::newRow("Safari step: browser before generic")
            << "-"
            << "Safari" << int(Kind::appOp) << "browser|safari|Safari|-|org.gnome.Epiphany.desktop";
        // Both the app and the address would lead to a browser in another kind of step; the kind
        // alone rules the skin out.
        QTest::newRow("web search never gets a skin") << "open https://a.com"
                                                      << "Safari" << int(Kind::webSearch) << "none";
        QTest::newRow("open address, default browser")
            << "open https://example.com/x"
            << "-" << int(Kind::shell) << "browser|firefox|Firefox|https://example.com/x|firefox.desktop";
        QTest::newRow("OPEN in capitals")
            << "OPEN https://a.com"
            << "-" << int(Kind::shell) << "browser|firefox|Firefox|https://a.com|firefox.desktop";
        // With the row above it shows where case matters: the word "open" is found in capitals,
        // the scheme of the address is not.
        QTest::newRow("capital scheme not found") << "open HTTPS://a.com"
                                                  << "-" << int(Kind::shell) << "none";
        QTest::newRow("no open, no brand") << "curl https://a.com"
                                           << "-" << int(Kind::shell) << "none";
        QTest::newRow("Chrome without address")
            << "tell application \"Google Chrome\" to activate"
            << "Google Chrome" << int(Kind::appOp) << "browser|chrome|Google Chrome|-|google-chrome.desktop";
        QTest::newRow("open location keeps the quote")
            << "tell application \"Safari\" to open location \"https://a.com\""
            << "Safari" << int(Kind::appOp)
            << "browser|safari|Safari|https://a.com\"|org.gnome.Epiphany.desktop";
        // A known brand gets its window even with no entry installed; only the icon is missing.
        QTest::newRow("not installed brand") << "-"
                                             << "Brave" << int(Kind::appOp) << "browser|brave|Brave|-|-";
        // For an editor, the fourth part holds the code file found in the command instead of a web
        // address.
        QTest::newRow("Code with a ts file")
            << "code src/app.ts"
            << "Code" << int(Kind::appOp) << "codeEditor|vscode|Visual Studio Code|src/app.ts|code.desktop";
        QTest::newRow("Xcode") << "open main.swift"
                               << "Xcode" << int(Kind::appOp)
                               << "codeEditor|xcode|Xcode|main.swift|org.kde.kate.desktop";
        // Without a code file the editor card is not chosen, and the app is then looked up as an
        // installed one, which gives the entry's full name.
        QTest::newRow("editor without code file falls to generic")
            << "code"
            << "code" << int(Kind::appOp) << "genericApp|generic|Visual Studio Code|-|code.desktop";
        // Only the first file counts: a.txt is not code, and b.py after it is not tried. The
        // generic card cannot step in, because this is a file step.
        QTest::newRow("first file is not code") << "cat a.txt b.py"
                                                << "visual studio code" << int(Kind::fileOp) << "none";
        // The extension matches in capitals, and the path is shown as it was written. Python's
        // default is code.desktop, hence the vscode brand.
        QTest::newRow("file step, default editor vscode")
            << "/p/X.PY"
            << "-" << int(Kind::fileOp) << "codeEditor|vscode|Visual Studio Code|/p/X.PY|code.desktop";
        // An editor of the desktop other than Visual Studio Code is drawn with the xcode brand but
        // keeps its own icon, here Kate's.
        QTest::newRow("file step, desktop editor")
            << "/p/m.c"
            << "-" << int(Kind::fileOp) << "codeEditor|xcode|Xcode|/p/m.c|org.kde.kate.desktop";
        // No default and no entry covers Ruby files, so there is no editor to show.
        QTest::newRow("file step, no editor") << "/p/x.rb"
                                              << "-" << int(Kind::fileOp) << "none";
        QTest::newRow("System Events") << "-"
                                       << "System Events" << int(Kind::appOp) << "none";
        QTest::newRow("DOCK") << "-"
                              << " DOCK " << int(Kind::appOp) << "none";
        // Installed apps are found by name whatever the case; the skin carries the entry's own
        // spelling.
        QTest::newRow("installed app by name")
            << "-"
            << "files" << int(Kind::appOp) << "genericApp|generic|Files|-|org.gnome.Nautilus.desktop";
        QTest::newRow("installed app by id") << "-"
                                             << "org.gnome.Nautilus" << int(Kind::appOp)
                                             << "genericApp|generic|Files|-|org.gnome.Nautilus.desktop";
        // Both ".app" pieces go from the name shown, not just the one at the end: "My.app
        // Editor.app" becomes "My Editor".
        QTest::newRow(".app twice") << "-"
                                    << "My.app Editor.app" << int(Kind::appOp)
                                    << "genericApp|generic|My Editor|-|my.desktop";
        QTest::newRow("hidden entry") << "-"
                                      << "Escondido" << int(Kind::appOp) << "none";
        QTest::newRow("unknown app") << "-"
                                     << "Nada" << int(Kind::appOp) << "none";
        // Files is installed and would be found in an app step; for a shell step the generic card
        // is not offered.
        QTest::newRow("generic needs an app step") << "-"
                                                   << "Files" << int(Kind::shell) << "none";
    }

    void resolve()
    {
        QFETCH(QString, command);
        QFETCH(QString, app);
        QFETCH(int, kind);
        QFETCH(QString, skin);
        QCOMPARE(describe(AppSkins::resolve(opt(command), opt(app), Kind(kind))), skin);
    }

    void brandsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("brand");
        // Names are trimmed and compared without regard to case. A longer name counts only in some
        // forms: "Google Chrome Canary" is chrome, but "SafariX", "Chromium" and "Arc Browser"
        // belong to no brand.
        const QList<std::pair<const char*, const char*>> rows{{"Safari Technology Preview", "safari"},
                                                              {"safari", "safari"},
                                                              {"SafariX", "-"},
                                                              {"Google Chrome Canary", "chrome"},
                                                              {"chrome", "chrome"},
                                                              {"Chromium", "-"},
                                                              {"  Firefox Nightly\t", "firefox"},
                                                              {"Microsoft Edge", "edge"},
                                                              {"edge", "edge"},
                                                              {"Brave Browser", "brave"},
                                                              {"arc", "arc"},
                                                              {"Arc Browser", "-"},
                                                              {"   ", "-"}};
        for (const auto& [name, brand] : rows)
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(brand);
    }

    void brandsByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, brand);
        const auto b = AppSkins::browserBrandNamed(name);
        QCOMPARE(b ? brandName(*b) : QStringLiteral("-"), brand);
    }

    void brandsByIdentifier_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("brand");
        // Identifiers, unlike names, are matched with their case. Epiphany and Falkon count as
        // safari, and chromium.desktop as chrome although the name "Chromium" does not. Editors
        // give no brand here, since the lookup is for browsers.
        const QList<std::pair<const char*, const char*>> rows{{"com.apple.Safari", "safari"},
                                                              {"org.gnome.Epiphany.desktop", "safari"},
                                                              {"org.kde.falkon", "safari"},
                                                              {"com.google.Chrome.canary", "chrome"},
                                                              {"chromium.desktop", "chrome"},
                                                              {"google-chrome.desktop", "chrome"},
                                                              {"firefox.desktop", "firefox"},
                                                              {"org.mozilla.firefox", "firefox"},
                                                              {"microsoft-edge.desktop", "edge"},
                                                              {"brave-browser.desktop", "brave"},
                                                              {"company.thebrowser.Browser", "arc"},
                                                              {"com.microsoft.VSCode", "-"},
                                                              {"COM.APPLE.SAFARI", "-"},
                                                              {"code.desktop", "-"}};
        for (const auto& [id, brand] : rows)
            QTest::newRow(id) << QString::fromUtf8(id) << QString::fromUtf8(brand);
    }

    void brandsByIdentifier()
    {
        QFETCH(QString, id);
        QFETCH(QString, brand);
        const auto b = AppSkins::browserBrand(id);
        QCOMPARE(b ? brandName(*b) : QStringLiteral("-"), brand);
    }

    void brandTable()
    {
        QCOMPARE(AppBrands::displayName(AppBrand::generic), QStringLiteral("Navegador"));
        QCOMPARE(AppBrands::displayName(AppBrand::edge), QStringLiteral("Microsoft Edge"));
        QCOMPARE(AppBrands::tint(AppBrand::firefox), QColor::fromRgbF(1.0f, 0.4f, 0.07f));
        // The generic brand counts as a browser: it is what noHttpsHandler expects for an address
        // when no default browser is found.
        QVERIFY(AppBrands::isBrowser(AppBrand::generic));
        QVERIFY(!AppBrands::isBrowser(AppBrand::xcode));
        for (AppBrand brand : {AppBrand::safari, AppBrand::arc, AppBrand::vscode, AppBrand::generic})
            QCOMPARE(AppBrands::fromName(AppBrands::name(brand)), brand);
        QCOMPARE(AppBrands::name(AppBrand::edge), QStringLiteral("edge"));
        // Lookup by key is exact: "safari" is a key, the display form "Safari" is not.
        QVERIFY(!AppBrands::fromName(u"Safari"));
        QVERIFY(!AppBrands::fromName(u""));
        // Pins the size of the list, so adding or dropping an extension means changing this number
        // as well.
        QCOMPARE(AppSkins::codeExts().size(), 37);
        // "((" is not a valid regular expression; it has to give no match.
        QVERIFY(!AppSkins::firstMatch(QStringLiteral("(("), QStringLiteral("x")));
        QCOMPARE(AppSkins::codeFile(QStringLiteral("vim MAIN.PY")),
                 std::optional<QString>(QStringLiteral("MAIN.PY")));
    }

    void noHttpsHandler()
    {
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray config = qgetenv("XDG_CONFIG_DIRS");
        QTemporaryDir empty;
        qputenv("XDG_DATA_DIRS", QFile::encodeName(empty.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(empty.path()));
        const QString skin =
            describe(AppSkins::resolve(QStringLiteral("open https://a.com"), std::nullopt, Kind::shell));
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the later tests without entries.
        qputenv("XDG_DATA_DIRS", dirs);
        qputenv("XDG_CONFIG_DIRS", config);
        QCOMPARE(skin, QStringLiteral("browser|generic|Navegador|https://a.com|-"));
    }

    // Other programs write the settings and entries read here: a FIFO or a device link in their
    // place is skipped, and the default browser still comes from the next settings file.
    void unusableSettingsAreSkipped()
    {
        const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY(QDir().mkpath(configHome) && QDir().mkpath(userApps));
        // The later lines refer to these by position. The first two stand where a user's settings
        // and Firefox entry would be, ahead of the system's; zz.desktop is a link that leads to
        // the FIFO.
        const QStringList planted{configHome + "/mimeapps.list", userApps + "/firefox.desktop",
                                  userApps + "/zz.desktop", userApps + "/fifo"};
        // Opening a FIFO to read waits until someone writes, and /dev/zero never ends, so a lookup
        // that read either would hang instead of failing. mkfifo fails if the path exists, so a
        // real settings file is not overwritten.
        QVERIFY(::mkfifo(QFile::encodeName(planted[0]).constData(), 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), planted[1]));
        QVERIFY(::mkfifo(QFile::encodeName(planted[3]).constData(), 0600) == 0);
        QVERIFY(QFile::link(planted[3], planted[2]));
        const QString skin =
            describe(AppSkins::resolve(QStringLiteral("open https://a.com"), std::nullopt, Kind::shell));
        // Done before the comparison so that a failure leaves nothing behind. Removing a link
        // takes away the link, not the device it points to.
        for (const QString& path : planted)
            QFile::remove(path);
        QCOMPARE(skin, QStringLiteral("browser|firefox|Firefox|https://a.com|firefox.desktop"));
    }

private:
    // Lives as long as the test object, since the environment points into it for the whole run;
    // the folder is deleted with it.
    QTemporaryDir m_root;
};

QTEST_GUILESS_MAIN(TestAppSkins)
#include "tst_app_skins.moc"
