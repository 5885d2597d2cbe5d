#include "HeldSecretService.h"
#include "QtKeychainSecretStore.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
constexpr int kProcessWaitMs = 120000;

} // namespace

// The key sign-in with a session whose secret store cannot take the key: the command fails and
// says what to do.
class TestKeySignInStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saysWhatToDo_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("said");
        QTest::newRow("no Secret Service")
            << false << QString::fromUtf8(QtKeychainSecretStore::kNoSecretService);
        // As a keyring whose unlock dialog is open and unanswered.
        QTest::newRow("a keyring that does not answer")
            << true << QString::fromUtf8(QtKeychainSecretStore::kNoAnswer);
    }

    void saysWhatToDo()
    {
        QFETCH(bool, held);
        QFETCH(QString, said);
        QDBusConnection bus = QDBusConnection::sessionBus();
        HeldSecretService service;
        if (held) {
            QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
        }

        QProcess app;
        app.start(kApp, {QStringLiteral("--sign-in-with-key")});
        QVERIFY(app.waitForStarted(kProcessWaitMs));
        app.write("sk-nowhere-0123\n");
        app.closeWriteChannel();
        QVERIFY(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, kProcessWaitMs));
        const QByteArray err = app.readAllStandardError();
        QCOMPARE(app.exitCode(), 1);
        // Its last line (the log's lines, mirrored to the console, may come before it).
        const QString lines = QLatin1Char('\n') + QString::fromUtf8(err);
        QVERIFY2(
            lines.endsWith(QStringLiteral("\nErro: não foi possível guardar a chave no cofre de senhas: ") +
                           said + QLatin1Char('\n')),
            err.constData());

        if (held) {
            service.refuseAll(bus);
            bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeySignInStore)
#include "test_key_sign_in_store.moc"
