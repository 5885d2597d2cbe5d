/*
 * Checks that failed keychain calls are reported and leave no partial result. The first test uses
 * the real backend with no service behind it; the second swaps a MemorySecretStore into the shared
 * KeychainStore. That swap lasts, so the test needing the real backend has to run first.
 */
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "QtKeychainSecretStore.h"
#include "VuskLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

// No Secret Service runs on this bus: every call must fail loudly and nothing may land on disk.
class TestKeychainNoStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresReachTheCaller()
    {
        auto& store = KeychainStore::shared();
        const QString secret = QStringLiteral("very-secret-access-token-123");
        // The user reads what to do; the Secret Service's own words go to the log.
        const QString remedy = QString::fromUtf8(QtKeychainSecretStore::kNoSecretService);
        QVERIFY(remedy.contains("Secret Service em execução e destrancado") &&
                remedy.contains("gnome-keyring-daemon --unlock"));
        QVERIFY(!store.saveOAuth(secret, QStringLiteral("refresh"), QDateTime()));
        QCOMPARE(store.lastError(), remedy);

        QVERIFY(!store.oauthToken().has_value());
        QCOMPARE(store.lastError(), remedy);
        QVERIFY(!store.clearOAuth());
        QCOMPARE(store.lastError(), remedy);
        VuskLog::flush();
        QFile log(VuskLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains("[erro] cofre de senhas: ") && logged.contains("org.freedesktop.secrets"),
                 logged.constData());

        // Searches the whole home folder, hidden files and the log included, so a fallback that
        // wrote the token in plain text would be found.
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }

    void halfStoredPairIsUndone()
    {
        auto& store = KeychainStore::shared();
        auto memory = std::make_unique<MemorySecretStore>();
        // Ownership moves to the store below; this pointer stays usable only while the store keeps
        // that backend.
        MemorySecretStore* raw = memory.get();
        store.setBackend(std::move(memory));
        QVERIFY(store.saveOAuth(QStringLiteral("old-access"), QStringLiteral("old-refresh"), QDateTime()));

        // Stays set to the end of the test, so both later saves fail on their second write.
        raw->failingWriteAccount = QStringLiteral("oauth_refresh"); // access written, refresh not
        QVERIFY(!store.saveOAuth(QStringLiteral("new-access"), QStringLiteral("new-refresh"), QDateTime()));
        QVERIFY(!store.lastError().isEmpty());
        QCOMPARE(store.oauthToken().value_or(QString()), QStringLiteral("old-access"));

        QVERIFY(store.clearOAuth());
        // With no earlier pair to put back, undoing means removing the access token just written.
        QVERIFY(!store.saveOAuth(QStringLiteral("first-access"), QStringLiteral("r"), QDateTime()));
        QVERIFY(!store.oauthToken().has_value());
    }
};

QTEST_GUILESS_MAIN(TestKeychainNoStore)
#include "test_keychain_nostore.moc"
