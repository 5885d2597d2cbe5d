/*
 * Signs the user in through the browser with OAuth and PKCE, and renews the tokens later. signIn()
 * starts a loopback listener, opens the authorization page, waits for the redirect, checks its
 * state and trades the code for tokens; refresh() trades a refresh token instead. Both go through
 * postToken() and then store(), so an access token is returned only once it has been saved. The
 * listener has to start before the authorization URL is built, because its port is part of the
 * redirect address.
 */
#include "OAuthPKCE.h"

#include "DesktopBrowserOpener.h"
#include "KeychainStore.h"
#include "LoopbackAuthListener.h"
#include "NetworkFailure.h"
#include "OAuthError.h"
#include "ServiceEndpoints.h"
#include "VuskLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringDecoder>
#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int kTransferTimeoutMs = 60000;

QString endpoint(QUrl base, const QString& path)
{
    base.setPath(base.path() + path);
    return base.toString(QUrl::FullyEncoded);
}

// Only the value is encoded, so "&" or "=" in it cannot split the query and a space between scopes
// becomes "%20". The name goes in as it is.
QString queryItem(const QString& name, const QString& value)
{
    // Ordinary query encoding; ":" and "/" stay readable in the redirect address.
    return name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, ":/"));
}

QString utf8OrQuestionMark(const QByteArray& data)
{
    // A single invalid or cut-off sequence turns the whole text into "?".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    return decoder.hasError() ? QStringLiteral("?") : text;
}

// A reply that ended below the HTTP layer (refused, reset, timed out, redirect refused).
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers the network-layer errors below the proxy, content and server ones. A 401 or 500
    // is therefore no transport error, and postToken() reports it by its status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

// The request bodies and the authorization query are built outside the coroutines: g++ 12 cannot
// compile string-literal initializer lists inside a coroutine body.
QUrl authorizationUrl(const QString& authorizeURL, const QString& clientID, const QString& redirect,
                      const QString& challenge, const QString& state, const QString& scopes)
{
    // Only the challenge travels through the browser; the verifier stays here until codeGrant()
    // sends it to the token endpoint.
    const QStringList query = {
        queryItem(QStringLiteral("client_id"), clientID),
        queryItem(QStringLiteral("redirect_uri"), redirect),
        queryItem(QStringLiteral("response_type"), QStringLiteral("code")),
        queryItem(QStringLiteral("code_challenge"), challenge),
        queryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256")),
        queryItem(QStringLiteral("state"), state),
        queryItem(QStringLiteral("scope"), scopes),
    };
    QUrl url(authorizeURL, QUrl::StrictMode);
    // The items are encoded already. Strict parsing makes a malformed query invalidate the URL,
    // which signIn() checks before opening it.
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QJsonObject codeGrant(const QString& code, const QString& verifier, const QString& clientID,
                      const QString& redirect)
{
    // The redirect address must be the same one the authorization request carried, and the server
    // hashes the verifier to compare it with the challenge.
    return QJsonObject{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirect},
    };
}

QJsonObject refreshGrant(const QString& refreshToken, const QString& clientID)
{
    return QJsonObject{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), clientID},
    };
}

} // namespace

OAuthPKCE::OAuthPKCE(std::shared_ptr<BrowserOpener> browser, TimeLimitFactory timeLimits)
    : m_authorizeURL(endpoint(ServiceEndpoints::webBaseUrl(), QStringLiteral("/oauth/authorize"))),
      m_tokenURL(endpoint(ServiceEndpoints::apiBaseUrl(), QStringLiteral("/v1/oauth/token"))),
      m_clientID(ServiceEndpoints::clientId()),
      m_scopes(QStringLiteral(
          "user:profile user:inference user:sessions:vandrelis_code user:mcp_servers user:file_upload")),
      m_browser(browser ? std::move(browser) : std::make_shared<DesktopBrowserOpener>()),
      m_timeLimits(std::move(timeLimits)), m_network(std::make_unique<QNetworkAccessManager>())
{
}

OAuthPKCE::~OAuthPKCE()
{
    *m_alive = false;
}

void OAuthPKCE::cancel()
{
    // m_listener is set only while signIn() waits for the redirect. At other times, a running
    // token request included, this does nothing.
    if (m_listener)
        m_listener->cancel();
}

QString OAuthPKCE::base64URLEncoded(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OAuthPKCE::randomURLSafe(int bytes)
{
    if (bytes <= 0)
        return QString();
    // Rounded up to whole 32-bit words, of which only the first `bytes` bytes are used: 5 bytes
    // take 2 words and leave 3 bytes over.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64URLEncoded(QByteArray(reinterpret_cast<const char*>(words.constData()), bytes));
}

QString OAuthPKCE::s256(const QString& verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, since the text is what
    // the server receives.
    return base64URLEncoded(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QCoro::Task<QString> OAuthPKCE::signIn()
{
    // 64 random bytes become 86 characters, within the 43 to 128 that PKCE allows for a verifier.
    const QString verifier = randomURLSafe(64);
    const QString challenge = s256(verifier);
    const QString state = randomURLSafe(24);

    LoopbackAuthListener listener(m_timeLimits ? m_timeLimits() : nullptr);
    const quint16 port = listener.start();
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);

    const QUrl url = authorizationUrl(m_authorizeURL, m_clientID, redirect, challenge, state, m_scopes);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw OAuthError::badURL();

    // The opener may report long after this sign-in has ended.
    std::weak_ptr<bool> alive = m_alive;
    // The callback does not keep this object alive, so it asks the weak pointer before touching a
    // member. A reported failure does not by itself end the wait, which lasts until a request, the
    // time limit or cancel().
    m_browser->openUrl(url, [this, alive, url](const QString& reason) {
        if (alive.lock() && m_browserFailed)
            m_browserFailed(reason, url);
    });

    m_listener = &listener;
    // The listener is a local of this coroutine. The guard clears the pointer when awaitCode()
    // throws; on success it is cleared by hand right away, before the token request starts.
    auto forget = qScopeGuard([this] { m_listener = nullptr; });
    const LoopbackAuthListener::Redirect answer = co_await listener.awaitCode();
    forget.dismiss();
    m_listener = nullptr;
    // A redirect that does not carry this sign-in's own state is refused before its code is sent
    // anywhere.
    if (answer.state != state)
        throw OAuthError::stateMismatch();

    const Tokens tokens = co_await exchange(answer.code, verifier, redirect);
    store(tokens);
    co_return tokens.access;
}

// The token is taken by value: the coroutine keeps its own copy while suspended, when a caller's
// string might already be gone.
QCoro::Task<QString> OAuthPKCE::refresh(QString refreshToken)
{
    const Tokens tokens = co_await postToken(refreshGrant(refreshToken, m_clientID));
    store(tokens);
    co_return tokens.access;
}

QCoro::Task<OAuthPKCE::Tokens> OAuthPKCE::exchange(QString code, QString verifier, QString redirect)
{
    co_return co_await postToken(codeGrant(code, verifier, m_clientID, redirect));
}

QCoro::Task<OAuthPKCE::Tokens> OAuthPKCE::postToken(QJsonObject body)
{
    const QUrl url(m_tokenURL);
    // The reply carries the tokens and a refresh request carries one: never in the clear to another machine.
    if (!ServiceEndpoints::mayCarryToken(url))
        throw std::runtime_error("token endpoint refused: it must be https, or http on a loopback address");

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect to another scheme, host or port fails instead of being followed, so the
    // mayCarryToken() check on the first address still holds.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Running out of time aborts the reply, which NetworkFailure::describe() words as a server
    // that did not answer in time.
    request.setTransferTimeout(kTransferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(
        m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The second test catches errors above the network layer that brought no HTTP status, such as
    // a proxy failure. An error with a status goes on to the range check below, where the server's
    // own text is kept.
    if (isTransportError(reply->error()) || (!status.isValid() && reply->error() != QNetworkReply::NoError))
    {
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("login: ") + NetworkFailure::technical(*reply));
        throw std::runtime_error(NetworkFailure::describe(*reply).toStdString());
    }
    const QByteArray data = reply->readAll();
    const int code = status.isValid() ? status.toInt() : -1;
    if (code < 200 || code > 299)
        throw OAuthError::tokenExchange(code, utf8OrQuestionMark(data));

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // A 2xx body that is not JSON fails with the parser's message; JSON without a string
    // access_token counts as a token-endpoint failure.
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error(parseError.errorString().toStdString());
    const QJsonObject json = doc.object();
    if (!doc.isObject() || !json.value(QLatin1String("access_token")).isString())
        throw OAuthError::tokenExchange(200, QStringLiteral("sem access_token"));

    Tokens tokens;
    tokens.access = json.value(QLatin1String("access_token")).toString();
    tokens.refresh = json.value(QLatin1String("refresh_token")).toString();
    // Stays in force unless expires_in is a whole number of at most 2^53 in size: 3600 is taken,
    // while 3600.5 or "3600" keeps the default.
    tokens.expiresIn = kDefaultExpiresIn;
    const QJsonValue expires = json.value(QLatin1String("expires_in"));
    // Integral and exact in a double; anything else (text, fractions, huge values) falls back.
    if (expires.isDouble() && std::trunc(expires.toDouble()) == expires.toDouble() &&
        std::fabs(expires.toDouble()) <= 9007199254740992.0)
        tokens.expiresIn = qint64(expires.toDouble());
    co_return tokens;
}

void OAuthPKCE::store(const Tokens& tokens)
{
    KeychainStore& keychain = KeychainStore::shared();
    // A failed save fails the whole sign-in or refresh, even though the server has already issued
    // the tokens. lastError() is read at once, because it describes only the latest keychain call.
    if (!keychain.saveOAuth(tokens.access, tokens.refresh,
                            QDateTime::currentDateTime().addSecs(tokens.expiresIn)))
        throw StoreRefused(
            ("não foi possível guardar a conta no cofre de senhas: " + keychain.lastError()).toStdString());
}
