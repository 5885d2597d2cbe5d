// The real application on a desktop: Xvfb with openbox, a private session bus with a tray watcher
// of this test, and the engine talking to a scripted model server. Everything is driven as a user
// would: tray calls over D-Bus, keys and clicks through XTest, signals and a second start.
#include "AppOnDesktop.h"
#include "TrayWatcher.h"
#include "helpers/engine/ScriptedModelServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

using TrayWatcher::call;
using TrayWatcher::FakeWatcher;
using TrayWatcher::MenuEntry;
using TrayWatcher::topLevelEntries;
using namespace AppOnDesktop;

const QString kEngine = QStringLiteral(VUSK_HELPER_DIR "/vandrelis");

// The parent of every process, from /proc.
QHash<qint64, qint64> parents()
{
    QHash<qint64, qint64> out;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QLatin1String("/proc/") + name + QLatin1String("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            out.insert(pid, fields.at(1).toLongLong());
    }
    return out;
}

bool runsEngine(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() ==
           QFileInfo(kEngine).canonicalFilePath();
}

// The engine processes among the descendants of `ancestor`.
QList<qint64> enginesUnder(qint64 ancestor)
{
    const QHash<qint64, qint64> parentOf = parents();
    QList<qint64> out;
    for (auto it = parentOf.begin(); it != parentOf.end(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parentOf.value(up, 0)) {
            if (up == ancestor) {
                if (runsEngine(it.key()))
                    out << it.key();
                break;
            }
        }
    }
    return out;
}

// The text of the last user message of a chat-completions request.
QString lastUserText(const QJsonObject& body)
{
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() != QLatin1String("user"))
            continue;
        const QJsonValue content = message.value(QStringLiteral("content"));
        if (content.isString())
            return content.toString();
        QString text;
        for (const QJsonValue& part : content.toArray())
            text += part.toObject().value(QStringLiteral("text")).toString();
        return text;
    }
    return {};
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private:
    FakeWatcher m_watcher;
    Desktop m_desktop;
    App m_app;
    Window m_cockpit = 0;

    // The item of the running app, once it registered.
    FakeWatcher::Item item() const { return m_watcher.items.value(m_watcher.items.size() - 1); }

    QDBusMessage callItem(const QString& method, const QVariantList& arguments = {})
    {
        const FakeWatcher::Item it = item();
        return call(it.service, it.path, QStringLiteral("org.kde.StatusNotifierItem"), method, arguments);
    }

    QString menuPath()
    {
        const FakeWatcher::Item it = item();
        const QDBusMessage reply = call(
            it.service, it.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    }

    QList<MenuEntry> menu()
    {
        const QDBusMessage reply = call(item().service, menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {};
        return topLevelEntries(reply.arguments().at(1).value<QDBusArgument>());
    }

    QDBusMessage clickMenuItem(const QString& label)
    {
        int id = -1;
        for (const MenuEntry& entry : menu())
            if (entry.label == label)
                id = entry.id;
        if (id < 0)
            return {};
        return call(item().service, menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                    QStringLiteral("Event"),
                    {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    }

    // Starts the app and waits for its tray item and its cockpit on screen.
    void startApp(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        m_watcher.items.clear();
        m_cockpit = 0;
        m_app.errors.clear();
        m_app.start(env);
        QVERIFY(m_app.process.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.items.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), kWaitMs);
    }

    void needApp()
    {
        if (!m_app.running() || !m_cockpit)
            QSKIP("the app did not start (see startsWithItsCockpitAndTray)");
    }

    // Shown again through the tray when an earlier step left it hidden.
    void ensureCockpitShown()
    {
        if (!m_desktop.isViewable(m_cockpit))
            callItem(QStringLiteral("Activate"), {0, 0});
        // Fails the calling test when the cockpit stays hidden.
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_desktop.isOpen(), "no X display");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        // openbox's stock key bindings hold Alt+Space (its window menu); a desktop where the chord
        // is free is the one where the app can have it.
        const QString rc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QLatin1String("/openbox/rc.xml");
        QFile stock(QStringLiteral("/etc/xdg/openbox/rc.xml"));
        QVERIFY(stock.open(QIODevice::ReadOnly));
        QByteArray config = stock.readAll();
        const qsizetype from = config.indexOf("<keybind key=\"A-space\">");
        if (from >= 0)
            config.remove(from, config.indexOf("</keybind>", from) + 10 - from);
        QDir().mkpath(QFileInfo(rc).path());
        QFile mine(rc);
        QVERIFY(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mine.write(config);
        mine.close();
        QCOMPARE(QProcess::execute(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.chordIsFree(XK_space, Mod1Mask), kWaitMs);
    }

    void cleanupTestCase() { m_app.end(); }

    // The start-up line on the console, the cockpit window's title, minimum size and frame, and
    // the tray item's menu.
    void startsWithItsCockpitAndTray()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_app.said(("[Vusk] [app] Vandrelis Vusk iniciou · log em " + dataDir() +
                                             QLatin1String("/logs/vusk.log"))
                                                .toUtf8()),
                                 kWaitMs);

        // Shown last, the cockpit ends start-up in front (of the permissions window among others).
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.topClient(), m_cockpit, kWaitMs);
        QCOMPARE(m_desktop.minimumSize(m_cockpit), QSize(720, 460));
        // On the 1280×800 screen with no panel: 1140 × min(760, 800 − 48), its frame's corner at
        // the centring offsets; the window manager's title bar and borders go around that size.
        QCOMPARE(m_desktop.geometry(m_cockpit).size(), QSize(1140, 752));
        QCOMPARE(m_desktop.framePosition(m_cockpit), QPoint(70, 24));

        const QList<MenuEntry> entries = menu();
        QStringList labels;
        for (const MenuEntry& entry : entries)
            labels << entry.label;
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("Abrir Vandrelis  (Alt+Espaço)"), QStringLiteral("Atividade…"),
                              QStringLiteral("-"), QStringLiteral("Configurações…"),
                              QStringLiteral("Verificar atualizações…"), QStringLiteral("-"),
                              QStringLiteral("Sair")}));
    }

    // The tray item's Activate hides a visible cockpit and shows a hidden one: the same window.
    void trayActivateTogglesTheCockpit()
    {
        needApp();
        ensureCockpitShown();
        QCOMPARE(callItem(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        QCOMPARE(callItem(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        // openbox lists a window again some time after mapping it.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.findClient(QStringLiteral("Vandrelis")), m_cockpit, kWaitMs);

        // Closed from its frame, it is only hidden: the app goes on and the tray brings it back.
        m_desktop.closeThroughWindowManager(m_cockpit);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        QVERIFY(!menuPath().isEmpty());
        QVERIFY(m_app.running());
        QCOMPARE(callItem(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0 &&
                                     m_desktop.isViewable(m_cockpit),
                                 kWaitMs);
    }

    // "Configurações…" opens the settings window in front.
    void settingsItemOpensTheSettingsWindow()
    {
        needApp();
        QCOMPARE(clickMenuItem(QStringLiteral("Configurações…")).type(), QDBusMessage::ReplyMessage);
        Window settings = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (settings = m_desktop.findClient(QStringLiteral("Configurações — Vandrelis Vusk"))) != 0,
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(settings), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.topClient(), settings, kWaitMs);
        m_desktop.closeThroughWindowManager(settings);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(settings), kWaitMs);
        QVERIFY(m_app.running());
    }

    // Alt+Space from anywhere hides the cockpit, and pressed again shows it.
    void altSpaceTogglesTheCockpit()
    {
        needApp();
        ensureCockpitShown();
        m_desktop.chord({XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        m_desktop.chord({XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        // One toggle per press: after a round trip through the app it is still shown.
        QVERIFY(!menuPath().isEmpty());
        QVERIFY(m_desktop.isViewable(m_cockpit));
    }

    // Starting the app again brings the running one's hidden cockpit back and ends at once.
    void secondStartShowsTheCockpit()
    {
        needApp();
        ensureCockpitShown();
        QCOMPARE(callItem(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(kApp, {});
        QVERIFY(second.waitForFinished(kWaitMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.topClient(), m_cockpit, kWaitMs);
        QVERIFY(m_app.running());
    }

    // "Sair" in the tray menu quits through the shut-down: exit 0 and the control socket gone.
    void sairQuitsTheApp()
    {
        needApp();
        QCOMPARE(clickMenuItem(QStringLiteral("Sair")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.running(), kWaitMs);
        QVERIFY2(m_app.exitedCleanly(), m_app.errors.right(3000).constData());
        QVERIFY(!QFileInfo::exists(socketPath()));
    }

    // Super+Alt+Esc in the middle of a turn kills the engine and frees the conversation: the next
    // prompt goes to a new engine at once. SIGTERM, while that engine waits for an approval, ends
    // the app with no engine left.
    void panicStopsATurnAndSigtermEndsTheApp()
    {
        m_app.end();
        QProcess signIn;
        signIn.setProcessChannelMode(QProcess::ForwardedChannels);
        signIn.start(kApp, {QStringLiteral("--sign-in-with-key")});
        QVERIFY(signIn.waitForStarted(kWaitMs));
        signIn.write("sk-local-shell-test\n");
        signIn.closeWriteChannel();
        QVERIFY(signIn.waitForFinished(kWaitMs));
        QCOMPARE(signIn.exitCode(), 0);

        // The first answer starts streaming and holds the rest; the second one answers at once; the
        // third asks to run a command the user must approve.
        ScriptedModelServer model(
            {ScriptedModelServer::streamed({QStringLiteral("Vou "), QStringLiteral("olhar.")}, {}, true),
             ScriptedModelServer::text(QStringLiteral("Pronto.")),
             ScriptedModelServer::streamed(
                 {},
                 {QJsonObject{{"id", "b1"},
                              {"name", "Bash"},
                              {"arguments", QJsonObject{{"command", "rm -rf /tmp/vusk-nada"}}}}},
                 true)});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VUSK_API_BASE_URL"), model.baseUrl());
        startApp(env);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(enginesUnder(m_app.pid()).size() == 1, kWaitMs);
        const qint64 first = enginesUnder(m_app.pid()).value(0);

        const auto prompt = [this](const QByteArray& text) {
            // The composer sits at the bottom of the conversation column, on the left.
            const QRect client = m_desktop.geometry(m_cockpit);
            m_desktop.click(client.bottomLeft() + QPoint(120, -44));
            // Keys typed before the window manager hands the cockpit the keyboard would go elsewhere.
            QTRY_COMPARE_WITH_TIMEOUT(m_desktop.activeClient(), m_cockpit, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_desktop.pointerIsFree(), kWaitMs);
            m_desktop.type(text);
            m_desktop.chord({XK_Return});
        };
        prompt("ola");
        QTRY_COMPARE_WITH_TIMEOUT(model.requests().size(), 1, kWaitMs);
        QCOMPARE(lastUserText(model.requests().at(0).body), QStringLiteral("ola"));

        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_Escape});
        QTRY_VERIFY_WITH_TIMEOUT(!enginesUnder(m_app.pid()).contains(first), kWaitMs);
        QVERIFY(m_app.running());

        // A busy conversation would queue this prompt; a free one starts the engine and sends it.
        prompt("de novo");
        QTRY_COMPARE_WITH_TIMEOUT(model.requests().size(), 2, kWaitMs);
        QCOMPARE(lastUserText(model.requests().at(1).body), QStringLiteral("de novo"));
        const QList<qint64> engines = enginesUnder(m_app.pid());
        QCOMPARE(engines.size(), 1);
        QVERIFY(engines.first() != first);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.said("[Vusk] [engine] result success"), kWaitMs);

        // A tool call that needs the user's approval brings the hidden cockpit to the front.
        prompt("apague");
        QTRY_COMPARE_WITH_TIMEOUT(model.requests().size(), 3, kWaitMs);
        QCOMPARE(callItem(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        while (model.sendNextEvent()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.topClient(), m_cockpit, kWaitMs);
        QCOMPARE(enginesUnder(m_app.pid()), engines);

        m_app.signal(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.running(), kWaitMs);
        QVERIFY2(m_app.exitedCleanly(), m_app.errors.right(3000).constData());
        QVERIFY(!QFileInfo::exists(socketPath()));
        QVERIFY(!runsEngine(engines.first()));
    }
};

QTEST_GUILESS_MAIN(TestShell)
#include "test_shell.moc"
