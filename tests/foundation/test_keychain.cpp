/*
 * Stores, reads and clears the account tokens and the pairing token in a running Secret Service.
 * Calls go through the shared KeychainStore, while a separate QtKeychainSecretStore reads or
 * plants single entries behind its back. Entries outlive a test, so the OAuth tests clear what
 * they stored.
 */
#include "AppIdentity.h"
#include "KeychainStore.h"
#include "QtKeychainSecretStore.h"

#include <QTest>

// Runs against the real Secret Service (an unlocked throw-away gnome-keyring).
class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oauthRoundTrip()
    {
        auto& store = KeychainStore::shared();
        QVERIFY(store.clearOAuth()); // nothing stored: harmless
        QVERIFY(!store.oauthToken().has_value());
        QVERIFY(store.lastError().isEmpty());

        QVERIFY(store.saveOAuth(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                QDateTime::currentDateTime()));
        QCOMPARE(store.oauthToken().value_or(QString()), QStringLiteral("access-1"));

        // An empty refresh token replaces the old one with an empty entry, so the raw read gives
        // Ok with no data, not NotFound. The accented text checks the UTF-8 round trip.
        QVERIFY(store.saveOAuth(QStringLiteral("access-2 ção"), QString(), QDateTime()));
        QCOMPARE(store.oauthToken().value_or(QString()), QStringLiteral("access-2 ção"));
        QtKeychainSecretStore raw;
        const auto refresh = raw.read(QString::fromLatin1(kAppId), QStringLiteral("oauth_refresh"));
        QCOMPARE(refresh.status, SecretStore::Status::Ok);
        QCOMPARE(refresh.data, QByteArray());

        QVERIFY(store.clearOAuth());
        QVERIFY(!store.oauthToken().has_value());
        QCOMPARE(raw.read(QString::fromLatin1(kAppId), QStringLiteral("oauth_refresh")).status,
                 SecretStore::Status::NotFound);
    }

    void invalidUtf8ReadsAsAbsent()
    {
        QtKeychainSecretStore raw;
        // The bytes 0xff and 0xfe cannot occur in UTF-8. The entry exists, yet must read as no
        // token.
        QCOMPARE(raw.write(QString::fromLatin1(kAppId), QStringLiteral("oauth_access"),
                           QByteArray("\xff\xfe ok", 5))
                     .status,
                 SecretStore::Status::Ok);
        QVERIFY(!KeychainStore::shared().oauthToken().has_value());
        QVERIFY(KeychainStore::shared().clearOAuth());
    }

    void pairingToken()
    {
        auto& store = KeychainStore::shared();
        const QString first = store.loadOrCreatePairingToken();
        QCOMPARE(first.size(), 64);
        QCOMPARE(store.loadOrCreatePairingToken(), first);
        const QString rotated = store.rotatePairingToken();
        // Rotation must also store the new value, which the next load confirms.
        QVERIFY(rotated != first);
        QCOMPARE(store.loadOrCreatePairingToken(), rotated);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
