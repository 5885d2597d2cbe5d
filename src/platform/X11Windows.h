#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The top-level windows of the X display as a window manager describes them (EWMH), with a
// fallback to what the server itself knows when no window manager runs. Its own connection to
// the display of DISPLAY; X errors are answered as "nothing known", never fatal.
class X11Windows
{
public:
    struct Window
    {
        quint32 id = 0;
        std::optional<qint32> pid; // _NET_WM_PID
        QString instance;          // WM_CLASS, first part
        QString className;         // WM_CLASS, second part
        QString title;
        bool regular = true; // a normal window the user switches to (not a dock, menu, utility...)
    };

    X11Windows();
    ~X11Windows();

    bool connected();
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
