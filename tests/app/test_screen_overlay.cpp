// The screen border's state machine and drawing, and the overlay panel, on the offscreen platform:
// the delayed hide runs on a timer the test drives by hand.
#include "BorderLook.h"
#include "ChatScript.h"
#include "ChatViewModel.h"
#include "Overlay.h"
#include "QX.h"
#include "ScreenOverlay.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_ShellPlugin)

namespace {

// A timer on a clock of the test's own.
class ManualTimer final : public ScreenOverlay::HideTimer
{
public:
    explicit ManualTimer(qint64* now) : m_now(now) {}
    void start(int ms, std::function<void()> fire) override
    {
        m_due = *m_now + ms;
        m_fire = std::move(fire);
    }
    void stop() override { m_fire = nullptr; }
    bool isPending() const override { return bool(m_fire); }
    void check()
    {
        if (m_fire && *m_now >= m_due) {
            auto fire = std::exchange(m_fire, nullptr);
            fire();
        }
    }

private:
    qint64* m_now;
    qint64 m_due = 0;
    std::function<void()> m_fire;
};

struct Rig
{
    qint64 now = 0;
    ManualTimer* timer = nullptr;
    std::unique_ptr<ScreenOverlay> overlay = std::make_unique<ScreenOverlay>();
    int shows = 0;
    int hides = 0;

    Rig()
    {
        auto t = std::make_unique<ManualTimer>(&now);
        timer = t.get();
        overlay->setHideTimer(std::move(t));
        overlay->setScreenSource([] { return QGuiApplication::primaryScreen(); });
        QObject::connect(overlay.get(), &ScreenOverlay::shownChanged, [this](bool shown) { ++(shown ? shows : hides); });
    }
    void advance(qint64 ms)
    {
        now += ms;
        timer->check();
    }
};

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

class TestScreenOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QX::instance()->setReduceMotion(false); }

    // Each row is a script of calls, "T" (true), "F" (false) or a number of milliseconds to
    // advance, then whether the border shows, whether a hide is pending, how many windows were
    // built and how many hides ran.
    void stateMachine_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("built");
        QTest::addColumn<int>("hides");

        const auto s = [](const char* text) { return QString::fromLatin1(text).split(u' '); };
        QTest::newRow("shows at once") << s("T") << true << false << 1 << 0;
        QTest::newRow("two trues make one window") << s("T T") << true << false << 1 << 0;
        QTest::newRow("still there just before the delay") << s("T F 499") << true << true << 1 << 0;
        QTest::newRow("gone at the delay") << s("T F 500") << false << false << 1 << 1;
        QTest::newRow("acting again within the delay keeps it") << s("T F 300 T 1000") << true << false << 1 << 0;
        QTest::newRow("three falses: goes after the last") << s("T F 200 F 200 F 499") << true << true << 1 << 0;
        QTest::newRow("three falses: gone 500 after the last") << s("T F 200 F 200 F 500") << false << false << 1 << 1;
        QTest::newRow("false while hidden shows nothing") << s("F 1000") << false << false << 0 << 0;
        QTest::newRow("shown again after a hide is a new window") << s("T F 500 T") << true << false << 2 << 1;
    }
    void stateMachine()
    {
        QFETCH(QStringList, script);
        Rig rig;
        QQuickWindow* first = nullptr;
        for (const QString& step : script) {
            if (step == u"T" || step == u"F")
                rig.overlay->setActive(step == u"T");
            else
                rig.advance(step.toInt());
            if (!first)
                first = rig.overlay->window();
        }
        QTEST(rig.overlay->window() != nullptr, "shown");
        QTEST(rig.overlay->windowsBuilt(), "built");
        QTEST(rig.hides, "hides");
        QCOMPARE(rig.shows, rig.overlay->windowsBuilt());
        if (rig.overlay->windowsBuilt() == 1 && rig.overlay->window())
            QCOMPARE(rig.overlay->window(), first);
        QTEST(rig.overlay->isHidePending(), "pending");
    }

    void noScreenShowsNothingAndTriesAgainThenKeepsItsScreen()
    {
        Rig rig;
        QScreen* screen = nullptr;
        rig.overlay->setScreenSource([&screen] { return screen; });
        rig.overlay->setActive(true);
        QVERIFY(!rig.overlay->window());
        screen = QGuiApplication::primaryScreen();
        rig.overlay->setActive(true);
        QQuickWindow* window = rig.overlay->window();
        QVERIFY(window);
        QCOMPARE(window->screen(), screen);

        // The screen is taken at the show: a change of the main screen later moves nothing.
        screen = nullptr;
        rig.overlay->setActive(true);
        rig.overlay->setActive(false);
        rig.overlay->setActive(true);
        QCOMPARE(rig.overlay->window(), window);
        QCOMPARE(window->geometry(), QGuiApplication::primaryScreen()->geometry());
    }

    // Off X11 there is no border to draw: the default source finds no screen.
    void offscreenShowsNothingByDefault()
    {
        ScreenOverlay overlay;
        overlay.setActive(true);
        QVERIFY(!overlay.window());
        QCOMPARE(overlay.windowsBuilt(), 0);
    }

    void windowCoversTheScreenClickThroughAndUnfocusable()
    {
        Rig rig;
        rig.overlay->setActive(true);
        QQuickWindow* window = rig.overlay->window();
        QVERIFY(window);
        const QRect frame = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window->geometry(), frame);
        const Qt::WindowFlags flags = window->flags();
        for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::X11BypassWindowManagerHint,
                                    Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput})
            QVERIFY2(flags.testFlag(flag), QByteArray::number(int(flag), 16).constData());
        QVERIFY(window->isVisible());
        QVERIFY(QGuiApplication::focusWindow() != window);

        // Without a compositor only the opaque band shows: the mask is the frame less its inside.
        const int band = ScreenOverlay::opaqueBandWidth;
        const QRect whole(QPoint(0, 0), frame.size());
        QCOMPARE(window->mask(), QRegion(whole).subtracted(whole.adjusted(band, band, -band, -band)));
    }

    void pulseStartsDimAndStopsUnderReduceMotion()
    {
        Rig rig;
        rig.overlay->setActive(true);
        QQuickItem* root = rig.overlay->window()->contentItem()->childItems().value(0);
        QVERIFY(root);
        QObject* pulse = root->findChild<QObject*>(QStringLiteral("borderPulse"));
        QVERIFY(pulse);
        QCOMPARE(root->opacity(), 0.58);
        QCOMPARE(pulse->property("running").toBool(), true);

        QX::instance()->setReduceMotion(true);
        QCOMPARE(root->opacity(), 1.0);
        QCOMPARE(pulse->property("running").toBool(), false);

        // Hidden, nothing keeps running.
        rig.overlay->setActive(false);
        rig.advance(500);
        QVERIFY(!rig.overlay->window());
    }

    // Dim at the start, full at 1.25 s, dim again at 2.5 s, and on round; eased at both ends, so
    // a quarter of the way the level has moved less than a quarter of the range.
    void pulseLevels_data()
    {
        QTest::addColumn<qreal>("ms");
        QTest::addColumn<qreal>("level");
        QTest::newRow("start") << 0.0 << 0.58;
        QTest::newRow("halfway up") << 625.0 << 0.79;
        QTest::newRow("top") << 1250.0 << 1.0;
        QTest::newRow("halfway down") << 1875.0 << 0.79;
        QTest::newRow("bottom") << 2500.0 << 0.58;
        QTest::newRow("next breath") << 3750.0 << 1.0;
        QTest::newRow("before the start") << -100.0 << 0.58;
    }
    void pulseLevels()
    {
        QFETCH(qreal, ms);
        QFETCH(qreal, level);
        QVERIFY2(qAbs(BorderLook::pulseLevel(ms) - level) < 0.005, qPrintable(QString::number(BorderLook::pulseLevel(ms))));
        QVERIFY(BorderLook::pulseLevel(312.5) < 0.58 + 0.42 / 4);
        QVERIFY(BorderLook::pulseLevel(2187.5) < 0.58 + 0.42 / 4);
    }

    // The band at full strength, drawn over black as a window without alpha shows it: full red on
    // the edge line, the glow fading inwards, nothing in the middle; the sides' edge line is
    // lighter halfway down, as its gradient says.
    void drawsTheBandAndLeavesTheMiddleClear()
    {
        QX::instance()->setReduceMotion(true);
        Rig rig;
        rig.overlay->setActive(true);
        QQuickWindow* window = rig.overlay->window();
        window->contentItem()->childItems().value(0)->setProperty("depth", BorderLook::reach());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QColor red = BorderLook::red();
        const int w = image.width(), h = image.height();
        const auto at = [&image](int x, int y) { return image.pixelColor(x, y); };
        const auto where = [](int x, int y) { return qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)); };

        for (const QPoint p : {QPoint(w / 2, 1), QPoint(w / 2, h - 2), QPoint(1, 2), QPoint(w - 2, h - 3)}) {
            const QColor c = at(p.x(), p.y());
            QVERIFY2(qAbs(c.red() - red.red()) <= 2 && qAbs(c.green() - red.green()) <= 2
                         && qAbs(c.blue() - red.blue()) <= 2,
                     where(p.x(), p.y()));
        }
        const int sideLine = at(1, h / 2).red();
        QVERIFY2(sideLine < red.red() - 15 && sideLine > red.red() / 2, qPrintable(QString::number(sideLine)));

        int last = 256;
        for (int d : {12, 40, 70, 95}) {
            const int r = at(w / 2, d).red();
            QVERIFY2(r < last && r > 0, qPrintable(QStringLiteral("red %1 at %2").arg(r).arg(d)));
            QCOMPARE(at(d, h / 2).red(), r);
            QVERIFY(at(w / 2, d).green() <= r / 4);
            last = r;
        }
        QCOMPARE(at(w / 2, h / 2), QColor(0, 0, 0));
        QCOMPARE(at(110, 110), QColor(0, 0, 0));
    }

    // Handed to the conversation model, the border follows the agent: on while it acts, still
    // there through the pause between two tools, gone half a second after the turn ends.
    void followsTheConversation()
    {
        Rig rig;
        ChatScript script;
        ChatViewModel& vm = *script.vm();
        vm.setScreenBorder(rig.overlay.get());
        script.signInNow();
        vm.setInput(QStringLiteral("Liste a pasta"));
        vm.send();
        QVERIFY(!rig.overlay->window());

        const auto tool = [](const char* id) {
            return QStringLiteral(R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"%1","name":"Bash","input":{"command":"ls"}}]}})")
                .arg(QLatin1String(id));
        };
        const auto toolResult = [](const char* id) {
            return QStringLiteral(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"%1","content":"ok"}]}})")
                .arg(QLatin1String(id));
        };
        script.feed(tool("t1"));
        QCOMPARE(vm.activity().phaseName(), QStringLiteral("acting"));
        QQuickWindow* border = rig.overlay->window();
        QVERIFY(border);

        script.feed(toolResult("t1"));
        rig.advance(300);
        script.feed(tool("t2"));
        rig.advance(1000);
        QCOMPARE(rig.overlay->window(), border);

        script.feed(toolResult("t2"));
        script.feed(QStringLiteral(R"({"type":"result","subtype":"success","is_error":false})"));
        QVERIFY(vm.activity().phaseName() != QStringLiteral("acting"));
        rig.advance(499);
        QCOMPARE(rig.overlay->window(), border);
        rig.advance(1);
        QVERIFY(!rig.overlay->window());
        QCOMPARE(rig.overlay->windowsBuilt(), 1);
    }

    void overlayPanelIsMadeOnFirstHighlightAndNeverShown()
    {
        Overlay overlay;
        overlay.moveVirtualCursor(QPointF(10, 10));
        overlay.clear();
        QVERIFY(!overlay.panel());

        overlay.highlight(QRectF(100, 100, 50, 50));
        QWindow* panel = overlay.panel();
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->handle());
        QVERIFY(panel->geometry().isEmpty());
        QVERIFY(panel->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(panel->format().alphaBufferSize(), 8);

        overlay.highlight(QRectF(0, 0, 10, 10));
        QCOMPARE(overlay.panel(), panel);

        panel->show();
        overlay.clear();
        QVERIFY(!panel->isVisible());
        QCOMPARE(overlay.panel(), panel);
    }
};

QTEST_MAIN(TestScreenOverlay)
#include "test_screen_overlay.moc"
