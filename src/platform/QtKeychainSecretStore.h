#pragma once

#include "SecretStore.h"

#include <QString>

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

    // What the user reads for a failed job (QKeychain::Error and its text): no usable Secret
    // Service, with its remedy, or a plain refusal; the store's own text is for the log only.
    static constexpr char kNoSecretService[] =
        "nenhum Secret Service em execução e destrancado respondeu: abra o chaveiro da área de "
        "trabalho (ou rode gnome-keyring-daemon --unlock) e tente de novo";
    static QString userText(int error, const QString& detail);
    // No answer within the time limit: most often the keyring waits for its password in a window
    // of its own.
    static constexpr char kNoAnswer[] =
        "o cofre de senhas não respondeu: ele pode estar pedindo a sua senha em uma janela; "
        "destranque-o e tente de novo";
};
