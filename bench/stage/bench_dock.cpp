// The Dock's load with 5, 30 and 100 favourites in a fixture desktop that also holds 300 other
// applications: the read on the worker (GNOME's list from memory, Plasma's from its file), one
// call of the settings tool, and the GUI thread's share: the rows put in place and the first
// frame of the Dock with its icons drawn.
// Run: QT_QPA_PLATFORM=offscreen bench_dock [--benchmark_repetitions=3]

#include "DockFixture.h"
#include "DockModel.h"
#include "DockReader.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Four benchmarks share one fixture desktop, which desktop() builds on its first call and keeps
// until the process ends. Two of them read the favourites through DockReader::load, from a GNOME
// list held in memory or a Plasma file written beforehand, and check the count. Another times the
// settings tool as a child process. The last hands entries read in advance to the Dock's model and
// grabs the window. Fixture work stays outside the timed loops, except that whichever benchmark
// runs first builds the desktop before its own loop.
Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)

namespace {

// ids and locations are filled in step, so index i in both means the same favourite and mid(0, N)
// picks the same N entries from either.
struct Desktop
{
    // Declared before the fixture so that it is destroyed after it: members go in reverse order,
    // and the folder must outlive the object that works inside it.
    QTemporaryDir dir;
    std::unique_ptr<DockFixture> fixture;
    QStringList ids;
    QStringList locations;
};

// The same folder for every size: the favourites are the first N of 100.
Desktop& desktop()
{
    // The fixture pointer doubles as the "already built" mark, so later calls return the same
    // folder and don't write the 400 entries again.
    static Desktop d;
    if (d.fixture)
        return d;
    d.fixture = std::make_unique<DockFixture>(d.dir.path());
    DockFixture& f = *d.fixture;
    f.activate(QStringLiteral("GNOME"));
    const QString system = f.systemData() + QStringLiteral("/applications");
    // These entries are never favourites. They only make the applications folder as full as a real
    // one, so a read whose cost grows with the folder would show it.
    for (int i = 0; i < 300; ++i)
        f.addEntry(QStringLiteral("other%1.desktop").arg(i), QStringLiteral("Outro %1").arg(i),
                   QStringLiteral("/usr/bin/other%1 %U").arg(i), QStringLiteral("other%1").arg(i),
                   QStringLiteral("Comment=Um aplicativo qualquer\nMimeType=text/x-other%1;\n").arg(i), system);
    for (int i = 0; i < 100; ++i) {
        const QString icon = QStringLiteral("fav%1").arg(i);
        // Stepping the hue by 37 degrees keeps neighbours apart and gives 100 different colours,
        // since 37 and 360 share no factor: icon 9 has hue 333 and icon 10 wraps from 370 to 10.
        f.addIcon(icon, QColor::fromHsv((i * 37) % 360, 160, 220));
        d.locations << f.addEntry(QStringLiteral("fav%1.desktop").arg(i), QStringLiteral("Favorito %1").arg(i),
                                  QStringLiteral("/usr/bin/fav%1 %U").arg(i), icon,
                                  QStringLiteral("Name[pt_BR]=Favorito %1\n").arg(i), system);
        d.ids << QStringLiteral("fav%1.desktop").arg(i);
    }
    // The handler for folders is a separate entry that is not in ids, though it borrows the icon
    // of fav0. The read benchmarks expect one application more than the favourites they list.
    f.addEntry(QStringLiteral("files.desktop"), QStringLiteral("Arquivos"), QStringLiteral("/usr/bin/files %U"),
               QStringLiteral("fav0"), {}, system);
    f.setDefault(QStringLiteral("inode/directory"), QStringLiteral("files.desktop"));
    return d;
}

// Writes the ids as a GVariant array of strings: two ids give ['fav0.desktop', 'fav1.desktop'] and
// an empty list gives []. Nothing is escaped, so an id must not hold a quote or a backslash; the
// fixture's ids hold neither.
QString gvariantOf(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << u'\'' + id + u'\'';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

void readGnome(benchmark::State& state)
{
    Desktop& d = desktop();
    const QString text = gvariantOf(d.ids.mid(0, int(state.range(0))));
    const DockReader::Sources sources{DockReader::Desktop::Gnome,
                                      [&](const QString&, const QString&) { return std::optional<QString>(text); }};
    for (auto _ : state) {
        const QList<DockApp> apps = DockReader::load(sources);
        // With 5 favourites the list must have 6 entries. The check keeps a read that found too
        // little from passing as a fast one.
        if (apps.size() != state.range(0) + 1)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(readGnome)->Arg(5)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

void readPlasma(benchmark::State& state)
{
    Desktop& d = desktop();
    QStringList launchers;
    for (const QString& id : d.ids.mid(0, int(state.range(0))))
        launchers << QStringLiteral("applications:") + id;
    // The file is written once, before the loop, and load() gets an empty function for the
    // settings, so the time covers finding and parsing the file and reading the entries. The
    // launchers are joined by commas, as in applications:fav0.desktop,applications:fav1.desktop.
    d.fixture->writeConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"),
                           ("[Containments][1][Applets][2]\nplugin=org.kde.plasma.taskmanager\n"
                            "[Containments][1][Applets][2][Configuration][General]\nlaunchers=" +
                            launchers.join(u',') + u'\n')
                               .toUtf8());
    for (auto _ : state) {
        const QList<DockApp> apps = DockReader::load({DockReader::Desktop::Kde, {}});
        if (apps.size() != state.range(0) + 1)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(readPlasma)->Arg(5)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

// One `gsettings get` of a key of a compiled fixture schema (the process is most of it).
void settingsTool(benchmark::State& state)
{
    Desktop& d = desktop();
    const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
    if (compiler.isEmpty()) {
        state.SkipWithError("glib-compile-schemas missing");
        return;
    }
    const QString schema = d.fixture->writeConfig(QStringLiteral("schemas/org.gnome.shell.gschema.xml"),
                                                  "<schemalist><schema id=\"org.gnome.shell\" path=\"/org/gnome/shell/\">"
                                                  "<key name=\"favorite-apps\" type=\"as\"><default>[]</default></key>"
                                                  "</schema></schemalist>");
    // The compiler takes a folder, not a file, and leaves its result beside the XML. That is why
    // the same folder is given to GSETTINGS_SCHEMA_DIR below.
    QProcess::execute(compiler, {QFileInfo(schema).absolutePath()});
    // The keyfile backend names its group after the schema's path without the outer slashes, so
    // /org/gnome/shell/ becomes [org/gnome/shell]. The group and the path in the XML have to
    // change together.
    d.fixture->writeConfig(QStringLiteral("glib-2.0/settings/keyfile"),
                           ("[org/gnome/shell]\nfavorite-apps=" + gvariantOf(d.ids.mid(0, 30)) + u'\n').toUtf8());
    // Set in this process so that the tool inherits them as its child. Both stay set for the
    // benchmarks that run afterwards.
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(QFileInfo(schema).absolutePath()));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    for (auto _ : state) {
        const std::optional<QString> text =
            DesktopSettings::gsettingsGet(QStringLiteral("org.gnome.shell"), QStringLiteral("favorite-apps"));
        if (!text)
            state.SkipWithError("no answer");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(settingsTool)->Unit(benchmark::kMillisecond);

// The GUI thread: the rows replaced and the Dock's first frame with N icons looked up and drawn.
void firstFrame(benchmark::State& state)
{
    Desktop& d = desktop();
    QList<DockApp> apps;
    // The entries are read before the loop, so the frame time holds no parsing. appAt() must find
    // each location, because its result is dereferenced without a test.
    for (const QString& location : d.locations.mid(0, int(state.range(0))))
        apps << *DockReader::appAt(location);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    // With only the fixture's folder to search, the icons drawn are the generated ones and the
    // result doesn't depend on the themes installed on the machine.
    QIcon::setThemeSearchPaths({d.fixture->dataHome() + QStringLiteral("/icons")});
    QQmlEngine engine;
    UiSetup::prepareEngine(engine);
    QQuickWindow window;
    // The window grows with the row, at 51 pixels an icon plus 40: 295 wide for 5 favourites and
    // 5140 for 100.
    window.resize(int(state.range(0)) * 51 + 40, 120);
    window.show();
    for (auto _ : state) {
        QQmlComponent component(&engine);
        component.setData("import Vusk.Stage\nMacDock { loadsWhenShown: false }", QUrl());
        // The Dock is made anew in each pass and destroyed at the end of it, so the window never
        // holds two. Creating and destroying it are both part of the measured time.
        std::unique_ptr<QQuickItem> dock(qobject_cast<QQuickItem*>(component.create()));
        if (!dock) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        dock->setParentItem(window.contentItem());
        qobject_cast<DockModel*>(dock->property("model").value<QObject*>())->setApps(apps);
        // Grabbing renders the scene at once and returns the pixels, so the pass can't end before
        // the icons are drawn.
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(firstFrame)->Arg(5)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object comes first because the benchmarks create windows and icons, which
    // need it.
    QGuiApplication app(argc, argv);
    UiSetup::prepareApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
