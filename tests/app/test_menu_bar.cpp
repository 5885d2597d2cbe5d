#include "ChatViewModel.h"
#include "EngineSession.h"
#include "InProcessNotifications.h"
#include "MenuBarController.h"
#include "UiSetup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

class CountingSession : public EngineSession
{
public:
    int starts = 0;
    void setEventHandler(std::function<void(const QJsonObject&)>) override {}
    void setEndedHandler(std::function<void(bool)>) override {}
    StartResult startEngine(QString* error) override
    {
        ++starts;
        if (error)
            *error = QStringLiteral("sem token");
        return StartResult::notAuthenticated;
    }
    void sendUserMessage(const QString&) override {}
    void sendControlResponse(const QString&, const QString&, bool) override {}
    void panicStop(const QString&) override {}
};

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestMenuBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiSetup::prepareApplication(); }

    void companionFrame_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("small screen") << QRect(0, 0, 1024, 743) << QRect(24, 24, 976, 695);
        QTest::newRow("large screen") << QRect(0, 0, 1440, 875) << QRect(150, 57, 1140, 760);
        QTest::newRow("offset area") << QRect(1920, 30, 1920, 1050) << QRect(2310, 175, 1140, 760);
    }

    void companionFrame()
    {
        QFETCH(QRect, visible);
        QFETCH(QRect, frame);
        QCOMPARE(MenuBarController::companionFrame(visible), frame);
    }

    void menuHasThePartsItems()
    {
        CountingSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();
        // The first item names the cockpit's hot key once one is held, and none otherwise.
        QCOMPARE(menuTexts(controller.menu()),
                 (QStringList{"Abrir Vandrelis", "Atividade…", "---", "Configurações…",
                              "Verificar atualizações…", "---", "Sair"}));
        controller.setCompanionShortcut(QStringLiteral("Super+Alt+Espaço"));
        QCOMPARE(menuTexts(controller.menu()).value(0),
                 QStringLiteral("Abrir Vandrelis  (Super+Alt+Espaço)"));
        controller.setCompanionShortcut(QString());
        QCOMPARE(menuTexts(controller.menu()).value(0), QStringLiteral("Abrir Vandrelis"));
        for (QAction* action : controller.menu()->actions())
            QVERIFY(action->isEnabled());

        // "Atividade…" and "Verificar atualizações…" do nothing; "Sair" asks to quit.
        QSignalSpy quit(&controller, &MenuBarController::quitRequested);
        actionNamed(controller.menu(), QStringLiteral("Atividade…"))->trigger();
        actionNamed(controller.menu(), QStringLiteral("Verificar atualizações…"))->trigger();
        QVERIFY(!controller.companionWindow());
        QCOMPARE(quit.count(), 0);
        actionNamed(controller.menu(), QStringLiteral("Sair"))->trigger();
        QCOMPARE(quit.count(), 1);

        actionNamed(controller.menu(), QStringLiteral("Configurações…"))->trigger();
        QVERIFY(controller.settingsWindow());
        QTRY_VERIFY_WITH_TIMEOUT(controller.settingsWindow()->isExposed(), 20000);
    }

    void showToggleAndCloseKeepOneWindow()
    {
        CountingSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();

        controller.showCompanion();
        QCOMPARE(session.starts, 1); // a refused start is dropped and the cockpit opens all the same
        QQuickWindow* window = controller.companionWindow();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Vandrelis"));
        QCOMPARE(window->minimumSize(), QSize(720, 460));
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);

        controller.toggleCompanionWindow();
        QVERIFY(!window->isVisible());
        controller.toggleCompanionWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(controller.companionWindow(), window);
        QCOMPARE(session.starts, 2);

        // The close button only hides: the same window, with its content, comes back.
        QQuickItem* cockpit = window->findChild<QQuickItem*>(QStringLiteral("cockpit"));
        QVERIFY(cockpit);
        window->close();
        QTRY_VERIFY(!window->isVisible());
        controller.toggleCompanionWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->findChild<QQuickItem*>(QStringLiteral("cockpit")), cockpit);

        // A minimised cockpit is not visible: the toggle brings it back.
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);
        window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isExposed(), 20000);
        controller.toggleCompanionWindow();
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);
    }

    // Ctrl+Q in any of the app's windows asks to quit, as "Sair" does, whatever item has the
    // keyboard; Q alone is typed.
    void ctrlQInAWindowAsksToQuit()
    {
        CountingSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();
        QSignalSpy quit(&controller, &MenuBarController::quitRequested);
        controller.showCompanion();
        controller.openSettings();
        for (QQuickWindow* window : {controller.companionWindow(), controller.settingsWindow()}) {
            QVERIFY(window);
            // The key goes to the window itself: a window manager that keeps the focus on the window
            // opened last (focus-stealing prevention) must not decide the test.
            QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);
            const int before = int(quit.count());
            QTest::keyClick(window, Qt::Key_Q);
            QCOMPARE(quit.count(), before);
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            QCOMPARE(quit.count(), before + 1);
        }
    }

    void approvalNoticeBringsTheCockpitUp()
    {
        CountingSession session;
        MenuBarController controller(&session, nullptr);
        controller.install();
        controller.showCompanion();
        QQuickWindow* window = controller.companionWindow();
        // Hidden once the window manager has it, as a user hides it: a window unmapped before the
        // manager has taken it may be left withdrawn by the manager, whatever the app does next.
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);
        window->hide();

        InProcessNotifications::shared().post(QString::fromLatin1(InProcessNotifications::kApprovalPending));
        QVERIFY(window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 20000);

        // Another notice name does nothing.
        window->hide();
        InProcessNotifications::shared().post(QStringLiteral("qx.other"));
        QVERIFY(!window->isVisible());

        // The conversation model reaches the same path through its presenter.
        controller.chatVM();
        controller.activateApplication();
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TestMenuBar)
#include "test_menu_bar.moc"
