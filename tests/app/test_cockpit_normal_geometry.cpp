// The cockpit's normal geometry through quick state changes, whatever order the window manager's news
// reaches the app in. The app reads its windows' states from the window manager when it gets round
// to it, so it may learn of a state before, between or after the steps the window takes to get
// there, and as late as after the steps of the next change. A window closed from its frame while
// maximized or full screen is brought back at the geometry it last had in no state.
//
// On the minimal platform, which has no window manager and reports nothing of its own: the test
// gives the cockpit each geometry and state, then sends the events the platform would, in the order
// of the row.
#include "EngineSession.h"
#include "MenuBarController.h"
#include "UiSetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QTest>

namespace {

class IdleSession : public EngineSession
{
public:
    void setEventHandler(std::function<void(const QJsonObject&)>) override {}
    void setEndedHandler(std::function<void(bool)>) override {}
    StartResult startEngine(QString* error) override
    {
        if (error)
            *error = QStringLiteral("sem token");
        return StartResult::notAuthenticated;
    }
    void sendUserMessage(const QString&) override {}
    void sendControlResponse(const QString&, const QString&, bool) override {}
    void panicStop(const QString&) override {}
};

// The geometries of a 1280 × 800 screen under the window manager: the normal one, the one before
// the user's last resize (from the bottom-right corner, so at the same place), the maximized and
// the full-screen ones, and one the user moves the cockpit to.
const QRect kNormal(71, 44, 1140, 752);
const QRect kBeforeResize(71, 44, 900, 600);
const QRect kMaximized(1, 39, 1280, 781);
const QRect kFullScreen(0, 0, 1280, 800);
const QRect kMovedByUser(200, 120, 1000, 640);

QRect namedGeometry(const QString& name)
{
    if (name == QLatin1String("N"))
        return kNormal;
    if (name == QLatin1String("M"))
        return kMaximized;
    if (name == QLatin1String("F"))
        return kFullScreen;
    if (name == QLatin1String("U"))
        return kMovedByUser;
    return {};
}

// "A/B": a step of the window manager's, at A's place with B's size.
QRect geometryOf(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('/'));
    if (parts.size() == 2)
        return {namedGeometry(parts[0]).topLeft(), namedGeometry(parts[1]).size()};
    return namedGeometry(token);
}

// "=none", "=max", "=full", "=max,full".
Qt::WindowStates statesOf(const QString& token)
{
    Qt::WindowStates states = Qt::WindowNoState;
    for (const QString& name : token.mid(1).split(QLatin1Char(','))) {
        if (name == QLatin1String("max"))
            states |= Qt::WindowMaximized;
        else if (name == QLatin1String("full"))
            states |= Qt::WindowFullScreen;
    }
    return states;
}

// As the platform reports a new geometry: the window has it, then gets a resize and a move for
// whatever changed, the resize first.
void reportGeometry(QWindow* window, const QRect& geometry)
{
    const QRect old = window->geometry();
    window->setGeometry(geometry);
    if (geometry.size() != old.size()) {
        QResizeEvent resize(geometry.size(), old.size());
        QCoreApplication::sendEvent(window, &resize);
    }
    if (geometry.topLeft() != old.topLeft()) {
        QMoveEvent move(geometry.topLeft(), old.topLeft());
        QCoreApplication::sendEvent(window, &move);
    }
}

void reportStates(QWindow* window, Qt::WindowStates states)
{
    const Qt::WindowStates old = window->windowStates();
    window->setWindowStates(states);
    QWindowStateChangeEvent change(old);
    QCoreApplication::sendEvent(window, &change);
}

void report(QWindow* window, const QString& steps)
{
    for (const QString& token : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token.startsWith(QLatin1Char('=')))
            reportStates(window, statesOf(token));
        else
            reportGeometry(window, geometryOf(token));
    }
}

// Closed from its frame, the window gives its platform window up and keeps, as Qt does, the last
// geometry the platform reported: the one it is mapped with again unless the app gives it another.
void closeFromFrame(QWindow* window)
{
    const QRect reported = window->geometry();
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    window->setGeometry(reported);
}

// The platform passes on only the last of the geometries waiting for the app: those of a window
// shown while the app is busy may never reach it.
class UnseenGeometries : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return qobject_cast<QWindow*>(watched) &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize);
    }
};

} // namespace

class TestCockpitNormalGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiSetup::prepareApplication(); }

    // Each row starts from the cockpit shown, resized by the user to its normal geometry and
    // maximized or made full screen by the window manager in the row's order; a row that ends in
    // no state is maximized at the end, the state first. Then the cockpit is closed from its frame
    // and brought back.
    void keepsTheGeometryItHadInNoState_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QRect>("normal");

        // Into a state: the app learns of it before the window moves, after its first step, or
        // once the window is there.
        QTest::newRow("maximized, state first") << "=max M" << kNormal;
        QTest::newRow("maximized, geometry first") << "M =max" << kNormal;
        QTest::newRow("maximized, state, moved with the old size, resized") << "=max M/N M" << kNormal;
        QTest::newRow("maximized, moved with the old size, state, resized") << "M/N =max M" << kNormal;
        QTest::newRow("maximized, moved with the old size, resized, state") << "M/N M =max" << kNormal;
        QTest::newRow("full screen, state first") << "=full F" << kNormal;
        QTest::newRow("full screen, geometry first") << "F =full" << kNormal;
        QTest::newRow("full screen, state, moved with the old size, resized") << "=full F/N F" << kNormal;
        QTest::newRow("full screen, moved with the old size, state, resized") << "F/N =full F" << kNormal;
        QTest::newRow("full screen, moved with the old size, resized, state") << "F/N F =full" << kNormal;
        QTest::newRow("maximized, then full screen") << "=max M =max,full F" << kNormal;

        // Out of a state, back to the normal geometry, in the same orders.
        QTest::newRow("restored, state first") << "=max M =none N" << kNormal;
        QTest::newRow("restored, geometry first") << "=max M N =none" << kNormal;
        QTest::newRow("restored, state, moved with the old size, resized") << "=max M =none N/M N" << kNormal;
        QTest::newRow("restored, moved with the old size, state, resized") << "=max M N/M =none N" << kNormal;
        QTest::newRow("restored, moved with the old size, resized, state") << "=max M N/M N =none" << kNormal;
        QTest::newRow("left full screen, state first") << "=full F =none N" << kNormal;
        QTest::newRow("left full screen, geometry first") << "=full F N =none" << kNormal;
        QTest::newRow("left full screen, state, moved with the old size, resized")
            << "=full F =none N/F N" << kNormal;
        QTest::newRow("left full screen, moved with the old size, state, resized")
            << "=full F N/F =none N" << kNormal;
        QTest::newRow("left full screen, moved with the old size, resized, state")
            << "=full F N/F N =none" << kNormal;

        // Out of one state and into the next before the app has caught up: the normal size comes
        // only once the window is in the next state.
        QTest::newRow("restored, then full screen at once") << "=max M =none N/M =full N F" << kNormal;
        QTest::newRow("left full screen, then maximized at once") << "=full F =none N/F =max N M" << kNormal;

        // What the user does in no state is kept, right after a state as well.
        QTest::newRow("moved by the user after a restore") << "=max M N =none U" << kMovedByUser;
        QTest::newRow("moved by the user after a restore in steps") << "=max M =none N/M N U" << kMovedByUser;
        QTest::newRow("moved by the user, then maximized geometry first") << "U M =max" << kMovedByUser;
        QTest::newRow("moved by the user, then made full screen in steps") << "U F/U F =full" << kMovedByUser;
    }

    void keepsTheGeometryItHadInNoState()
    {
        QFETCH(QString, steps);
        QFETCH(QRect, normal);

        IdleSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();
        controller.showCompanion();
        QQuickWindow* window = controller.companionWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        reportGeometry(window, kBeforeResize);
        reportGeometry(window, kNormal);

        report(window, steps);
        if (!(window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            report(window, QStringLiteral("=max M"));
        const Qt::WindowStates states = window->windowStates();
        closeFromFrame(window);
        QVERIFY(!window->handle());

        controller.showCompanion();
        QCOMPARE(controller.companionWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowStates(), states);
        QCOMPARE(window->geometry(), normal);
    }

    // Maximized before the app saw where it was placed: brought back after a close, it goes where
    // the app placed it.
    void keepsWhereItWasPlacedWhenNeverSeenInNoState()
    {
        IdleSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();
        UnseenGeometries unseen;
        qApp->installEventFilter(&unseen);
        controller.showCompanion();
        qApp->removeEventFilter(&unseen);
        QQuickWindow* window = controller.companionWindow();
        QVERIFY(window);
        const QRect placed = window->geometry();
        QVERIFY(placed != kMaximized);

        report(window, QStringLiteral("=max M"));
        closeFromFrame(window);
        QVERIFY(!window->handle());
        controller.showCompanion();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowStates(), Qt::WindowMaximized);
        QCOMPARE(window->geometry(), placed);
    }
};

int main(int argc, char** argv)
{
    // Every geometry and state the cockpit has is one the test gives it.
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    QApplication app(argc, argv);
    TestCockpitNormalGeometry test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cockpit_normal_geometry.moc"
