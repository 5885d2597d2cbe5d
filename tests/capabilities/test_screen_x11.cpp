// Screenshots, zoom, screen change and synthetic input on a real X display, against a window of
// this test that paints known colours and records the events it receives.
#include "CapabilityError.h"
#include "Coordinates.h"
#include "InputSynth.h"
#include "ScreenCapture.h"
#include "ScreenDiff.h"
#include "X11InputInjector.h"
#include "X11ScreenGrabber.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

// Indexed in the order that quadrantAt, paintEvent and center share: top-left, top-right,
// bottom-left, bottom-right. Changing the order in one place breaks the others.
const QColor kQuadrant[4] = {QColor(220, 20, 60), QColor(30, 160, 70), QColor(40, 80, 220),
                             QColor(250, 210, 0)};

class Recorder : public QRasterWindow
{
public:
    // The handlers below fill this by position, so a new or moved field must be carried into each
    // of those lists.
    struct Event
    {
        QEvent::Type type;
        QPoint global;
        Qt::MouseButton button = Qt::NoButton;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        int key = 0;
        QString text;
        QPoint angle;
        // Read from clock when the window handles the event, not when the event was sent.
        qint64 atMs = 0;
    };

    QList<Event> events;
    // The sleeper set in initTestCase compares this with the injector's running total, so clearing
    // events between tests must not touch it.
    int keysReceived = 0; // presses of keys other than modifiers, never cleared
    QElapsedTimer clock;
    std::optional<QColor> solid; // paints one colour instead of the four quadrants
    // Drawn only while solid is set; when empty, solid fills the whole window.
    std::optional<QColor> leftHalf;

    Recorder() { clock.start(); }

    // Quadrant 0..3 (top-left, top-right, bottom-left, bottom-right) under a local point.
    int quadrantAt(QPoint local) const
    {
        // In the 480 x 320 window the point (360, 80) is in the upper half and right of 240, which
        // gives 0 + 1, the top-right quadrant.
        return (local.y() >= height() / 2 ? 2 : 0) + (local.x() >= width() / 2 ? 1 : 0);
    }

    QList<Event> ofType(QEvent::Type t) const
    {
        QList<Event> out;
        for (const Event& e : events) {
            if (e.type == t)
                out.append(e);
        }
        return out;
    }

    // Joins the text of presses only, since releases carry the same text and would double it. It
    // covers what arrived since events was last cleared.
    QString typed() const
    {
        QString s;
        for (const Event& e : ofType(QEvent::KeyPress))
            s += e.text;
        return s;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (solid) {
            p.fillRect(QRect(QPoint(0, 0), size()), *solid);
            if (leftHalf)
                p.fillRect(0, 0, width() / 2, height(), *leftHalf);
            return;
        }
        const int w = width() / 2, h = height() / 2;
        p.fillRect(0, 0, w, h, kQuadrant[0]);
        // The right and bottom parts take the remainder, so an odd size leaves no unpainted line.
        p.fillRect(w, 0, width() - w, h, kQuadrant[1]);
        p.fillRect(0, h, w, height() - h, kQuadrant[2]);
        p.fillRect(w, h, width() - w, height() - h, kQuadrant[3]);
    }
    void record(QMouseEvent* e)
    {
        events.append({e->type(),
                       e->globalPosition().toPoint(),
                       e->button(),
                       e->buttons(),
                       e->modifiers(),
                       0,
                       {},
                       {},
                       clock.elapsed()});
    }
    void mousePressEvent(QMouseEvent* e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
    // A QWindow gets this in addition to the ordinary press, so counting presses alone still gives
    // the number of clicks.
    void mouseDoubleClickEvent(QMouseEvent* e) override { record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { record(e); }
    void wheelEvent(QWheelEvent* e) override
    {
        // The angle is 120 per wheel notch, positive for up and left.
        events.append({e->type(),
                       e->globalPosition().toPoint(),
                       Qt::NoButton,
                       e->buttons(),
                       e->modifiers(),
                       0,
                       {},
                       e->angleDelta(),
                       clock.elapsed()});
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A modifier press counted here but not by the injector would push keysReceived ahead of
        // keysPosted and let the sleeper stop waiting while a real key is still on its way.
        static const QList<int> modifierKeys{Qt::Key_CapsLock, Qt::Key_Shift,  Qt::Key_Control,
                                             Qt::Key_Alt,      Qt::Key_AltGr,  Qt::Key_Meta,
                                             Qt::Key_Super_L,  Qt::Key_Super_R};
        if (!modifierKeys.contains(e->key()))
            ++keysReceived;
        events.append(
            {e->type(), {}, Qt::NoButton, {}, e->modifiers(), e->key(), e->text(), {}, clock.elapsed()});
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        events.append(
            {e->type(), {}, Qt::NoButton, {}, e->modifiers(), e->key(), e->text(), {}, clock.elapsed()});
    }
};

// The X injector, counting the keys it posts (modifiers aside) so that the test can wait until
// the window has received them.
class CountingInjector : public X11InputInjector
{
public:
    static constexpr quint32 kCapsLock = 0xffe5;
    // A running total like keysReceived. The sleeper lowers it when the window has missed a key
    // for good.
    int keysPosted = 0;

    bool key(quint32 keysym, bool down) override
    {
        const bool ok = X11InputInjector::key(keysym, down);
        // Adds one only for a press that was posted: releases and failures add nothing, and Caps
        // Lock is left out because the window does not count it either.
        keysPosted += ok && down && keysym != kCapsLock;
        return ok;
    }
    TypeOutcome typeCharacter(char32_t c) override
    {
        const TypeOutcome out = X11InputInjector::typeCharacter(c);
        // A character that was not typed produces no key press in the window, so counting it would
        // make the sleeper wait for nothing.
        keysPosted += out == TypeOutcome::Typed;
        return out;
    }
};

// Holds either the result of an action or the error it threw, so a test can check a refusal
// without a try block of its own.
struct Outcome
{
    QJsonObject result;
    std::optional<CapabilityError> error;
};

// Takes the task by value so that it lives in this coroutine's frame until it is done. Exceptions
// other than CapabilityError pass through to the caller.
QCoro::Task<Outcome> attempt(QCoro::Task<QJsonObject> task)
{
    Outcome out;
    try {
        out.result = co_await std::move(task);
    } catch (const CapabilityError& e) {
        out.error = e;
    }
    co_return out;
}

QImage pngOf(const QJsonObject& result)
{
    // The image is the second content item, as base64 text. If it is absent the chain ends in a
    // null image, and the size or colour checks of the caller fail.
    const QJsonObject item = result.value(QStringLiteral("content")).toArray().at(1).toObject();
    return QImage::fromData(QByteArray::fromBase64(item.value(QStringLiteral("data")).toString().toLatin1()),
                            "PNG");
}

// The colour on screen at a point of the root window: one pixel, read on a connection of its own
// (the tests poll it while a window draws, and a whole screen each time is costly).
QColor screenPixel(QPoint global)
{
    // Opened on the first call and kept for the whole run, since the polling tests call this many
    // times.
    static xcb_connection_t* const c = xcb_connect(nullptr, nullptr);
    // Failures give an invalid colour, which equals none of the expected ones, so a QTRY_COMPARE
    // keeps polling and then fails.
    if (!c || xcb_connection_has_error(c))
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(global.x()), int16_t(global.y()), 1, 1,
                      ~0u),
        nullptr);
    if (!r)
        return {};
    QColor color;
    // Reads the bytes as blue, green, red: the first quadrant, (220, 20, 60), arrives as 60, 20,
    // 220 and one unused byte.
    if (r->depth >= 24 && xcb_get_image_data_length(r) >= 4) {
        const uint8_t* d = xcb_get_image_data(r);
        color = QColor(d[2], d[1], d[0]);
    }
    // xcb replies belong to the caller. The pixel data lies inside the reply, so the colour is
    // taken before this.
    free(r);
    return color;
}

} // namespace

class TestScreenX11 : public QObject
{
    Q_OBJECT

    Recorder m_window;
    ScreenCapture m_capture;
    CountingInjector* m_injector = new CountingInjector;
    // Takes ownership of the injector; m_injector stays as a plain pointer for reading the count.
    // Members are initialised in declaration order, so the pointer has to stay declared above this
    // one.
    InputSynth m_input{std::unique_ptr<InputInjector>(m_injector)};
    // Taken again by init before each test, so the mapping between model and screen matches the
    // latest capture.
    CaptureMetadata m_meta;
    QSize m_screen;

    QPoint center(int quadrant) const
    {
        // For the 480 x 320 window quadrant 3 gives 240 + 120 and 160 + 80, so the point (360,
        // 240) from its corner.
        const QRect g = m_window.geometry();
        return g.topLeft() + QPoint((quadrant % 2) * g.width() / 2 + g.width() / 4,
                                    (quadrant / 2) * g.height() / 2 + g.height() / 4);
    }
    // Whole model coordinates of a screen pixel, and the pixel they map back to.
    QPointF modelOf(QPoint global) const
    {
        // Rounding can move the point by up to half a model unit, which may be another pixel on a
        // reduced screen. Expected positions therefore come from landing and not from the pixel
        // passed in.
        const QPointF m = Coordinates::screenToModel(global, m_meta);
        return QPointF(std::round(m.x()), std::round(m.y()));
    }
    QPoint landing(QPointF model) const
    {
        const QPointF s = Coordinates::modelToScreen(model, m_meta);
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    Outcome perform(const QString& action, QJsonObject params, bool withMeta = true)
    {
        // Runs an event loop until the action ends, so the window handles its events meanwhile.
        // Without metadata the action gets no mapping, which suits keyboard actions that carry no
        // coordinate.
        return QCoro::waitFor(
            attempt(m_input.perform(action, params, withMeta ? std::optional(m_meta) : std::nullopt)));
    }
    static QJsonArray pair(QPointF p) { return QJsonArray{p.x(), p.y()}; }
    // Gives the window the keyboard by activating and then clicking it. The click is waited for
    // and then forgotten, so that a test finds only its own events. It needs m_meta, hence a
    // finished init.
    void focusWindow()
    {
        m_window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        perform(QStringLiteral("left_click"), {{"coordinate", pair(modelOf(center(3)))}});
        QTRY_COMPARE(m_window.ofType(QEvent::MouseButtonRelease).size(), 1);
        m_window.events.clear();
    }

private Q_SLOTS:
    // Qt Test runs the slots in the order declared here, initTestCase once and init before each
    // function and each data row.
    void initTestCase();
    void init();
    void screenshotShowsWindow();
    void sharedMemoryAndGetImageAgree();
    void heldImageKeepsItsPixels();
    void primaryOutputIsTheMainDisplay();
    void zoomIsNative();
    void clicks_data();
    void clicks();
    void drag();
    void scroll_data();
    void scroll();
    void typing_data();
    void typing();
    void typingWithCapsLockOn();
    void chords_data();
    void chords();
    void holdKey();
    void outOfBounds();
    void cursorPosition();
    void releaseAllLetsGo();
    void refusesTypingIntoAGrabbedKeyboard();
    void actionsDoNotInterleave();
    void screenChangeOfKnownFrames();
    void followsAResizedDesktop();
};

void TestScreenX11::initTestCase()
{
    m_screen = QGuiApplication::primaryScreen()->geometry().size();
    m_window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    // Away from the screen's origin, so a position mistakenly taken as relative to the window does
    // not match.
    m_window.setGeometry(m_screen.width() / 8, m_screen.height() / 8, 480, 320);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    // Exposure does not prove that the pixels have reached the screen, so two opposite quadrants
    // are polled before any test relies on them.
    QTRY_COMPARE(screenPixel(center(0)), kQuadrant[0]);
    QTRY_COMPARE(screenPixel(center(3)), kQuadrant[3]);
    m_input.setSleeper([this](std::chrono::nanoseconds d) -> QCoro::Task<> {
        // Every pause first lets the window read the keys posted so far. A spare keycode is given
        // a new character only after a pause, and a window that reads its keys after that would
        // take them for the new character; a loaded machine can delay it far beyond the pause.
        QElapsedTimer waited;
        waited.start();
        // Sleeps in short steps so that the event loop can deliver the keys; after ten seconds it
        // gives up.
        while (m_window.keysReceived < m_injector->keysPosted && waited.elapsed() < 10000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (m_window.keysReceived < m_injector->keysPosted) {
            qWarning("window missed %d key(s)", m_injector->keysPosted - m_window.keysReceived);
            // Levels the two counts after a loss, or each later pause would wait the full ten
            // seconds for the same missing key.
            m_injector->keysPosted = m_window.keysReceived;
        }
        // Then the real pause, short enough for the test.
        co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(d, std::chrono::nanoseconds(std::chrono::milliseconds(300)))));
    });
}

void TestScreenX11::init()
{
    // Run for its side effect: the capture stores the metadata that lastActive returns on the next
    // line.
    const QJsonObject shot = QCoro::waitFor(m_capture.captureActiveDisplay(QStringLiteral("x")));
    Q_UNUSED(shot);
    m_meta = *m_capture.lastActive();
    // Drops events that the previous test left behind, such as late pointer moves.
    m_window.events.clear();
}

void TestScreenX11::screenshotShowsWindow()
{
    const QJsonObject result =
        QCoro::waitFor(m_capture.captureActiveDisplay(QStringLiteral("Screenshot da tela ativa.")));
    const QJsonObject meta = result.value(QStringLiteral("meta")).toObject();
    // The expected scale and size come from the same Coordinates functions that the input tests
    // use to map points, so the picture and the clicks are held to one geometry.
    const double scale = Coordinates::sendScale(m_screen.width(), m_screen.height());
    const QSize sent = Coordinates::sentSize(m_screen.width(), m_screen.height()).toSize();
    QCOMPARE(meta.value(QStringLiteral("scale")).toDouble(), scale);
    QCOMPARE(meta.value(QStringLiteral("pointPixelScale")).toDouble(), 1.0);
    QCOMPARE(meta.value(QStringLiteral("sentSize")).toArray(), (QJsonArray{sent.width(), sent.height()}));
    QVERIFY(meta.value(QStringLiteral("displayID")).toInteger() > 0);

    const QImage png = pngOf(result);
    // A scale of practically one means that the picture is sent at the screen's own size.
    QCOMPARE(png.size(), scale < 0.999 ? sent : m_screen);
    for (int q = 0; q < 4; ++q) {
        const QPointF m = Coordinates::screenToModel(center(q), *m_capture.lastActive());
        // The centre of a quadrant is far from its edges, where reducing the picture mixes
        // neighbouring colours, so an exact comparison holds.
        QCOMPARE(QColor(png.pixel(int(m.x()), int(m.y()))), kQuadrant[q]);
    }
    // Makes sure that on a wide display the checks above really went through a reduced picture.
    if (m_screen.width() > 1568)
        QVERIFY(scale < 1.0);
}

void TestScreenX11::zoomIsNative()
{
    const QRect g = m_window.geometry();
    const QPointF a = Coordinates::screenToModel(g.topLeft(), m_meta);
    // Adds the full size because QRect::bottomRight lies one pixel short of the far edge.
    const QPointF b = Coordinates::screenToModel(g.topLeft() + QPoint(g.width(), g.height()), m_meta);
    // Rounding the near corner up and the far corner down keeps the region inside the window. This
    // can cost up to one model unit on each side, which is why the size check below allows a few
    // pixels.
    const QJsonObject result = QCoro::waitFor(m_capture.zoom(
        {{"region", QJsonArray{std::ceil(a.x()), std::ceil(a.y()), std::floor(b.x()), std::floor(b.y())}}}));
    const QImage crop = pngOf(result);
    // The crop keeps the screen's own pixels: about the window's size, whatever the scale.
    QVERIFY2(std::abs(crop.width() - g.width()) <= 4 && std::abs(crop.height() - g.height()) <= 4,
             qPrintable(QStringLiteral("%1x%2").arg(crop.width()).arg(crop.height())));
    // The quarter points lie deep inside opposite quadrants, so a shifted crop or swapped colours
    // would show.
    QCOMPARE(QColor(crop.pixel(crop.width() / 4, crop.height() / 4)), kQuadrant[0]);
    QCOMPARE(QColor(crop.pixel(crop.width() * 3 / 4, crop.height() * 3 / 4)), kQuadrant[3]);
}

void TestScreenX11::clicks_data()
{
    QTest::addColumn<QString>("action");
    // For clicks, text names the modifiers to hold; empty means that the parameter is left out.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("quadrant");
    QTest::newRow("left") << "left_click"
                          << "" << int(Qt::LeftButton) << 1 << 0 << 0;
    QTest::newRow("right") << "right_click"
                           << "" << int(Qt::RightButton) << 1 << 0 << 1;
    QTest::newRow("middle") << "middle_click"
                            << "" << int(Qt::MiddleButton) << 1 << 0 << 2;
    QTest::newRow("double") << "double_click"
                            << "" << int(Qt::LeftButton) << 2 << 0 << 3;
    QTest::newRow("triple") << "triple_click"
                            << "" << int(Qt::LeftButton) << 3 << 0 << 0;
    QTest::newRow("shift click") << "left_click"
                                 << "shift" << int(Qt::LeftButton) << 1 << int(Qt::ShiftModifier) << 1;
    // cmd is expected as Super, which Qt reports as Meta, and option as Alt.
    QTest::newRow("cmd+option click")
        << "left_click"
        << "cmd+option" << int(Qt::LeftButton) << 1 << int(Qt::MetaModifier | Qt::AltModifier) << 2;
}

void TestScreenX11::clicks()
{
    QFETCH(QString, action);
    QFETCH(QString, text);
    QFETCH(int, button);
    QFETCH(int, presses);
    QFETCH(int, modifiers);
    QFETCH(int, quadrant);
    // An odd pixel off the quadrant's centre, so a wrong mapping shows.
    const QPointF model = modelOf(center(quadrant) + QPoint(37, -23));
    // The offset stays inside the quadrant, which reaches 120 pixels sideways and 80 up and down
    // from its centre.
    const QPoint expected = landing(model);
    QJsonObject params{{"coordinate", pair(model)}};
    if (!text.isEmpty())
        params.insert(QStringLiteral("text"), text);
    const Outcome out = perform(action, params);
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(),
             action + QStringLiteral(" em (") + InputSynth::fmt({model.x(), model.y()}) +
                 QStringLiteral("). Screenshot anexado."));
    // Events arrive in order, so once the last release is here the presses before it have been
    // recorded too.
    QTRY_COMPARE(m_window.ofType(QEvent::MouseButtonRelease).size(), presses);
    const auto pressed = m_window.ofType(QEvent::MouseButtonPress);
    QCOMPARE(pressed.size(), presses);
    for (const auto& e : pressed) {
        QCOMPARE(e.global, expected);
        QCOMPARE(int(e.button), button);
        QCOMPARE(int(e.modifiers), modifiers);
        // The window has no frame, so subtracting its position gives the local point.
        QCOMPARE(m_window.quadrantAt(e.global - m_window.position()), quadrant);
    }
    // Double and triple clicks must come fast enough for Qt to join them; a single click must not
    // be joined to an earlier one.
    QCOMPARE(m_window.ofType(QEvent::MouseButtonDblClick).isEmpty(), presses < 2);
    // Asks the display for the present state rather than the last event seen, so a modifier left
    // held down would be noticed.
    QTRY_COMPARE(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

void TestScreenX11::drag()
{
    const QPointF from = modelOf(center(0));
    const QPointF to = modelOf(center(3));
    const Outcome out = perform(QStringLiteral("left_click_drag"),
                                {{"start_coordinate", pair(from)}, {"coordinate", pair(to)}});
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(),
             QStringLiteral("left_click_drag de (%1) até (%2). Screenshot anexado.")
                 .arg(InputSynth::fmt({from.x(), from.y()}), InputSynth::fmt({to.x(), to.y()})));
    // The release comes last, so after this wait the moves of the drag are complete.
    QTRY_COMPARE(m_window.ofType(QEvent::MouseButtonRelease).size(), 1);
    QCOMPARE(m_window.ofType(QEvent::MouseButtonPress).at(0).global, landing(from));
    QCOMPARE(m_window.ofType(QEvent::MouseButtonRelease).at(0).global, landing(to));
    // Twelve even steps with the button held, the last one on the end point.
    const QPointF a = Coordinates::modelToScreen(from, m_meta), b = Coordinates::modelToScreen(to, m_meta);
    // Interpolates between the unrounded ends and rounds each step. On an unscaled screen the ends
    // are (240, 160) apart, so the first offsets are (20, 13) and (40, 27).
    QList<QPoint> expected, held;
    for (int i = 1; i <= 12; ++i) {
        const QPointF p = a + (b - a) * (i / 12.0);
        expected.append(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))));
    }
    // The move to the start point happens before the press and has no button held, so it is left
    // out.
    for (const auto& e : m_window.ofType(QEvent::MouseMove)) {
        if (e.buttons & Qt::LeftButton)
            held.append(e.global);
    }
    // Compares number, order and position at once. It relies on main turning off event
    // compression, which would merge moves.
    QCOMPARE(held, expected);
    QCOMPARE(held.last(), landing(to));
}

void TestScreenX11::scroll_data()
{
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QString>("caption");
    // Three notches of 120, negative for down.
    QTest::newRow("defaults") << QJsonObject() << QPoint(0, -360) << "scroll down x3. Screenshot anexado.";
    // The fraction is cut off, not rounded: 2.7 becomes two notches, 240, and the caption says 2.
    QTest::newRow("up 2") << QJsonObject{{"scroll_direction", "up"}, {"scroll_amount", 2.7}} << QPoint(0, 240)
                          << "scroll up x2. Screenshot anexado.";
    QTest::newRow("left") << QJsonObject{{"scroll_direction", "left"}, {"scroll_amount", 1}} << QPoint(120, 0)
                          << "scroll left x1. Screenshot anexado.";
    QTest::newRow("right") << QJsonObject{{"scroll_direction", "right"}, {"scroll_amount", 2}}
                           << QPoint(-240, 0) << "scroll right x2. Screenshot anexado.";
    // The wheel turns at least one notch, while the caption keeps the amount that was asked for.
    QTest::newRow("negative amount scrolls one")
        << QJsonObject{{"scroll_amount", -4}} << QPoint(0, -120) << "scroll down x-4. Screenshot anexado.";
    QTest::newRow("amount as text counts as absent")
        << QJsonObject{{"scroll_amount", "5"}} << QPoint(0, -360) << "scroll down x3. Screenshot anexado.";
    QTest::newRow("zero scrolls one")
        << QJsonObject{{"scroll_amount", 0}} << QPoint(0, -120) << "scroll down x0. Screenshot anexado.";
    // Direction names are case sensitive: "Up" is not known and falls back to down, yet the
    // caption repeats it as given.
    QTest::newRow("unknown direction scrolls down")
        << QJsonObject{{"scroll_direction", "Up"}, {"scroll_amount", 1}} << QPoint(0, -120)
        << "scroll Up x1. Screenshot anexado.";
}

void TestScreenX11::scroll()
{
    QFETCH(QJsonObject, params);
    QFETCH(QPoint, angle);
    QFETCH(QString, caption);
    const QPointF at = modelOf(center(1));
    params.insert(QStringLiteral("coordinate"), pair(at));
    const Outcome out = perform(QStringLiteral("scroll"), params);
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(), caption);
    // Several notches may come as separate wheel events, so their angles are added up before the
    // comparison.
    auto total = [this] {
        QPoint sum;
        for (const auto& e : m_window.ofType(QEvent::Wheel))
            sum += e.angle;
        return sum;
    };
    QTRY_COMPARE(total(), angle);
    QCOMPARE(m_window.ofType(QEvent::Wheel).last().global, landing(at));
}

void TestScreenX11::typing_data()
{
    QTest::addColumn<QString>("text");
    // The text as the caption quotes it, which can be shorter than what is typed.
    QTest::addColumn<QString>("shown");
    QTest::newRow("accents, dash and check mark")
        << QStringLiteral("Ação às 12h — ok ✓") << QStringLiteral("Ação às 12h — ok ✓");
    // More distinct characters missing from the keyboard map than there are spare keycodes.
    const QString many = QStringLiteral("αβγδεζηθικλμνξοπρστυφχψω АБВГДЕЖЗИЙКЛМНОП ção!");
    // The text has 46 characters; the caption keeps the first 40 and adds an ellipsis, but the
    // window must still receive them all.
    QTest::newRow("many characters") << many << many.left(40) + QChar(0x2026);
}

void TestScreenX11::typing()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    focusWindow();
    const Outcome out = perform(QStringLiteral("type"), {{"text", text}}, false);
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(),
             QStringLiteral("type \"") + shown + QStringLiteral("\". Screenshot anexado."));
    // Compares the whole text, so a lost, doubled or reordered character fails, as does one read
    // with the wrong key mapping.
    QTRY_COMPARE(m_window.typed(), text);
}

void TestScreenX11::typingWithCapsLockOn()
{
    // Asks the X server over a fresh connection, so the answer does not depend on events Qt has
    // yet to process. A missing reply counts as not locked.
    auto capsLocked = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const bool locked = reply && (reply->mask & XCB_MOD_MASK_LOCK);
        free(reply);
        xcb_disconnect(c);
        return locked;
    };
    focusWindow();
    // The key action toggles Caps Lock, so the same call further down switches it off again.
    QVERIFY(!perform(QStringLiteral("key"), {{"text", "capslock"}}, false).error);
    QTRY_VERIFY(capsLocked());
    // Mixes capitals, small letters and accents, so Caps Lock acting on the typed text would show
    // as swapped case.
    const QString text = QStringLiteral("Ação já, OK? ñ");
    const Outcome out = perform(QStringLiteral("type"), {{"text", text}}, false);
    // Read now but checked at the end: Caps Lock is switched off first, so a failed typing check
    // does not leave it on for the next tests.
    const bool stillLocked = capsLocked();
    QVERIFY(!perform(QStringLiteral("key"), {{"text", "capslock"}}, false).error);
    QTRY_VERIFY(!capsLocked());
    QVERIFY(!out.error);
    QTRY_COMPARE(m_window.typed(), text);
    QVERIFY(stillLocked); // the user's Caps Lock is left as it was
}

void TestScreenX11::chords_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("ctrl+shift+a") << "ctrl+shift+a" << int(Qt::Key_A)
                                  << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("cmd+s is Super") << "cmd+s" << int(Qt::Key_S) << int(Qt::MetaModifier);
    QTest::newRow("option+x is Alt") << "option+x" << int(Qt::Key_X) << int(Qt::AltModifier);
    QTest::newRow("Return") << "Return" << int(Qt::Key_Return) << 0;
    QTest::newRow("F5") << "F5" << int(Qt::Key_F5) << 0;
    // The character map lacks this key, yet the window must still see it as Help and not as some
    // other key.
    QTest::newRow("help is not on the keyboard") << "help" << int(Qt::Key_Help) << 0;
}

void TestScreenX11::chords()
{
    QFETCH(QString, chord);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    focusWindow();
    const Outcome out = perform(QStringLiteral("key"), {{"text", chord}}, false);
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(),
             QStringLiteral("key '") + chord + QStringLiteral("'. Screenshot anexado."));
    // Keeps only the events of the main key, since the modifiers of a chord send presses and
    // releases of their own.
    auto keyEvents = [&](QEvent::Type t) {
        QList<Recorder::Event> out;
        for (const auto& e : m_window.ofType(t)) {
            if (e.key == key)
                out.append(e);
        }
        return out;
    };
    QTRY_COMPARE(keyEvents(QEvent::KeyRelease).size(), 1);
    QCOMPARE(keyEvents(QEvent::KeyPress).size(), 1);
    // Read from the press of the main key, which shows that the modifiers were already down at
    // that moment.
    QCOMPARE(int(keyEvents(QEvent::KeyPress).at(0).modifiers), modifiers);
    QTRY_COMPARE(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

void TestScreenX11::holdKey()
{
    focusWindow();
    // The duration is below the sleeper's cap of 300 ms, so the hold is not shortened.
    const Outcome out = perform(QStringLiteral("hold_key"), {{"text", "b"}, {"duration", 0.25}}, false);
    QVERIFY(!out.error);
    QCOMPARE(out.result.value(QStringLiteral("caption")).toString(),
             QStringLiteral("hold_key 'b' por 0.25s. Screenshot anexado."));
    QTRY_COMPARE(m_window.ofType(QEvent::KeyRelease).size(), 1);
    // Both times are taken on arrival in the window, where a late press shortens the measured
    // hold; 200 ms leaves room for that.
    const qint64 held =
        m_window.ofType(QEvent::KeyRelease).at(0).atMs - m_window.ofType(QEvent::KeyPress).at(0).atMs;
    QVERIFY2(held >= 200, qPrintable(QString::number(held)));
}

void TestScreenX11::outOfBounds()
{
    // One unit past the width is the first refused value; the width itself is still accepted, as
    // the second half shows.
    const Outcome out =
        perform(QStringLiteral("left_click"), {{"coordinate", QJsonArray{m_meta.sentSize.width() + 1, 0}}});
    QVERIFY(out.error);
    QCOMPARE(out.error->errorCode(), QStringLiteral("out_of_bounds"));
    QCOMPARE(out.error->message(), QStringLiteral("coordenada (%1,0) fora dos limites da imagem %2x%3")
                                       .arg(m_meta.sentSize.width() + 1)
                                       .arg(m_meta.sentSize.width())
                                       .arg(m_meta.sentSize.height()));
    // The far edge itself is inside and clicks the screen's last column.
    const Outcome edge =
        perform(QStringLiteral("mouse_move"), {{"coordinate", QJsonArray{m_meta.sentSize.width(), 0}}});
    QVERIFY(!edge.error);
    // The model's far edge maps to one pixel past the last column, so on a screen 1280 wide the
    // pointer must end at 1279.
    QTRY_COMPARE(QCursor::pos(), QPoint(m_screen.width() - 1, 0));
    // There is no event to wait for when nothing should happen, so a stray click gets a short time
    // to arrive.
    QTest::qWait(50);
    QVERIFY(m_window.ofType(QEvent::MouseButtonPress).isEmpty());
}

void TestScreenX11::cursorPosition()
{
    const QPointF model = modelOf(center(2));
    QVERIFY(!perform(QStringLiteral("mouse_move"), {{"coordinate", pair(model)}}).error);
    // Waits until the pointer has arrived, or the query below could still report the old place.
    QTRY_COMPARE(QCursor::pos(), landing(model));
    const QJsonObject result = QCoro::waitFor(m_input.cursorPosition(m_meta));
    // Starts from the pixel the pointer stands on, as going through whole pixels may not give back
    // the model point that was sent. The text cuts fractions off: 412.7 is shown as 412.
    const QPointF back = Coordinates::screenToModel(landing(model), m_meta);
    QCOMPARE(result.value(QStringLiteral("content"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("text"))
                 .toString(),
             QStringLiteral("X=%1,Y=%2").arg(int(back.x())).arg(int(back.y())));
}

void TestScreenX11::releaseAllLetsGo()
{
    // Leaves the button down on purpose; no release may come until releaseAll is called.
    QVERIFY(!perform(QStringLiteral("left_mouse_down"), {{"coordinate", pair(modelOf(center(1)))}}).error);
    QTRY_COMPARE(m_window.ofType(QEvent::MouseButtonPress).size(), 1);
    // A plain call rather than a task, so there is nothing to await and the release is seen
    // through the window's events.
    m_input.releaseAll();
    QTRY_COMPARE(m_window.ofType(QEvent::MouseButtonRelease).size(), 1);
    QTRY_COMPARE(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

void TestScreenX11::actionsDoNotInterleave()
{
    focusWindow();
    // A second action sent during the first one's pause waits for it to end.
    auto first = attempt(m_input.perform(QStringLiteral("hold_key"), {{"text", "c"}, {"duration", 0.2}}, {}));
    // QCoro tasks start running when called, so this action is already under way while the first
    // still holds its key, before either is waited for.
    auto second = attempt(m_input.perform(QStringLiteral("key"), {{"text", "d"}}, {}));
    QVERIFY(!QCoro::waitFor(std::move(first)).error);
    QVERIFY(!QCoro::waitFor(std::move(second)).error);
    QTRY_COMPARE(m_window.ofType(QEvent::KeyRelease).size(), 2);
    QStringList order;
    // Puts the events in one line of signs and letters. Interleaved actions would read +c, +d, -d,
    // -c.
    for (const auto& e : m_window.events) {
        if (e.type == QEvent::KeyPress || e.type == QEvent::KeyRelease)
            order << (e.type == QEvent::KeyPress ? QStringLiteral("+") : QStringLiteral("-")) + e.text;
    }
    QCOMPARE(order, (QStringList{"+c", "-c", "+d", "-d"}));
}

void TestScreenX11::sharedMemoryAndGetImageAgree()
{
    X11ScreenGrabber shm;
    X11ScreenGrabber plain;
    // Forces the slower path, in which the pixels travel through the connection.
    plain.setSharedMemoryAllowed(false);
    const auto a = shm.grabMainDisplay();
    const auto b = plain.grabMainDisplay();
    QVERIFY2(a.ok() && b.ok(), qPrintable(a.error + b.error));
    // Checks the path each grabber took; if both fell back to the same one, comparing the images
    // would prove nothing.
    QCOMPARE(a.method, QStringLiteral("shm"));
    QCOMPARE(b.method, QStringLiteral("getimage"));
    QCOMPARE(a.bounds, QRect(QPoint(0, 0), m_screen));
    // The two reads happen one after the other, so equality also needs a screen that does not
    // change in between.
    QCOMPARE(a.image, b.image);
    QCOMPARE(QColor(b.image.pixel(center(2))), kQuadrant[2]);

    // Names a display on which no server is expected, to see that a failed connection is reported
    // as such.
    X11ScreenGrabber nowhere(QStringLiteral(":999"));
    const auto none = nowhere.grabMainDisplay();
    QCOMPARE(none.failure, ScreenGrabber::Result::Failure::NoDisplay);
}

// The grabber fills the same memory again for the next read only when nobody holds the last image.
void TestScreenX11::heldImageKeepsItsPixels()
{
    class Patch : public QRasterWindow
    {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.fillRect(QRect(QPoint(0, 0), size()), QColor(10, 200, 200));
        }
    };
    X11ScreenGrabber grabber;
    // Held until the end of the test, so the later reads must go to other memory.
    const ScreenGrabber::Result before = grabber.grabMainDisplay();
    QVERIFY2(before.ok(), qPrintable(before.error));
    const QPoint spot = center(2);
    QCOMPARE(QColor(before.image.pixel(spot)), kQuadrant[2]);

    Patch patch;
    patch.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    patch.setGeometry(QRect(spot - QPoint(20, 20), QSize(40, 40)));
    patch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&patch));
    // Each try drops its image at the end of the expression, so memory may be reused between tries
    // while the held image is still alive.
    QTRY_COMPARE(QColor(grabber.grabMainDisplay().image.pixel(spot)), QColor(10, 200, 200));
    // The held image must still show the window as it was before the patch covered it.
    QCOMPARE(QColor(before.image.pixel(spot)), kQuadrant[2]);

    patch.hide();
    // Waits until the window is visible again, as later tests look at its colours.
    QTRY_COMPARE(QColor(grabber.grabMainDisplay().image.pixel(spot)), kQuadrant[2]);
}

void TestScreenX11::primaryOutputIsTheMainDisplay()
{
    // Name the server's first active output primary (the server starts with none) and check that
    // the capture follows it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* res = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    xcb_randr_output_t output = XCB_NONE;
    QRect bounds;
    if (res) {
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res);
        // XCB_NONE is zero, so the loop ends at the first output that drives a picture.
        for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res) && !output; ++i) {
            auto* info =
                xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, outputs[i], 0), nullptr);
            if (info && info->crtc) {
                auto* crtc =
                    xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, 0), nullptr);
                // A CRTC that is switched off has no width and would give empty bounds.
                if (crtc && crtc->width) {
                    output = outputs[i];
                    bounds = QRect(crtc->x, crtc->y, crtc->width, crtc->height);
                }
                free(crtc);
            }
            free(info);
        }
        free(res);
    }
    if (!output) {
        xcb_disconnect(c);
        QSKIP("this X server has no active RandR output");
    }
    xcb_randr_set_output_primary(c, root, output);
    // The server handles the requests of one connection in order, so this reply proves that the
    // primary output is set. The grabber has its own connection and could otherwise look too
    // early.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip
    X11ScreenGrabber grabber;
    const auto r = grabber.grabMainDisplay();
    QVERIFY(r.ok());
    // The capture reports the RandR output as its display id.
    QCOMPARE(r.displayId, output);
    QCOMPARE(r.bounds, bounds);
    QCOMPARE(r.image.size(), bounds.size());
    // Puts back the server's initial state, in which no output is primary, so later captures are
    // not affected.
    xcb_randr_set_output_primary(c, root, XCB_NONE);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip
    xcb_disconnect(c);
}

void TestScreenX11::refusesTypingIntoAGrabbedKeyboard()
{
    focusWindow();
    // Another client holding the keyboard, as a password prompt or a screen lock does.
    Recorder prompt;
    prompt.setFlags(Qt::Window | Qt::FramelessWindowHint);
    prompt.setGeometry(0, 0, 120, 60);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // While this grab lasts, keys go to the prompt whichever window has the focus.
    QVERIFY(prompt.setKeyboardGrabEnabled(true));
    const Outcome refused = perform(QStringLiteral("type"), {{"text", "segredo"}}, false);
    QVERIFY(refused.error);
    QCOMPARE(refused.error->errorCode(), QStringLiteral("failed"));
    QCOMPARE(refused.error->message(),
             QStringLiteral("campo seguro (senha): digitação bloqueada — assuma o controle"));
    // Released before the last checks, since the following tests need the keyboard.
    prompt.setKeyboardGrabEnabled(false);
    prompt.hide();
    // Gives keys sent by mistake time to arrive, so the empty texts below mean something.
    QTest::qWait(50);
    // The refusal must come before the first character: neither window may hold even part of the
    // text.
    QVERIFY(prompt.typed().isEmpty() && m_window.typed().isEmpty());
}

void TestScreenX11::screenChangeOfKnownFrames()
{
    Recorder cover;
    cover.solid = Qt::black;
    cover.setFlags(Qt::Window | Qt::FramelessWindowHint);
    cover.setGeometry(QRect(QPoint(0, 0), m_screen));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTRY_COMPARE(screenPixel(QPoint(m_screen.width() - 1, m_screen.height() - 1)), QColor(Qt::black));
    // The centre of the test's own window is black only when the cover really lies above it.
    QTRY_COMPARE(screenPixel(center(0)), QColor(Qt::black));

    ScreenDiff diff(std::make_unique<X11ScreenGrabber>());
    // The first call for a key has no earlier frame to compare with and gives no value; the second
    // sees an unchanged screen and gives zero.
    QCOMPARE(QCoro::waitFor(diff.changeRatio(QStringLiteral("t"))), std::nullopt);
    QCOMPARE(QCoro::waitFor(diff.changeRatio(QStringLiteral("t"))), std::optional<double>(0.0));

    cover.leftHalf = Qt::white;
    cover.update();
    QTRY_COMPARE(screenPixel(QPoint(0, m_screen.height() - 1)), QColor(Qt::white));
    // Only the left half went from black to white, so half of the screen differs.
    QCOMPARE(QCoro::waitFor(diff.changeRatio(QStringLiteral("t"))), std::optional<double>(0.5));

    // Turns the right half white as well. A ratio of 0.5 shows that the comparison is with the
    // previous frame; against the first, all-black one it would be 1.
    cover.solid = Qt::white;
    cover.leftHalf.reset();
    cover.update();
    QTRY_COMPARE(screenPixel(QPoint(m_screen.width() - 1, 0)), QColor(Qt::white));
    QCOMPARE(QCoro::waitFor(diff.changeRatio(QStringLiteral("t"))), std::optional<double>(0.5));
    cover.hide();
}

void TestScreenX11::followsAResizedDesktop()
{
    X11ScreenGrabber grabber; // connected before the desktop changes size
    QVERIFY(grabber.grabMainDisplay().ok());

    // Switch the active output off and shrink the desktop, as a user changing resolution does.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* res = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr);
    xcb_randr_get_crtc_info_reply_t* crtc = nullptr;
    xcb_randr_crtc_t crtcId = XCB_NONE;
    // Stops at the first CRTC with a mode and keeps its reply, which holds the position, mode and
    // outputs needed to switch it on again.
    for (int i = 0; res && i < xcb_randr_get_screen_resources_current_crtcs_length(res) && !crtc; ++i) {
        const xcb_randr_crtc_t id = xcb_randr_get_screen_resources_current_crtcs(res)[i];
        auto* info = xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, id, 0), nullptr);
        if (info && info->mode) {
            crtc = info;
            crtcId = id;
        } else {
            free(info);
        }
    }
    if (!crtc) {
        free(res);
        xcb_disconnect(c);
        QSKIP("this X server has no active RandR output");
    }
    // These come from the connection's setup data, which keeps the values from the moment of
    // connecting, so they still hold the original size after the change.
    const QSize full(screen->width_in_pixels, screen->height_in_pixels);
    const QSize mm(screen->width_in_millimeters, screen->height_in_millimeters);
    // The server refuses a desktop too small for an active CRTC, so the CRTC is switched off
    // before shrinking.
    free(xcb_randr_set_crtc_config_reply(c,
                                         xcb_randr_set_crtc_config(c, crtcId, XCB_CURRENT_TIME,
                                                                   res->config_timestamp, 0, 0, XCB_NONE,
                                                                   XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
                                         nullptr));
    // The checked form returns the error instead of dropping it. It is only stored here, so that
    // the desktop is restored before the test can fail.
    xcb_generic_error_t* shrinkError =
        xcb_request_check(c, xcb_randr_set_screen_size_checked(c, screen->root, 1000, 700, 250, 175));
    const auto shrunk = grabber.grabMainDisplay();

    // Put the desktop back before checking anything.
    xcb_randr_set_screen_size(c, screen->root, quint16(full.width()), quint16(full.height()),
                              quint32(mm.width()), quint32(mm.height()));
    // Runs after the desktop has its old size again, because the CRTC's area must fit inside it.
    free(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(
            c, crtcId, XCB_CURRENT_TIME, res->config_timestamp, crtc->x, crtc->y, crtc->mode, crtc->rotation,
            quint32(xcb_randr_get_crtc_info_outputs_length(crtc)), xcb_randr_get_crtc_info_outputs(crtc)),
        nullptr));
    // The output list passed above lies inside this reply, so it can be freed only now.
    free(crtc);
    free(res);
    xcb_disconnect(c);

    QVERIFY(!shrinkError);
    QVERIFY2(shrunk.ok(), qPrintable(shrunk.error));
    // With no output active, the main display is expected to be the whole desktop.
    QCOMPARE(shrunk.bounds, QRect(0, 0, 1000, 700));
    QCOMPARE(shrunk.image.size(), QSize(1000, 700));
    // The same grabber must grow back too, so it cannot keep working with the size it saw on
    // connecting.
    QTRY_COMPARE(grabber.grabMainDisplay().image.size(), full);
}

int main(int argc, char** argv)
{
    // Set before the application object exists, because Qt reads it on start. Without scaling,
    // window geometry and X pixels are the same numbers, which the position checks rely on.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    // The window records every pointer move: without this, moves that queue up while the test is
    // slow to run are merged into the last one and a drag shows fewer steps than it made.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    // Created after the application because it contains a window, which Qt allows only once a
    // QGuiApplication exists.
    TestScreenX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_x11.moc"
