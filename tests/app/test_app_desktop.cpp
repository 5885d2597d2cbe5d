// The real application under openbox's stock configuration, which binds Alt+Space to its window
// menu as GNOME, Xfce and KDE Plasma bind it to theirs: the cockpit's hot key, its place on screen
// across closes and reopens, and quitting with no tray in the panel.
#include "AppOnDesktop.h"
#include "TrayWatcher.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>

namespace {

using TrayWatcher::call;
using TrayWatcher::FakeWatcher;
using TrayWatcher::MenuEntry;
using TrayWatcher::topLevelEntries;
using namespace AppOnDesktop;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

class TestAppDesktop : public QObject
{
    Q_OBJECT

private:
    FakeWatcher m_watcher;
    Desktop m_desktop;
    App m_app;
    Window m_cockpit = 0;

    QDBusMessage activateTrayItem()
    {
        const FakeWatcher::Item it = m_watcher.items.value(m_watcher.items.size() - 1);
        return call(it.service, it.path, QStringLiteral("org.kde.StatusNotifierItem"),
                    QStringLiteral("Activate"), {0, 0});
    }

    QStringList menuLabels()
    {
        const FakeWatcher::Item it = m_watcher.items.value(m_watcher.items.size() - 1);
        const QDBusMessage path = call(
            it.service, it.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (path.type() != QDBusMessage::ReplyMessage)
            return {};
        const QString menu =
            path.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        const QDBusMessage layout = call(it.service, menu, QStringLiteral("com.canonical.dbusmenu"),
                                         QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2)
            return {};
        QStringList labels;
        for (const MenuEntry& entry : topLevelEntries(layout.arguments().at(1).value<QDBusArgument>()))
            labels << entry.label;
        return labels;
    }

    // Starts the app and waits for its cockpit on screen with the keyboard.
    void startApp()
    {
        m_watcher.items.clear();
        m_app.errors.clear();
        m_app.start();
        QVERIFY(m_app.process.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), kWaitMs);
    }

    // The cockpit on screen again; a close gave its old X window up, so it is looked up anew.
    void waitForCockpit()
    {
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0 &&
                                     m_desktop.isViewable(m_cockpit),
                                 kWaitMs);
    }

    void needApp()
    {
        if (!m_app.running() || !m_cockpit)
            QSKIP("the app did not start (see superAltSpaceTakesOver)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_desktop.isOpen(), "no X display");
        // The stock configuration: the window manager holds Alt+Space.
        QVERIFY(!m_desktop.chordIsFree(XK_space, Mod1Mask));
        QVERIFY(m_desktop.chordIsFree(XK_space, Mod1Mask | Mod4Mask));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(kWatcher));
    }

    void cleanupTestCase() { m_app.end(); }

    // Alt+Space refused, the cockpit takes Super+Alt+Space: the console says which and why, the
    // tray menu names it, and it toggles the cockpit while Alt+Space stays the window manager's.
    void superAltSpaceTakesOver()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_app.said("[Vusk] Alt+Espaço está em uso por outro programa (status 10): o "
                                            "cockpit abre com Super+Alt+Espaço\n"),
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.items.isEmpty(), kWaitMs);
        QCOMPARE(menuLabels().value(0), QStringLiteral("Abrir Vandrelis  (Super+Alt+Espaço)"));

        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QVERIFY(!m_desktop.chordIsFree(XK_space, Mod1Mask | Mod4Mask));
    }

    // Closed from its frame and brought back by each way there is, five times, and hidden and shown
    // with the hot key: the frame stays where it was.
    void cockpitKeepsItsPlace()
    {
        needApp();
        waitForCockpit();
        const QPoint place = m_desktop.framePosition(m_cockpit);
        QVERIFY(!place.isNull());
        const QList<QByteArray> ways = {"hot key: ", "tray: ", "second start: ", "hot key: ", "tray: "};
        for (const QByteArray& way : ways) {
            m_desktop.closeThroughWindowManager(m_cockpit);
            QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
            if (way.startsWith("hot key")) {
                m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
            } else if (way.startsWith("tray")) {
                QCOMPARE(activateTrayItem().type(), QDBusMessage::ReplyMessage);
            } else {
                QProcess second;
                second.start(kApp, {});
                QVERIFY(second.waitForFinished(kWaitMs));
                QCOMPARE(second.exitCode(), 0);
            }
            waitForCockpit();
            const QPoint now = m_desktop.framePosition(m_cockpit);
            QVERIFY2(now == place,
                     (way + QByteArray::number(now.x()) + ',' + QByteArray::number(now.y())).constData());
        }
        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        waitForCockpit();
        QCOMPARE(m_desktop.framePosition(m_cockpit), place);
    }

    // With no tray host on the desktop, Ctrl+Q in the cockpit quits through the shut-down.
    void ctrlQQuitsWithoutATray()
    {
        m_app.end();
        QVERIFY(QDBusConnection::sessionBus().unregisterService(kWatcher));
        startApp();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.activeClient(), m_cockpit, kWaitMs);
        m_desktop.chord({XK_Control_L, XK_q});
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.running(), kWaitMs);
        QVERIFY2(m_app.exitedCleanly(), m_app.errors.right(3000).constData());
        QVERIFY(!QFileInfo::exists(socketPath()));
        QVERIFY(m_watcher.items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppDesktop)
#include "test_app_desktop.moc"
