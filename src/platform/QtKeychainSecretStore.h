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
};
