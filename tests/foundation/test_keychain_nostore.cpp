#include "KeychainStore.h"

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
        QVERIFY(!store.saveOAuth(secret, QStringLiteral("refresh"), QDateTime()));
        QVERIFY(!store.lastError().isEmpty());

        QVERIFY(!store.oauthToken().has_value());
        QVERIFY(!store.lastError().isEmpty());

        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeychainNoStore)
#include "test_keychain_nostore.moc"
