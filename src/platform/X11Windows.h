#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The top-level windows of the X display as a window manager describes them (EWMH), with a
// fallback to what the server itself knows when no window manager runs. Its own connection to
// the display of DISPLAY; X errors are answered as "nothing known", never fatal.
//
// What it reads is kept and dropped only when the server reports a change (property and destroy
// events on the root and on every window described), so that after one round trip in refresh()
// the questions below are answered without asking the server again while nothing changed.
class X11Windows
{
public:
    struct Window
    {
        quint32 id = 0;
        // _NET_WM_PID; without it, the pid of the window's client as the X server knows it (a
        // local client, through the X-Resource extension).
        std::optional<qint32> pid;
        // The pid of the window's client as the X server knows it, whatever the window claims.
        std::optional<qint32> clientPid;
        QString instance;    // WM_CLASS, first part
        QString className;   // WM_CLASS, second part
        bool regular = true; // a normal window the user switches to (not a dock, menu, utility...)
    };

    X11Windows();
    ~X11Windows();

    bool connected();
    // One round trip: takes the active window and the keyboard focus, and every change the server
    // reported before answering. The questions below answer as of the last refresh.
    bool refresh();
    // A window manager keeps _NET_SUPPORTING_WM_CHECK on the root window.
    bool hasWindowManager();
    // Managed windows in mapping order; without a window manager, the viewable top-level windows.
    QList<Window> clientWindows();
    // Managed windows from bottom to top of the stack (empty without a window manager).
    QList<quint32> stackingOrder();
    // _NET_ACTIVE_WINDOW; without a window manager, the top-level window holding the keyboard focus.
    std::optional<Window> activeWindow();
    // Asks the window manager to activate `window` (raise, de-iconify, focus); without one, raises
    // and focuses it directly.
    void activate(quint32 window);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
