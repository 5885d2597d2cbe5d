#include "KeychainStore.h"
#include "QtKeychainSecretStore.h"
#include "VuskLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// A Secret Service runs but was never unlocked: its default collection, "login", does not exist
// (a plain Openbox session that D-Bus-started gnome-keyring). Storing the account fails with the
// remedy, and the service's own words stay in the log.
class TestKeychainLocked : public QObject
{
    Q_OBJECT

    QProcess m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        // The keyring's "default" alias names a "login" collection that is not there.
        const QString keyrings = QDir::homePath() + QLatin1String("/.local/share/keyrings");
        QVERIFY(QDir().mkpath(keyrings));
        QFile alias(keyrings + QLatin1String("/default"));
        QVERIFY(alias.open(QIODevice::WriteOnly));
        alias.write("login");
        alias.close();
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus()
                    .interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                    .value();
            },
            30000));
    }

    void storingTellsWhatToDo()
    {
        KeychainStore& store = KeychainStore::shared();
        QVERIFY(!store.saveOAuth(QStringLiteral("access"), QStringLiteral("refresh"), QDateTime()));
        QCOMPARE(store.lastError(), QString::fromUtf8(QtKeychainSecretStore::kNoSecretService));
        VuskLog::flush();
        QFile log(VuskLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains("[erro] cofre de senhas: Object does not exist at path"), logged.constData());
    }

    void cleanupTestCase()
    {
        m_keyring.terminate();
        m_keyring.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestKeychainLocked)
#include "test_keychain_locked.moc"
