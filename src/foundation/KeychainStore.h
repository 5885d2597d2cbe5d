#pragma once

#include "SecretStore.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// The user's sign-in tokens in the desktop's secret store, service = the application identifier.
// Writes replace in place and report failure; a store that cannot be reached is an error with a
// readable reason in lastError(), never a silent fallback.
class KeychainStore
{
public:
    static constexpr char kAccessAccount[] = "oauth_access";
    static constexpr char kRefreshAccount[] = "oauth_refresh";
    static constexpr char kPairingAccount[] = "pairing_token";
    // The two user switches as the app last stored them (see VuskSettings).
    static constexpr char kSwitchesAccount[] = "settings_switches";

    static KeychainStore& shared();

    // Swaps the backend (tests use an in-memory store); the default is the Secret Service.
    void setBackend(std::unique_ptr<SecretStore> backend);

    // The stored access token; absent when none is stored or the store cannot be read
    // (lastError() tells which).
    std::optional<QString> oauthToken();
    // Stores both tokens; the expiry is accepted and not kept. False when either write failed.
    bool saveOAuth(const QString& access, const QString& refresh, const QDateTime& expiresAt);
    bool clearOAuth();

    QString loadOrCreatePairingToken();
    QString rotatePairingToken();

    // The switches' record; absent when none is stored or the store cannot be read (lastError()
    // tells which).
    std::optional<QString> switchRecord();
    bool saveSwitchRecord(const QString& record);

    QString service() const;
    // Why the last call failed; empty after a call that succeeded or found nothing.
    QString lastError() const { return m_lastError; }

private:
    KeychainStore();
    ~KeychainStore();

    std::optional<QString> read(const QString& account);
    bool write(const QString& account, const QString& value);
    bool remove(const QString& account);
    void note(const SecretStore::Result& failure);

    std::unique_ptr<SecretStore> m_backend;
    QString m_lastError;
};
