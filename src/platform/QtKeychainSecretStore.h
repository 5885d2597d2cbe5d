#pragma once

#include "SecretStore.h"

// The desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain. Never falls back to
// a plain file: no reachable, unlocked store is an error.
class QtKeychainSecretStore : public SecretStore
{
public:
    Result read(const QString& service, const QString& account) override;
    Result write(const QString& service, const QString& account, const QByteArray& data) override;
    Result remove(const QString& service, const QString& account) override;

    // The app is quitting: a wait for the store under way ends now, and later calls fail at once,
    // so a store that does not answer cannot hold the shut-down. Main thread only.
    static void abandonWaits();
};
