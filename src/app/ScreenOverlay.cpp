#include "ScreenOverlay.h"

#include "BorderLook.h"
#include "UiSetup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace {

class QtHideTimer final : public ScreenOverlay::HideTimer
{
public:
    QtHideTimer() { m_timer.setSingleShot(true); }
    void start(int ms, std::function<void()> fire) override
    {
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QScreen* primaryScreenOnX11()
{
    return onX11() ? QGuiApplication::primaryScreen() : nullptr;
}

// A connection of our own to the display that Qt uses, so that the events we ask for on the
// root window never reach Qt's own event handling.
xcb_connection_t* connectToQtDisplay(int* screenNumber)
{
    const char* name = nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display())
            name = DisplayString(display);
    }
    xcb_connection_t* connection = xcb_connect(name, screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : XCB_WINDOW_NONE;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool compositorRuns(xcb_connection_t* connection, int screenNumber)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
                              nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

} // namespace

// Keeps the border above every other window while it is shown: an unmanaged window is not in
// the window manager's stacking, so a window mapped or raised later would cover it.
class StackKeeper
{
public:
    StackKeeper(xcb_connection_t* connection, int screenNumber, xcb_window_t border)
        : m_connection(connection), m_root(rootWindow(connection, screenNumber)), m_border(border)
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
        raiseIfCovered();
    }
    ~StackKeeper()
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

private:
    void drain()
    {
        if (xcb_connection_has_error(m_connection)) {
            m_notifier->setEnabled(false);
            return;
        }
        bool restacked = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                restacked |= reinterpret_cast<xcb_map_notify_event_t*>(event)->window != m_border;
                break;
            case XCB_CONFIGURE_NOTIFY:
                restacked |= reinterpret_cast<xcb_configure_notify_event_t*>(event)->window != m_border;
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (restacked)
            raiseIfCovered();
    }

    // Raises the border only when something is above it, so that our own restacking (and a
    // window that merely moves below it) costs no more than one query.
    void raiseIfCovered()
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return;
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const bool covered = count > 0 && children[count - 1] != m_border;
        std::free(tree);
        if (covered && mayRaise()) {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(m_connection, m_border, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(m_connection);
        }
        // The reply may have brought events into the queue without the socket becoming readable.
        QMetaObject::invokeMethod(m_notifier.get(), [this] { drain(); }, Qt::QueuedConnection);
    }

    // Another window that keeps itself on top would answer each raise with one of its own; past
    // a few raises a second the border gives way until the next second rather than spin.
    bool mayRaise()
    {
        if (!m_second.isValid() || m_second.elapsed() >= 1000) {
            m_second.start();
            m_raises = 0;
        }
        return ++m_raises <= 20;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_window_t m_border;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QElapsedTimer m_second;
    int m_raises = 0;
};

ScreenOverlay::ScreenOverlay(QObject* parent)
    : QObject(parent), m_timer(std::make_unique<QtHideTimer>()), m_screenSource(primaryScreenOnX11)
{
}

ScreenOverlay::~ScreenOverlay()
{
    m_keeper.reset();
    delete m_window.data();
}

ScreenOverlay& ScreenOverlay::shared()
{
    static ScreenOverlay* const instance = [] {
        auto* overlay = new ScreenOverlay;
        // The overlay outlives the application object, but its window and views cannot.
        qAddPostRoutine([] { ScreenOverlay::shared().releaseViews(); });
        return overlay;
    }();
    return *instance;
}

void ScreenOverlay::setHideTimer(std::unique_ptr<HideTimer> timer)
{
    m_timer = std::move(timer);
}

void ScreenOverlay::setScreenSource(std::function<QScreen*()> source)
{
    m_screenSource = std::move(source);
}

void ScreenOverlay::setActive(bool active)
{
    m_timer->stop();
    if (active) {
        show();
        return;
    }
    m_timer->start(hideDelayMs, [self = QPointer<ScreenOverlay>(this)] {
        if (self)
            self->hide();
    });
}

QQmlEngine* ScreenOverlay::engine()
{
    if (!m_engine) {
        m_engine = new QQmlEngine(this);
        UiSetup::prepareEngine(*m_engine);
    }
    return m_engine;
}

void ScreenOverlay::show()
{
    if (m_window)
        return;
    QScreen* screen = m_screenSource ? m_screenSource() : nullptr;
    if (!screen)
        return;

    xcb_connection_t* connection = nullptr;
    int screenNumber = 0;
    if (onX11())
        connection = connectToQtDisplay(&screenNumber);
    const bool composited = connection && compositorRuns(connection, screenNumber);

    auto* view = new QQuickView(engine(), nullptr);
    view->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                   | Qt::WindowDoesNotAcceptFocus | Qt::Tool | Qt::WindowTransparentForInput);
    // Alpha only blends under a compositor; without one a window with an alpha channel shows its
    // clear pixels black anyway, so it is drawn over black in an ordinary visual.
    if (composited) {
        QSurfaceFormat format = view->format();
        format.setAlphaBufferSize(8);
        view->setFormat(format);
    }
    view->setColor(composited ? QColor(Qt::transparent) : QColor(Qt::black));
    view->setScreen(screen);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Vusk/Shell/ScreenBorderView.qml")));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const QQmlError& error : view->errors())
            qWarning("screen border: %s", qPrintable(error.toString()));
        delete view;
        if (connection)
            xcb_disconnect(connection);
        return;
    }

    const QRect frame = screen->geometry();
    const int band = composited ? int(std::ceil(BorderLook::reach())) : opaqueBandWidth;
    view->rootObject()->setProperty("depth", band);
    view->setGeometry(frame);
    const QRect whole(QPoint(0, 0), frame.size());
    view->setMask(QRegion(whole).subtracted(QRegion(whole.adjusted(band, band, -band, -band))));
    view->show();

    m_window = view;
    ++m_windowsBuilt;
    if (connection)
        m_keeper = std::make_unique<StackKeeper>(connection, screenNumber, xcb_window_t(view->winId()));
    Q_EMIT shownChanged(true);
}

void ScreenOverlay::releaseViews()
{
    m_timer->stop();
    m_keeper.reset();
    delete m_window.data();
    delete m_engine;
    m_engine = nullptr;
}

void ScreenOverlay::hide()
{
    if (!m_window)
        return;
    m_keeper.reset();
    m_window->hide();
    delete m_window.data();
    Q_EMIT shownChanged(false);
}
