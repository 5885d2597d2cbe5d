#include "HeldSecretService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");

} // namespace

class TestAppQuitDuringStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sigtermWhileWaitingOnTheSecretStore_data()
    {
        QTest::addColumn<bool>("storeAnswers");
        QTest::newRow("the store refuses after the signal") << true;
        QTest::newRow("the store never answers") << false;
    }

    // SIGTERM that comes while start-up still waits for the secret store ends the app, instead of
    // being lost; the wait under way ends with the signal, so a store that never answers does not
    // hold the quit for its own 30 s time limit.
    void sigtermWhileWaitingOnTheSecretStore()
    {
        QFETCH(bool, storeAnswers);
        QDBusConnection bus = QDBusConnection::sessionBus();
        HeldSecretService service;
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!service.held.isEmpty(), 20000);

        ::kill(pid_t(app.processId()), SIGTERM);
        if (storeAnswers) {
            // The app's local wait sees the signal first (had it not yet, the test still passes: the
            // signal then reaches the main loop); then the keyring answers.
            QTest::qWait(500);
            service.refuseAll(bus);
        }
        // A bound held in a name: QTRY_ uses its bound unbracketed to choose its polling step, and a
        // bare conditional there made the first step the whole minute.
        const int bound = storeAnswers ? 60000 : 20000;
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, bound);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        service.refuseAll(bus);
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    }
};

QTEST_GUILESS_MAIN(TestAppQuitDuringStartup)
#include "test_app_quit_during_startup.moc"
