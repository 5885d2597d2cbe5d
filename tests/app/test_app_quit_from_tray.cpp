// The tray's "Sair" chosen while start-up still waits on the secret store (a keyring asking for its
// password): the app quits once the wait is over instead of losing the request.
#include "HeldSecretService.h"
#include "TrayWatcher.h"
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>

namespace {

using TrayWatcher::call;
using TrayWatcher::FakeWatcher;
using TrayWatcher::topLevelEntries;

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
constexpr int kWaitMs = 60000;


} // namespace

class TestAppQuitFromTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sairWhileWaitingOnTheSecretStore()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        FakeWatcher watcher;
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        // On a connection of its own: it serves every path.
        QDBusConnection secretsBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secrets"));
        HeldSecretService secrets;
        QVERIFY(secretsBus.registerVirtualObject(QStringLiteral("/"), &secrets, QDBusConnection::SubPath));
        QVERIFY(secretsBus.registerService(QStringLiteral("org.freedesktop.secrets")));

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(kWaitMs));
        // Reads made before the tray item exists are answered; then start-up waits on one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (watcher.items.isEmpty())
                    secrets.refuseHeld(secretsBus);
                return !watcher.items.isEmpty() && !secrets.held.isEmpty();
            },
            kWaitMs));
        QCOMPARE(app.state(), QProcess::Running);

        const QDBusMessage menuProperty = call(
            watcher.items.last().service, watcher.items.last().path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        QCOMPARE(menuProperty.type(), QDBusMessage::ReplyMessage);
        const QString menuPath =
            menuProperty.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        const QDBusMessage layout =
            call(watcher.items.last().service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
        int sair = -1;
        for (const TrayWatcher::MenuEntry& entry : topLevelEntries(layout.arguments().at(1).value<QDBusArgument>()))
            if (entry.label == QLatin1String("Sair"))
                sair = entry.id;
        QVERIFY(sair > 0);
        const QDBusMessage clicked = call(
            watcher.items.last().service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
            {sair, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        // The quit ends the start-up's wait at once: the store never answers, and the app ends all
        // the same.
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, kWaitMs);
        QVERIFY(!secrets.held.isEmpty());
        secrets.refuseAll(secretsBus);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppQuitFromTray)
#include "test_app_quit_from_tray.moc"
