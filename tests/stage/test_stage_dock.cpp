#include "DockFixture.h"
#include "DockModel.h"
#include "DockReader.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using DockReader::Desktop;

namespace {

struct Call
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

class RecordingLauncher : public DockLauncher
{
public:
    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               QString*) override
    {
        calls.append({program, arguments, workingDirectory});
        return true;
    }
    QList<Call> calls;
};

QStringList namesOf(const QList<DockApp>& apps)
{
    QStringList names;
    for (const DockApp& app : apps)
        names << app.name;
    return names;
}

// GSettings as a fixed table, recording what was asked.
struct FakeSettings
{
    QHash<QString, QString> values; // "schema key" -> text
    QStringList asked;
    DesktopSettings::SettingsReader reader()
    {
        return [this](const QString& schema, const QString& key) -> std::optional<QString> {
            asked << schema + u' ' + key;
            const auto found = values.constFind(schema + u' ' + key);
            return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
        };
    }
};

} // namespace

class TestStageDock : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DockFixture> m_fixture;

    // A desktop with a file manager, an editor and the defaults of every fallback kind.
    DockFixture& desktop(const QString& currentDesktop = QStringLiteral("GNOME"))
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_fixture = std::make_unique<DockFixture>(m_dir->path());
        DockFixture& f = *m_fixture;
        f.activate(currentDesktop);
        const QString system = f.systemData() + QStringLiteral("/applications");
        f.addEntry(QStringLiteral("files.desktop"), QStringLiteral("Arquivos"), QStringLiteral("/usr/bin/files %U"),
                   QStringLiteral("fixture-files"), {}, system);
        f.addEntry(QStringLiteral("editor.desktop"), QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor %F"),
                   {}, {}, system);
        f.addEntry(QStringLiteral("web.desktop"), QStringLiteral("Navegador"), QStringLiteral("/usr/bin/web %u"), {},
                   {}, system);
        f.addEntry(QStringLiteral("mail.desktop"), QStringLiteral("Correio"), QStringLiteral("/usr/bin/mail %u"), {},
                   {}, system);
        f.addEntry(QStringLiteral("player.desktop"), QStringLiteral("Música"), QStringLiteral("/usr/bin/player %U"),
                   {}, {}, system);
        f.addEntry(QStringLiteral("org.gnome.Settings.desktop"), QStringLiteral("Configurações"),
                   QStringLiteral("/usr/bin/gnome-control-center"), {}, {}, system);
        f.addEntry(QStringLiteral("systemsettings.desktop"), QStringLiteral("Configurações do KDE"),
                   QStringLiteral("/usr/bin/systemsettings"), {}, {}, system);
        f.addEntry(QStringLiteral("org.gnome.Terminal.desktop"), QStringLiteral("Terminal"),
                   QStringLiteral("/usr/bin/gnome-terminal"), {}, {}, system);
        f.setDefault(QStringLiteral("inode/directory"), QStringLiteral("files.desktop"));
        f.setDefault(QStringLiteral("x-scheme-handler/https"), QStringLiteral("web.desktop"));
        f.setDefault(QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("mail.desktop"));
        f.setDefault(QStringLiteral("text/plain"), QStringLiteral("editor.desktop"));
        f.setDefault(QStringLiteral("audio/mpeg"), QStringLiteral("player.desktop"));
        return f;
    }

    const QStringList kFallback = {QStringLiteral("Arquivos"), QStringLiteral("Navegador"), QStringLiteral("Correio"),
                                   QStringLiteral("Editor"), QStringLiteral("Música"),
                                   QStringLiteral("Configurações"), QStringLiteral("Terminal")};

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("pt_BR"))); }

    void plasmaLaunchersOfTaskManagersOnly()
    {
        const QByteArray appletsrc = R"([Containments][2][Applets][5][Configuration][General]
launchers=applications:files.desktop,file:///opt/My%20Apps/a.desktop,preferred://browser

[Containments][2][Applets][5]
immutability=1
plugin=org.kde.plasma.icontasks

[Containments][2][Applets][6]
plugin=org.kde.plasma.kickoff

[Containments][2][Applets][6][Configuration][General]
launchers=applications:ignored.desktop

[Containments][7][Applets][9]
plugin=org.kde.plasma.taskmanager

[Containments][7][Applets][9][Configuration][General]
launchers[$i]=applications:with\,comma.desktop,applications:\sspaced.desktop
)";
        QCOMPARE(DockReader::plasmaLaunchers(appletsrc),
                 (QStringList{"applications:files.desktop", "file:///opt/My%20Apps/a.desktop", "preferred://browser",
                              "applications:with,comma.desktop", "applications: spaced.desktop"}));
        QVERIFY(DockReader::plasmaLaunchers("not a config\n[[[\n=").isEmpty());
    }

    void xfceLaunchersInPanelOrder()
    {
        const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="panels" type="array">
    <value type="int" value="2"/>
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="3"/>
      </property>
    </property>
    <property name="panel-2" type="empty">
      <property name="plugin-ids" type="array">
        <value type="int" value="4"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="launcher">
      <property name="items" type="array">
        <value type="string" value="a.desktop"/>
        <value type="string" value="b.desktop"/>
      </property>
    </property>
    <property name="plugin-3" type="string" value="tasklist"/>
    <property name="plugin-4" type="string" value="launcher">
      <property name="items" type="array">
        <value type="string" value="c.desktop"/>
      </property>
    </property>
    <property name="plugin-9" type="string" value="launcher">
      <property name="items" type="array">
        <value type="string" value="not-on-a-panel.desktop"/>
      </property>
    </property>
  </property>
</channel>
)";
        const std::optional<QList<DockReader::XfceLauncher>> launchers = DockReader::xfceLaunchers(xml);
        QVERIFY(launchers);
        QCOMPARE(launchers->size(), 2);
        QCOMPARE(launchers->at(0).plugin, QStringLiteral("plugin-4"));
        QCOMPARE(launchers->at(0).items, QStringList{"c.desktop"});
        QCOMPARE(launchers->at(1).plugin, QStringLiteral("plugin-1"));
        QCOMPARE(launchers->at(1).items, (QStringList{"a.desktop", "b.desktop"}));
        QVERIFY(!DockReader::xfceLaunchers("<channel><property name=\"plugins\">"));
    }

    // The entries GNOME names, in order; one gone, one not an id, an empty translated name, a
    // name with ".app" inside and no Name at all.
    void gnomeFavourites()
    {
        DockFixture& f = desktop();
        f.addEntry(QStringLiteral("blank.desktop"), QStringLiteral("Em branco"), QStringLiteral("/usr/bin/blank"), {},
                   QStringLiteral("Name[pt_BR]=\n"));
        f.addEntry(QStringLiteral("org.example.app.Viewer.desktop"), QString(), QStringLiteral("/usr/bin/viewer"));
        f.addEntry(QStringLiteral("hidden.desktop"), QStringLiteral("Oculto"), QStringLiteral("/usr/bin/hidden"), {},
                   QStringLiteral("Hidden=true\n"));
        FakeSettings settings;
        settings.values.insert(QStringLiteral("org.gnome.shell favorite-apps"),
                               QStringLiteral("['gone.desktop', 'editor.desktop', 'not an id', '../files.desktop', "
                                              "'hidden.desktop', 'org.example.app.Viewer.desktop', 'blank.desktop', "
                                              "'editor.desktop']"));
        const QList<DockApp> apps = DockReader::load({Desktop::Gnome, settings.reader()});
        QCOMPARE(settings.asked, QStringList{"org.gnome.shell favorite-apps"});
        QCOMPARE(namesOf(apps), (QStringList{"Arquivos", "Editor", "org.example.app.Viewer", "Em branco", "Editor"}));
        QCOMPARE(apps.at(0).icon, QStringLiteral("fixture-files"));
        QCOMPARE(apps.at(1).id, QStringLiteral("editor"));
        QCOMPARE(apps.at(1).location, f.systemData() + QStringLiteral("/applications/editor.desktop"));
    }

    void cinnamonFavouritesWithOrigin()
    {
        desktop(QStringLiteral("X-Cinnamon"));
        FakeSettings settings;
        settings.values.insert(QStringLiteral("org.cinnamon favorite-apps"),
                               QStringLiteral("['editor.desktop:flatpak', 'web.desktop']"));
        const QList<DockApp> apps = DockReader::load({Desktop::Cinnamon, settings.reader()});
        QCOMPARE(settings.asked, QStringList{"org.cinnamon favorite-apps"});
        QCOMPARE(namesOf(apps), (QStringList{"Arquivos", "Editor", "Navegador"}));
    }

    // No user entry (no schema, a malformed array, only entries that are gone): the file manager
    // and then the defaults that exist; exactly one entry that exists: no defaults.
    void fallbackWhenNoFavouriteExists_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no schema") << false << QString() << kFallback;
        QTest::newRow("not an array of strings") << true << "['editor.desktop', 7]" << kFallback;
        QTest::newRow("only gone entries") << true << "['gone.desktop', 'also-gone.desktop']" << kFallback;
        QTest::newRow("one entry that exists") << true << "['gone.desktop', 'mail.desktop']"
                                               << QStringList{"Arquivos", "Correio"};
    }
    void fallbackWhenNoFavouriteExists()
    {
        QFETCH(bool, hasKey);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        desktop();
        FakeSettings settings;
        if (hasKey)
            settings.values.insert(QStringLiteral("org.gnome.shell favorite-apps"), text);
        QCOMPARE(namesOf(DockReader::load({Desktop::Gnome, settings.reader()})), expected);
    }

    void fallbackKeepsWhatExistsInItsOrder()
    {
        DockFixture& f = desktop(QStringLiteral("KDE"));
        QFile::remove(f.systemData() + QStringLiteral("/applications/mail.desktop"));
        // The desktop's own settings program comes before the others'.
        QCOMPARE(namesOf(DockReader::load({Desktop::Kde, {}})),
                 (QStringList{"Arquivos", "Navegador", "Editor", "Música", "Configurações do KDE", "Terminal"}));
        QFile::remove(f.configHome() + QStringLiteral("/mimeapps.list"));
        QFile::remove(f.systemData() + QStringLiteral("/applications/systemsettings.desktop"));
        QFile::remove(f.systemData() + QStringLiteral("/applications/org.gnome.Terminal.desktop"));
        QCOMPARE(namesOf(DockReader::load({Desktop::Other, {}})), QStringList{"Configurações"});
    }

    void plasmaFavourites()
    {
        DockFixture& f = desktop(QStringLiteral("KDE"));
        f.addEntry(QStringLiteral("tool.desktop"), QStringLiteral("Ferramenta"), QStringLiteral("/usr/bin/tool"), {}, {},
                   f.dataHome() + QStringLiteral("/My Apps"));
        f.writeConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"),
                      QStringLiteral("[Containments][1][Applets][2]\nplugin=org.kde.plasma.taskmanager\n\n"
                                     "[Containments][1][Applets][2][Configuration][General]\n"
                                     "launchers=applications:editor.desktop,file://%1/My%20Apps/tool.desktop,"
                                     "preferred://browser,applications:gone.desktop,bogus,preferred://filemanager\n")
                          .arg(f.dataHome())
                          .toUtf8());
        QCOMPARE(namesOf(DockReader::load({Desktop::Kde, {}})),
                 (QStringList{"Arquivos", "Editor", "Ferramenta", "Navegador", "Arquivos"}));
    }

    void xfceFavourites()
    {
        DockFixture& f = desktop(QStringLiteral("XFCE"));
        f.addEntry(QStringLiteral("17000000001.desktop"), QStringLiteral("Lançador"), QStringLiteral("/usr/bin/own"),
                   {}, {}, f.configHome() + QStringLiteral("/xfce4/panel/launcher-3"));
        f.writeConfig(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"), R"(<channel name="xfce4-panel">
  <property name="plugins" type="empty">
    <property name="plugin-3" type="string" value="launcher">
      <property name="items" type="array">
        <value type="string" value="17000000001.desktop"/>
        <value type="string" value="../launcher-3/17000000001.desktop"/>
        <value type="string" value="editor.desktop"/>
        <value type="string" value=""/>
        <value type="string" value="gone.desktop"/>
      </property>
    </property>
  </property>
</channel>)");
        QCOMPARE(namesOf(DockReader::load({Desktop::Xfce, {}})), (QStringList{"Arquivos", "Lançador", "Editor"}));
    }

    // The real settings tool over a compiled schema: a key that is set, and a schema that does
    // not exist (no abort, no entries).
    void gsettingsTool()
    {
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
        if (compiler.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
            QSKIP("the GLib tools are not installed (libglib2.0-bin)");
        DockFixture& f = desktop(QStringLiteral("GNOME"));
        const QString schemas = f.writeConfig(QStringLiteral("schemas/org.gnome.shell.gschema.xml"),
                                              R"(<schemalist><schema id="org.gnome.shell" path="/org/gnome/shell/">
<key name="favorite-apps" type="as"><default>['files.desktop']</default></key>
</schema></schemalist>)");
        QCOMPARE(QProcess::execute(compiler, {QFileInfo(schemas).absolutePath()}), 0);
        f.writeConfig(QStringLiteral("glib-2.0/settings/keyfile"),
                      "[org/gnome/shell]\nfavorite-apps=['web.desktop', 'it\\'s-gone.desktop', 'editor.desktop']\n");
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(QFileInfo(schemas).absolutePath()));
        qputenv("GSETTINGS_BACKEND", "keyfile");
        const std::optional<QString> text =
            DesktopSettings::gsettingsGet(QStringLiteral("org.gnome.shell"), QStringLiteral("favorite-apps"));
        QVERIFY(text);
        QCOMPARE(*DesktopSettings::parseStringArray(*text),
                 (QStringList{"web.desktop", "it's-gone.desktop", "editor.desktop"}));
        QVERIFY(!DesktopSettings::gsettingsGet(QStringLiteral("org.cinnamon"), QStringLiteral("favorite-apps")));
        QCOMPARE(namesOf(DockReader::load()), (QStringList{"Arquivos", "Navegador", "Editor"}));
        qunsetenv("GSETTINGS_SCHEMA_DIR");
        qunsetenv("GSETTINGS_BACKEND");
    }

    // The argument list of the Exec line, as the recording launcher receives it.
    void launchArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("field codes dropped") << "/usr/bin/web %U --new %f %%done" << "/usr/bin/web"
                                             << QStringList{"--new", "%done"};
        QTest::newRow("quoted arguments") << "\"/opt/My App/run\" --title \"two words\" \"a \\\"q\\\"\""
                                          << "/opt/My App/run" << QStringList{"--title", "two words", "a \"q\""};
        QTest::newRow("program found on PATH") << "sh -c \"echo hi; exit\""
                                               << QStandardPaths::findExecutable(QStringLiteral("sh"))
                                               << QStringList{"-c", "echo hi; exit"};
        QTest::newRow("shell characters stay words") << "/usr/bin/tool ;rm -rf ~ | cat"
                                                     << "/usr/bin/tool" << QStringList{";rm", "-rf", "~", "|", "cat"};
    }
    void launchArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        DockFixture& f = desktop();
        f.addEntry(QStringLiteral("target.desktop"), QStringLiteral("Alvo"), exec, {}, QStringLiteral("Path=/tmp\n"));
        const std::optional<DockApp> app = DockReader::appWithId(QStringLiteral("target.desktop"));
        QVERIFY(app);
        RecordingLauncher launcher;
        QVERIFY(DockReader::launch(*app, launcher));
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.at(0).program, program);
        QCOMPARE(launcher.calls.at(0).arguments, arguments);
        QCOMPARE(launcher.calls.at(0).workingDirectory, QStringLiteral("/tmp"));
    }

    void launchFailuresStartNothing()
    {
        DockFixture& f = desktop();
        RecordingLauncher launcher;
        const QString missing = f.addEntry(QStringLiteral("missing.desktop"), QStringLiteral("Sem programa"),
                                           QStringLiteral("no-such-program-of-the-fixture %U"));
        f.addEntry(QStringLiteral("quote.desktop"), QStringLiteral("Aspas"), QStringLiteral("\"/usr/bin/x"));
        const QString removed = f.addEntry(QStringLiteral("removed.desktop"), QStringLiteral("Removido"),
                                           QStringLiteral("/usr/bin/removed"));
        for (const QString& id : {"missing.desktop", "quote.desktop", "removed.desktop"}) {
            const std::optional<DockApp> app = DockReader::appWithId(id);
            QVERIFY2(app, qPrintable(id));
            if (app->location == removed)
                QFile::remove(removed);
            QVERIFY(!DockReader::launch(*app, launcher));
            QVERIFY(!DockReader::launch(*app, launcher)); // logged once, silent again
        }
        QVERIFY(launcher.calls.isEmpty());
        Q_UNUSED(missing);
    }

    // The default launcher starts the real program, detached, with the entry's arguments.
    void launchStartsTheProgram()
    {
        DockFixture& f = desktop();
        const QString out = m_dir->filePath(QStringLiteral("args.txt"));
        const QString script = m_dir->filePath(QStringLiteral("record.sh"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                           .arg(out)
                           .toUtf8());
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        f.addEntry(QStringLiteral("recorder.desktop"), QStringLiteral("Gravador"),
                   QStringLiteral("\"%1\" %U \"a b\" $HOME").arg(script));
        const std::optional<DockApp> app = DockReader::appWithId(QStringLiteral("recorder.desktop"));
        QVERIFY(app);
        QVERIFY(DockReader::launch(*app));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("a b\n$HOME\n"));
    }

    // The model reads on a worker, replaces its rows when the list arrives, and a second request
    // while reading reads once more afterwards.
    void modelLoadsAndLaunchesOnce()
    {
        DockFixture& f = desktop(QStringLiteral("KDE"));
        f.writeConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"),
                      "[Containments][1][Applets][2]\nplugin=org.kde.plasma.taskmanager\n"
                      "[Containments][1][Applets][2][Configuration][General]\n"
                      "launchers=applications:editor.desktop,applications:web.desktop\n");
        DockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &DockModel::loaded);
        model.load();
        QVERIFY(model.loading());
        model.load();
        QVERIFY(loaded.wait(30000));
        if (loaded.size() < 2)
            QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.size(), 2);
        QVERIFY(!model.loading());
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.data(model.index(1), DockModel::NameRole).toString(), QStringLiteral("Editor"));
        QCOMPARE(model.data(model.index(0), DockModel::IconNameRole).toString(), QStringLiteral("fixture-files"));

        RecordingLauncher launcher;
        DockLauncher::setShared(&launcher);
        QVERIFY(model.launch(2));
        QVERIFY(!model.launch(3));
        DockLauncher::setShared(nullptr);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.at(0).program, QStringLiteral("/usr/bin/web"));
        QVERIFY(launcher.calls.at(0).arguments.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStageDock)
#include "test_stage_dock.moc"
