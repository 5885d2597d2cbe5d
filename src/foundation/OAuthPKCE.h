#pragma once

#include "AuthTimeLimit.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

class BrowserOpener;
class LoopbackAuthListener;
class QUrl;
class QNetworkAccessManager;

// Signs the user in to the maker's service: OAuth 2.0 authorization code with PKCE (S256), the
// authorization page in the user's browser, the redirect on a loopback listener, the tokens into
// the keychain. One object per sign-in; it must outlive the signIn() it runs.
//
// Failures are thrown: OAuthError for the sign-in's own cases, std::runtime_error for a network or
// JSON error of the token request, and its StoreRefused for tokens the keychain could not store.
class OAuthPKCE
{
public:
    // The tokens came, and the keychain would not keep them.
    class StoreRefused : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Tokens
    {
        QString access;
        QString refresh; // empty when the reply carries none
        qint64 expiresIn = 0;
    };

    using TimeLimitFactory = std::function<std::unique_ptr<AuthTimeLimit>()>;

    static constexpr qint64 kDefaultExpiresIn = 28800;

    // Null arguments: the desktop's browser and a real timer for the redirect's time limit.
    explicit OAuthPKCE(std::shared_ptr<BrowserOpener> browser = nullptr,
                       TimeLimitFactory timeLimits = nullptr);
    ~OAuthPKCE();

    const QString& authorizeURL() const { return m_authorizeURL; }
    const QString& tokenURL() const { return m_tokenURL; }
    const QString& clientID() const { return m_clientID; }
    const QString& scopes() const { return m_scopes; }

    // Returns the access token; both tokens are stored. A failed sign-in stores nothing.
    QCoro::Task<QString> signIn();
    // Called when the desktop could not show the authorization page, with its reason and address;
    // the sign-in goes on waiting for that address opened by hand.
    void setBrowserFailureHandler(std::function<void(const QString& reason, const QUrl& address)> handler)
    {
        m_browserFailed = std::move(handler);
    }
    // Ends a sign-in's wait for the redirect now: it fails with OAuthError::listener().
    void cancel();
    // Refresh-token grant: stores the new tokens and returns the new access token.
    QCoro::Task<QString> refresh(QString refreshToken);

    // base64url without padding of `bytes` bytes from the system's secure generator.
    static QString randomURLSafe(int bytes);
    // base64url without padding of the SHA-256 of the text's UTF-8 bytes.
    static QString s256(const QString& verifier);
    static QString base64URLEncoded(const QByteArray& data);

private:
    QCoro::Task<Tokens> exchange(QString code, QString verifier, QString redirect);
    QCoro::Task<Tokens> postToken(QJsonObject body);
    static void store(const Tokens& tokens);

    const QString m_authorizeURL;
    const QString m_tokenURL;
    const QString m_clientID;
    const QString m_scopes;
    std::shared_ptr<BrowserOpener> m_browser;
    TimeLimitFactory m_timeLimits;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::function<void(const QString&, const QUrl&)> m_browserFailed;
    LoopbackAuthListener* m_listener = nullptr; // while signIn() waits for the redirect
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
