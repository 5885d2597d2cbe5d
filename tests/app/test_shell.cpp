// The real application on a desktop: Xvfb with openbox, a private session bus with a tray watcher
// of this test, and the engine talking to a scripted model server. Everything is driven as a user
// would: tray calls over D-Bus, keys and clicks through XTest, signals and a second start.
#include "EventWait.h"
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros that clash with Qt's names.
#undef Bool
#undef Status
#undef None
#undef Unsorted

#include <csignal>

namespace {

using TrayWatcher::call;
using TrayWatcher::FakeWatcher;
using TrayWatcher::MenuEntry;
using TrayWatcher::topLevelEntries;


const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
const QString kEngine = QStringLiteral(VUSK_HELPER_DIR "/vandrelis");
// Starting the sanitized app and its engine on a loaded machine takes seconds; only a failure waits this
// long.
constexpr int kWaitMs = kEventWaitMs * 2;

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

QString socketPath()
{
    return dataDir() + QLatin1String("/vusk.sock");
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool g_grabRefused = false;

int noteGrabRefusal(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_grabRefused = true;
    return 0;
}

// The X server as the test sees it: the window manager's client list, windows' properties and
// state, and XTest input.
class Desktop
{
public:
    Desktop() : m_display(XOpenDisplay(nullptr))
    {
        // Windows come and go under the test's feet: a vanished window is not an error here.
        XSetErrorHandler(ignoreXErrors);
        if (m_display)
            m_root = DefaultRootWindow(m_display);
    }
    ~Desktop()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    QList<Window> clients() const
    {
        QList<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_root, atom("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            const auto* windows = reinterpret_cast<const Window*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << windows[i];
            XFree(data);
        }
        return out;
    }

    // The window on top of the window manager's stacking order.
    Window topClient() const { return windowProperty(m_root, "_NET_CLIENT_LIST_STACKING", true); }

    // The window that has the keyboard, as the window manager announces it.
    Window activeClient() const { return windowProperty(m_root, "_NET_ACTIVE_WINDOW", false); }

    QString wmName(Window window) const
    {
        XTextProperty text{};
        QString name;
        if (XGetWMName(m_display, window, &text) && text.value) {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success && count > 0 &&
                list) {
                name = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            }
            XFree(text.value);
        }
        return name;
    }

    Window findClient(const QString& name) const
    {
        for (Window window : clients())
            if (wmName(window) == name)
                return window;
        return 0;
    }

    bool isViewable(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    QSize minimumSize(Window window) const
    {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(m_display, window, &hints, &supplied) || !(hints.flags & PMinSize))
            return {};
        return {hints.min_width, hints.min_height};
    }

    // The client area on the root window.
    QRect geometry(Window window) const
    {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth))
            return {};
        XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child);
        return {x, y, int(width), int(height)};
    }

    // left, right, top, bottom of the window manager's frame.
    QList<long> frameExtents(Window window) const
    {
        QList<long> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, atom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            const auto* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << values[i];
            XFree(data);
        }
        return out;
    }

    // Asks the window manager to close the window, as its close button does.
    void closeThroughWindowManager(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_CLOSE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[1] = 2; // from a pager or a user's action
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, False);
    }

    // Presses the keys in order, then lets them go in reverse order.
    void chord(const QList<KeySym>& keys)
    {
        for (KeySym key : keys)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, CurrentTime);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, CurrentTime);
        XSync(m_display, False);
    }

    void type(const QByteArray& lowerAscii)
    {
        for (char c : lowerAscii)
            chord({c == ' ' ? KeySym(XK_space) : KeySym(c)});
    }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    // Whether nobody holds the pointer. A click on a window is held by the window manager's grab
    // until it has focused the window and replayed the click to it; keys typed before that reach
    // the window ahead of the click.
    bool pointerIsFree()
    {
        const int status = XGrabPointer(m_display, m_root, False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, 0, 0, CurrentTime);
        if (status == GrabSuccess)
            XUngrabPointer(m_display, CurrentTime);
        XSync(m_display, False);
        return status == GrabSuccess;
    }

    // Whether another client may grab the chord on the root window now (nobody holds it).
    bool chordIsFree(KeySym key, unsigned int modifiers)
    {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XSync(m_display, False);
        g_grabRefused = false;
        XSetErrorHandler(noteGrabRefusal);
        XGrabKey(m_display, code, modifiers, m_root, False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        const bool free = !g_grabRefused;
        XUngrabKey(m_display, code, modifiers, m_root);
        XSync(m_display, False);
        XSetErrorHandler(ignoreXErrors);
        return free;
    }

private:
    // The first or last window of a window-list property.
    Window windowProperty(Window on, const char* name, bool last) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(m_display, on, atom(name), 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (count > 0)
                found = reinterpret_cast<const Window*>(data)[last ? count - 1 : 0];
            XFree(data);
        }
        return found;
    }

    Display* m_display = nullptr;
    Window m_root = 0;
};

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

// The app under test, its standard error kept and echoed for the log of a failing run.
class App
{
public:
    QProcess process;
    QByteArray errors;

    void start(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] {
            const QByteArray chunk = process.readAllStandardError();
            errors += chunk;
            std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
        });
        process.start(kApp, {});
    }

    bool said(const QByteArray& text) const { return errors.contains(text); }
    bool running() const { return process.state() != QProcess::NotRunning; }
    qint64 pid() const { return process.processId(); }

    bool exitedCleanly() const
    {
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    // Leaves nothing behind whatever state a failed test left it in.
    void end()
    {
        if (!running())
            return;
        // Waits serving the bus: the app may call this process's tray watcher while it quits.
        signal(SIGTERM);
        if (!QTest::qWaitFor([this] { return !running(); }, kWaitMs)) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }
};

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
        const QRect client = m_desktop.geometry(m_cockpit);
        QCOMPARE(client.size(), QSize(1140, 752));
        const QList<long> extents = m_desktop.frameExtents(m_cockpit);
        QCOMPARE(extents.size(), 4);
        QCOMPARE(client.topLeft() - QPoint(int(extents[0]), int(extents[2])), QPoint(70, 24));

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
