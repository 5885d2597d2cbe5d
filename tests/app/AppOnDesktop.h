#pragma once

// The real app on the test's desktop: the X server as the test sees it (the window manager's
// client list, windows' properties and state, XTest input) and the app's process.
#include "EventWait.h"

#include <QFile>
#include <QHash>
#include <QList>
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

#include <algorithm>
#include <csignal>
#include <cstdio>

// A step of a test function that ends it when the step failed.
#define STEP(call)                                                                                           \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

namespace AppOnDesktop {

inline const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
// Starting the sanitized app and its engine on a loaded machine takes seconds; only a failure waits this
// long.
inline constexpr int kWaitMs = kEventWaitMs * 2;

inline QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

inline QString socketPath()
{
    return dataDir() + QLatin1String("/vusk.sock");
}

inline int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

inline bool g_grabRefused = false;

inline int noteGrabRefusal(Display*, XErrorEvent* error)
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

    // The values of a property of 32-bit items (windows, atoms, cardinals), at most `most` of them.
    QList<unsigned long> values(Window on, const char* name, Atom type, long most) const
    {
        QList<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, on, atom(name), 0, most, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data) {
            // Xlib hands 32-bit items over as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << items[i];
            XFree(data);
        }
        return out;
    }

    QList<Window> clients() const
    {
        QList<Window> out;
        for (unsigned long window : values(m_root, "_NET_CLIENT_LIST", XA_WINDOW, 4096))
            out << Window(window);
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
        for (unsigned long value : values(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4))
            out << long(value);
        return out;
    }

    // The corner of the window manager's frame on the root window; null without a frame.
    QPoint framePosition(Window window) const
    {
        const QList<long> extents = frameExtents(window);
        if (extents.size() != 4)
            return {};
        return geometry(window).topLeft() - QPoint(int(extents[0]), int(extents[2]));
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

    // The names in the window's _NET_WM_STATE, in its order.
    QList<QByteArray> wmState(Window window) const
    {
        QList<QByteArray> out;
        for (unsigned long state : values(window, "_NET_WM_STATE", XA_ATOM, 64)) {
            char* name = XGetAtomName(m_display, Atom(state));
            out << QByteArray(name ? name : "");
            XFree(name);
        }
        return out;
    }

    // Whether the window manager keeps the window iconified (WM_STATE IconicState).
    bool isIconic(Window window) const
    {
        const QList<unsigned long> state = values(window, "WM_STATE", atom("WM_STATE"), 2);
        return !state.isEmpty() && long(state[0]) == IconicState;
    }

    // The part of the screen the window manager gives to windows (_NET_WORKAREA of the first desktop).
    QRect workArea() const
    {
        const QList<unsigned long> area = values(m_root, "_NET_WORKAREA", XA_CARDINAL, 4);
        if (area.size() != 4)
            return {};
        return QRect(int(long(area[0])), int(long(area[1])), int(area[2]), int(area[3]));
    }

    // Asks the window manager to add or remove _NET_WM_STATE names, as its menu or a double click on
    // the title bar does.
    void requestWmState(Window window, bool add, const char* first, const char* second = nullptr)
    {
        sendToWindowManager(window, "_NET_WM_STATE",
                            {add ? 1 : 0, long(atom(first)), second ? long(atom(second)) : 0, 2});
    }

    // Asks the window manager to give the window this client size, as dragging its frame's edge
    // does; the frame's corner stays.
    void requestSize(Window window, QSize size)
    {
        // Width and height given, north-west gravity, from the user.
        sendToWindowManager(
            window, "_NET_MOVERESIZE_WINDOW",
            {(1 << 10) | (1 << 11) | (2 << 12) | NorthWestGravity, 0, 0, size.width(), size.height()});
    }

    // Asks the window manager to iconify the window, as its button in the title bar does.
    void iconify(Window window) { sendToWindowManager(window, "WM_CHANGE_STATE", {IconicState}); }

    // Asks the window manager to give the window the keyboard, as a click in a task bar does.
    void activate(Window window) { sendToWindowManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime}); }

    // A plain window of the test's own, named `name` and mapped; the window manager frames it.
    Window makeWindow(const QString& name, QSize size)
    {
        const Window window = XCreateSimpleWindow(m_display, m_root, 0, 0, unsigned(size.width()),
                                                  unsigned(size.height()), 0, 0, 0xffffff);
        const QByteArray utf8 = name.toUtf8();
        Xutf8SetWMProperties(m_display, window, utf8.constData(), utf8.constData(), nullptr, 0, nullptr,
                             nullptr, nullptr);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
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
    void sendToWindowManager(Window window, const char* type, const QList<long>& data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        for (qsizetype i = 0; i < data.size() && i < 5; ++i)
            event.xclient.data.l[i] = data.at(i);
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, False);
    }

    // The first or last window of a window-list property.
    Window windowProperty(Window on, const char* name, bool last) const
    {
        const QList<unsigned long> windows = values(on, name, XA_WINDOW, 4096);
        return windows.isEmpty() ? 0 : Window(last ? windows.last() : windows.first());
    }

    Display* m_display = nullptr;
    Window m_root = 0;
};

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

// The activation requests applications send the window manager (_NET_ACTIVE_WINDOW from an
// application), as seen from a connection of their own that listens on the root window.
class ActivationRequests
{
public:
    ActivationRequests() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        // Qt sends them to the root window for the window manager and for whoever listens to the
        // root window's own structure.
        XSelectInput(m_display, DefaultRootWindow(m_display), StructureNotifyMask);
        XSync(m_display, False);
    }
    ~ActivationRequests()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    ActivationRequests(const ActivationRequests&) = delete;
    ActivationRequests& operator=(const ActivationRequests&) = delete;

    // How many the app has sent for `window` so far.
    int count(Window window)
    {
        if (!m_display)
            return 0;
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_type &&
                event.xclient.data.l[0] == 1)
                ++m_counts[event.xclient.window];
        }
        return m_counts.value(window);
    }

private:
    Display* m_display = nullptr;
    Atom m_type = 0;
    QHash<Window, int> m_counts;
};

// Signs the app in with an API key, as a user does from a terminal.
inline void signInWithKey(const QByteArray& key)
{
    QProcess signIn;
    signIn.setProcessChannelMode(QProcess::ForwardedChannels);
    signIn.start(kApp, {QStringLiteral("--sign-in-with-key")});
    QVERIFY(signIn.waitForStarted(kWaitMs));
    signIn.write(key + '\n');
    signIn.closeWriteChannel();
    QVERIFY(signIn.waitForFinished(kWaitMs));
    QCOMPARE(signIn.exitCode(), 0);
}

// Types a prompt into the cockpit's composer, at the bottom of the conversation column on the left.
inline void prompt(Desktop& desktop, Window cockpit, const QByteArray& text)
{
    desktop.click(desktop.geometry(cockpit).bottomLeft() + QPoint(120, -44));
    // Keys typed before the window manager hands the cockpit the keyboard would go elsewhere.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.activeClient(), cockpit, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.pointerIsFree(), kWaitMs);
    desktop.type(text);
    desktop.chord({XK_Return});
}

// The deny button of the approval card in a cockpit whose client area is `client`: the card is
// centred on the stage (right of the 260-wide conversation column and its 8-wide strip), at most
// 460 wide, 16 above the window's bottom, its answers on its last line inside a 14 padding; "Negar"
// on the left.
inline QPoint denyButton(const QRect& client)
{
    const int stageLeft = client.x() + 268;
    const int stageWidth = client.right() + 1 - stageLeft;
    const int cardWidth = std::min(460, stageWidth - 32);
    const int cardLeft = stageLeft + (stageWidth - cardWidth) / 2;
    return {cardLeft + 14 + 20, client.bottom() - 16 - 14 - 12};
}

} // namespace AppOnDesktop
