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

// A secret service that holds every request until told to answer: the app's start-up then waits
// on it, as it does on a slow keyring.
class HeldSecretService : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (refusing)
            bus.send(refusal(message));
        else
            held.append(message);
        return true;
    }
    static QDBusMessage refusal(const QDBusMessage& m)
    {
        return m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                  QStringLiteral("no keyring"));
    }
    QString introspect(const QString&) const override { return {}; }

    void refuseAll(const QDBusConnection& bus)
    {
        for (const QDBusMessage& m : std::as_const(held))
            bus.send(refusal(m));
        held.clear();
        refusing = true;
    }

    QList<QDBusMessage> held;
    bool refusing = false;
};

} // namespace

class TestAppQuitDuringStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // SIGTERM that comes while start-up still waits for the secret store ends the app once the
    // wait is over, instead of being lost.
    void sigtermWhileWaitingOnTheSecretStore()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        HeldSecretService service;
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service,
                                          QDBusConnection::SubPath));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!service.held.isEmpty(), 20000);

        ::kill(pid_t(app.processId()), SIGTERM);
        // The app's local wait sees the signal first (had it not yet, the test still passes: the
        // signal then reaches the main loop); then the keyring answers and start-up ends.
        QTest::qWait(500);
        service.refuseAll(bus);
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 60000);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    }
};

QTEST_GUILESS_MAIN(TestAppQuitDuringStartup)
#include "test_app_quit_during_startup.moc"
