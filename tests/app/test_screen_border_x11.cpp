// The screen border as a real X11 window under a window manager: unmanaged, above every window,
// letting clicks through to the window below and never taking the focus.
#include "ScreenOverlay.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_ShellPlugin)

namespace {

// A plain window of one colour that records where it was pressed, in global coordinates.
class Backdrop : public QRasterWindow
{
public:
    explicit Backdrop(QColor colour) : m_colour(colour) {}
    QList<QPoint> presses;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }

private:
    QColor m_colour;
};

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(qtConnection())).data->root;
}

// What the screen shows at (x, y), read from the root window.
QColor screenPixel(int x, int y)
{
    xcb_connection_t* c = qtConnection();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), int16_t(x), int16_t(y), 1, 1, ~0u),
                            nullptr);
    if (!reply)
        return {};
    const uint32_t value = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
    std::free(reply);
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

bool isRed(const QColor& c)
{
    return c.red() > 100 && c.red() > 3 * c.green() && c.red() > 3 * c.blue();
}

// The top-level window that holds `window` (its window manager frame, or itself when unmanaged).
xcb_window_t topLevelOf(xcb_window_t window)
{
    xcb_connection_t* c = qtConnection();
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == rootWindow() || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
}

xcb_window_t topmost()
{
    xcb_connection_t* c = qtConnection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr);
    const int count = tree ? xcb_query_tree_children_length(tree) : 0;
    const xcb_window_t top = count ? xcb_query_tree_children(tree)[count - 1] : XCB_WINDOW_NONE;
    std::free(tree);
    return top;
}

xcb_window_t inputFocus()
{
    xcb_connection_t* c = qtConnection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_WINDOW_NONE;
    std::free(reply);
    return focus;
}

// The windows the window manager lists for task bars, pagers and window cycling.
QList<xcb_window_t> clientList()
{
    xcb_connection_t* c = qtConnection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    QList<xcb_window_t> windows;
    if (!atom)
        return windows;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows = QList<xcb_window_t>(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::free(atom);
    return windows;
}

bool compositorRuns()
{
    xcb_connection_t* c = qtConnection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

uint8_t depthOf(xcb_window_t window)
{
    xcb_connection_t* c = qtConnection();
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    return depth;
}

void click(QPoint at)
{
    xcb_connection_t* c = qtConnection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(c);
}

} // namespace

class TestScreenBorderX11 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backdrop> m_backdrop;

private Q_SLOTS:
    void init()
    {
        m_backdrop = std::make_unique<Backdrop>(QColor(0, 160, 0));
        m_backdrop->setFlags(Qt::FramelessWindowHint);
        m_backdrop->setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_backdrop->show();
        m_backdrop->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_backdrop.get()));
        QTRY_COMPARE(screenPixel(640, 400), QColor(0, 160, 0));
    }
    void cleanup() { m_backdrop.reset(); }

    void unmanagedClickThroughAndUnfocused()
    {
        const xcb_window_t focus = inputFocus();
        ScreenOverlay overlay;
        overlay.setActive(true);
        QQuickWindow* border = overlay.window();
        QVERIFY(border);
        QVERIFY(QTest::qWaitForWindowExposed(border));

        xcb_connection_t* c = qtConnection();
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(border->winId())), nullptr);
        QVERIFY(attributes);
        const bool overrideRedirect = attributes->override_redirect;
        std::free(attributes);
        QVERIFY(overrideRedirect);
        QCOMPARE(topLevelOf(xcb_window_t(border->winId())), xcb_window_t(border->winId()));
        // Unmanaged: no frame, and not among the windows that task bars and window cycling offer.
        QVERIFY(clientList().contains(xcb_window_t(m_backdrop->winId())));
        QVERIFY(!clientList().contains(xcb_window_t(border->winId())));

        // The band shows red on the edges; the middle shows the window below.
        QTRY_VERIFY2(isRed(screenPixel(640, 1)), qPrintable(screenPixel(640, 1).name()));
        QVERIFY(isRed(screenPixel(2, 400)));
        QVERIFY(isRed(screenPixel(1277, 799)));
        QCOMPARE(screenPixel(640, 400), QColor(0, 160, 0));
        QCOMPARE(screenPixel(ScreenOverlay::opaqueBandWidth + 1, 400), QColor(0, 160, 0));

        // Clicks in the middle and on the band itself reach the window below.
        click(QPoint(640, 400));
        QTRY_COMPARE(m_backdrop->presses.size(), 1);
        click(QPoint(2, 300));
        QTRY_COMPARE(m_backdrop->presses.size(), 2);
        QCOMPARE(m_backdrop->presses, (QList<QPoint>{QPoint(640, 400), QPoint(2, 300)}));

        QCOMPARE(inputFocus(), focus);
        QCOMPARE(QGuiApplication::focusWindow(), m_backdrop.get());
    }

    // A managed window is stacked by the window manager among its own windows; an unmanaged one
    // (a menu, a tooltip, another overlay) goes on top of everything when mapped or raised.
    void staysAboveAWindowMappedAfterIt_data()
    {
        QTest::addColumn<bool>("unmanaged");
        QTest::newRow("managed") << false;
        QTest::newRow("unmanaged") << true;
    }
    void staysAboveAWindowMappedAfterIt()
    {
        QFETCH(bool, unmanaged);
        ScreenOverlay overlay;
        overlay.setActive(true);
        QQuickWindow* border = overlay.window();
        QVERIFY(QTest::qWaitForWindowExposed(border));
        QTRY_VERIFY(isRed(screenPixel(200, 1)));

        Backdrop later(QColor(0, 0, 200));
        later.setFlags(unmanaged ? Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint : Qt::FramelessWindowHint);
        later.setGeometry(0, 0, 400, 300);
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_COMPARE(screenPixel(200, 150), QColor(0, 0, 200));
        QTRY_COMPARE(topmost(), xcb_window_t(border->winId()));
        QTRY_VERIFY(isRed(screenPixel(200, 1)));
        QTRY_VERIFY(isRed(screenPixel(1, 150)));

        // Raised again after a restack too.
        later.raise();
        QTRY_COMPARE(topmost(), xcb_window_t(border->winId()));
        QTRY_VERIFY(isRed(screenPixel(200, 1)));
    }

    // Without a compositor the band shows only its narrow opaque part; with one the window has
    // an alpha channel and the glow blends over the window below, far into the screen.
    void translucentWhereACompositorRuns()
    {
        {
            ScreenOverlay overlay;
            overlay.setActive(true);
            QVERIFY(QTest::qWaitForWindowExposed(overlay.window()));
            QTRY_VERIFY(isRed(screenPixel(640, 1)));
            QCOMPARE(depthOf(xcb_window_t(overlay.window()->winId())), uint8_t(24));
            QCOMPARE(screenPixel(640, 30), QColor(0, 160, 0));
        }

        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), {});
        QVERIFY2(compositor.waitForStarted(), "xcompmgr (scripts/install-deps.sh)");
        QTRY_VERIFY(compositorRuns());

        ScreenOverlay overlay;
        overlay.setActive(true);
        QVERIFY(QTest::qWaitForWindowExposed(overlay.window()));
        QCOMPARE(depthOf(xcb_window_t(overlay.window()->winId())), uint8_t(32));
        const auto blended = [] {
            const QColor c = screenPixel(640, 30);
            return c.red() > 40 && c.green() > 30 && c.green() < 150;
        };
        QTRY_VERIFY2(blended(), qPrintable(screenPixel(640, 30).name()));
        QTRY_COMPARE(screenPixel(640, 400), QColor(0, 160, 0));

        compositor.terminate();
        QVERIFY(compositor.waitForFinished());
    }

    // The process-wide border is still there (or was there) when the application ends: the
    // process ends cleanly, with nothing of the border's window or views left behind.
    void applicationEndsWithTheBorder_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("shown") << QStringLiteral("shown");
        QTest::newRow("hidden before") << QStringLiteral("hidden");
    }
    void applicationEndsWithTheBorder()
    {
        QFETCH(QString, state);
        QProcess app;
        app.start(QStringLiteral(VUSK_TEST_BIN_DIR "/border_exit_peer"), {state});
        QVERIFY(app.waitForFinished(60000));
        const QByteArray errors = app.readAllStandardError().left(2000);
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, errors.constData());
    }

    // A real run of the delay: the border stays through a false and goes by itself.
    void leavesAfterTheDelay()
    {
        ScreenOverlay overlay;
        overlay.setActive(true);
        QPointer<QQuickWindow> border = overlay.window();
        QVERIFY(QTest::qWaitForWindowExposed(border));
        overlay.setActive(false);
        QVERIFY(overlay.window());
        QTRY_VERIFY(!overlay.window());
        QVERIFY(!border);
        QTRY_COMPARE(screenPixel(640, 1), QColor(0, 160, 0));
    }
};

QTEST_MAIN(TestScreenBorderX11)
#include "test_screen_border_x11.moc"
