/*
 * Runs the whole browser sign-in and the token refresh against a fake server and checks the
 * requests sent, the tokens stored and the way each failure is reported. init() gives every case a
 * new server and points the environment at it before an OAuthPKCE is built. A TestBrowser stands
 * in for the desktop: it receives the authorization address and, unless told otherwise, follows it
 * back to the listener. The keychain is shared by the whole process, so most cases first install
 * one in memory with an earlier sign-in, and the failing ones end by checking that it is still
 * there.
 */
#include "AppIdentity.h"
#include "BrowserOpener.h"
#include "DesktopBrowserOpener.h"
#include "FakeAuthServer.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "OAuthOutcome.h"
#include "OAuthPKCE.h"
#include "QtKeychainSecretStore.h"
#include "VuskLog.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Given to the code through the environment in init() and expected back in the authorization query
// and in the token requests.
const QString kClientId = QStringLiteral("2f1e6c3a-8b9d-4e7f-a1b2-c3d4e5f6a7b8");
// A time limit the test ends by hand.
class ManualTimeLimit : public AuthTimeLimit
{
public:
    // Remains -1 until start() is called, which tells a limit never started from a real one.
    std::chrono::milliseconds limit{-1};
    // The test calls this to let the time run out; it is empty before start() and after stop().
    std::function<void()> expiry;
    void start(std::chrono::milliseconds l, std::function<void()> onExpiry) override
    {
        limit = l;
        expiry = std::move(onExpiry);
    }
    void stop() override { expiry = nullptr; }
};

// Encodes without the help of OAuthPKCE, so the check of the code challenge does not rest on the
// functions under test.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Empty text matches too, so callers also check the length.
bool isUrlSafe(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return re.match(text).hasMatch();
}

// Reads through a store of its own, past KeychainStore, to show that the value really reached the
// Secret Service.
QByteArray storedRaw(const char* account)
{
    QtKeychainSecretStore raw;
    return raw.read(QString::fromLatin1(kAppId), QLatin1String(account)).data;
}

} // namespace

class TestOAuthPKCE : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAuthServer> server;

    // A keychain in memory that already holds the tokens of an earlier sign-in.
    MemorySecretStore* memoryKeychainWithEarlierSignIn()
    {
        auto store = std::make_unique<MemorySecretStore>();
        // Kept so that a case can make the store fail or read its entries. It is valid only while
        // KeychainStore holds this backend.
        MemorySecretStore* raw = store.get();
        KeychainStore::shared().setBackend(std::move(store));
        KeychainStore::shared().saveOAuth(QStringLiteral("old-access"), QStringLiteral("old-refresh"), {});
        return raw;
    }

    void expectEarlierSignInKept()
    {
        // A missing token is compared as empty text and fails. A failure here marks the test as
        // failed but returns only from this helper, so the caller runs on.
        QCOMPARE(KeychainStore::shared().oauthToken().value_or(QString()), QStringLiteral("old-access"));
    }

    // A sign-in with the test as the browser; returns once the browser is done too.
    OAuthOutcome<QString> signInThrough(const std::shared_ptr<TestBrowser>& browser)
    {
        OAuthPKCE oauth(browser);
        // The sign-in can end before the browser has read its page, so the wait below lets the
        // callers compare the whole page.
        auto outcome = waitForOutcome(oauth.signIn());
        // Without an opened address the browser has nothing to finish, and waiting for it would
        // cost the full five seconds.
        if (browser->opened.isValid() && !QTest::qWaitFor([&] { return browser->finished; }, 5000))
            qWarning("the test browser did not finish");
        return outcome;
    }

private Q_SLOTS:
    // Runs before every case and every data row. That gives each one a new server and undoes the
    // base addresses that some cases change.
    void init()
    {
        server = std::make_unique<FakeAuthServer>();
        qputenv("VUSK_WEB_BASE_URL", server->baseUrl().toUtf8());
        qputenv("VUSK_API_BASE_URL", server->baseUrl().toUtf8());
        qputenv("VUSK_OAUTH_CLIENT_ID", kClientId.toUtf8());
    }

    void pkceEncodings()
    {
        // RFC 7636, appendix B.
        QCOMPARE(OAuthPKCE::s256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // The 16 bits 11111011 11111111 split into 62, 63 and, padded with zeros, 60. In the URL
        // alphabet these are a hyphen, an underscore and 8, with no equals sign after them. The
        // length is passed because the bytes are not text.
        QCOMPARE(OAuthPKCE::base64URLEncoded(QByteArray("\xfb\xff", 2)), QStringLiteral("-_8"));
        const QString a = OAuthPKCE::randomURLSafe(64);
        // 64 bytes are 512 bits, and at 6 bits a character that takes 86 characters without
        // padding.
        QCOMPARE(a.size(), 86);
        QVERIFY(isUrlSafe(a));
        QVERIFY(OAuthPKCE::randomURLSafe(64) != a);
        // 24 bytes are 192 bits, exactly 32 characters.
        QCOMPARE(OAuthPKCE::randomURLSafe(24).size(), 32);
    }

    void fullSignInStoresBothTokens()
    {
        // The real Secret Service of the test session.
        KeychainStore::shared().setBackend(std::make_unique<QtKeychainSecretStore>());
        // Starts from an empty account, so the tokens found later can only come from this sign-in.
        QVERIFY(KeychainStore::shared().clearOAuth());
        server->holdTokenReply = true;
        auto browser = std::make_shared<TestBrowser>(server.get());
        const auto outcome = signInThrough(browser);
        // The message names whichever of the two errors occurred, or is empty when there was none.
        QVERIFY2(!outcome.oauthError && !outcome.otherError,
                 qPrintable(outcome.oauthError ? outcome.oauthError->description()
                                               : outcome.otherError.value_or("")));
        QCOMPARE(outcome.value.value_or(QString()), QStringLiteral("acc-1"));
        QCOMPARE(KeychainStore::shared().oauthToken().value_or(QString()), QStringLiteral("acc-1"));
        // The access token is read through KeychainStore above, the refresh token straight from
        // the Secret Service.
        QCOMPARE(storedRaw(KeychainStore::kRefreshAccount), QByteArray("ref-1"));

        // The authorization query: seven items in order, ordinary query encoding.
        const QList<QByteArray> items = server->authorizeQuery.split('&');
        QStringList names;
        for (const QByteArray& item : items)
            names << QString::fromLatin1(item.left(item.indexOf('=')));
        QCOMPARE(names, QStringList({"client_id", "redirect_uri", "response_type", "code_challenge",
                                     "code_challenge_method", "state", "scope"}));
        const QUrlQuery query(QString::fromLatin1(server->authorizeQuery));
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"));
        // The port differs from run to run, so only its form is checked. Host and path are fixed.
        QVERIFY(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]+/callback$"))
                    .match(redirect)
                    .hasMatch());
        // Searched in the raw query, which shows that colons and slashes are sent unescaped.
        QVERIFY(server->authorizeQuery.contains("redirect_uri=" + redirect.toLatin1() + "&"));
        // Blanks between the scopes travel as %20 and not as plus signs, the colons stay plain,
        // and nothing follows the scope.
        QVERIFY(server->authorizeQuery.endsWith(
            "&scope=user:profile%20user:inference%20user:sessions:vandrelis_code%20"
            "user:mcp_servers%20user:file_upload"));
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), kClientId);
        QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const QString state = query.queryItemValue(QStringLiteral("state"));
        // 32 characters are what 24 random bytes encode to, see pkceEncodings().
        QCOMPARE(state.size(), 32);
        QVERIFY(isUrlSafe(state));

        // The token request: JSON, the same redirect, a verifier that matches the challenge.
        QCOMPARE(server->tokenRequests, 1);
        QCOMPARE(server->tokenContentType, QByteArray("application/json"));
        const QJsonObject body = server->tokenRequest;
        // Together with the five values checked below, this count rules out any further field.
        QCOMPARE(body.size(), 5);
        QCOMPARE(body.value("grant_type").toString(), QStringLiteral("authorization_code"));
        QCOMPARE(body.value("code").toString(), kCode);
        QCOMPARE(body.value("client_id").toString(), kClientId);
        // The exchange has to repeat the exact redirect address of the authorization request, port
        // included.
        QCOMPARE(body.value("redirect_uri").toString(), redirect);
        const QString verifier = body.value("code_verifier").toString();
        QCOMPARE(verifier.size(), 86);
        QVERIFY(isUrlSafe(verifier));
        // Recomputes the challenge from the verifier that was sent: SHA-256 over its 86
        // characters, then URL-safe base64. The server can match the two requests only if this
        // holds.
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")),
                 base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));

        // The browser landed on the listener's success page; once it had answered, the listener
        // took no second request.
        QCOMPARE(browser->callbackUrl.path(), QStringLiteral("/callback"));
        QVERIFY(QString::fromUtf8(browser->callbackPage).contains(QStringLiteral("✅ Login concluído")));
        // The port is closed once the first redirect has been answered, so the browser's second
        // attempt is refused.
        QCOMPARE(browser->secondAttempt, std::optional(QNetworkReply::ConnectionRefusedError));

        // Takes the test's tokens out of the real Secret Service. A run that stops at an earlier
        // check leaves them behind, which the clearOAuth() at the top makes harmless for the next
        // one.
        QVERIFY(KeychainStore::shared().clearOAuth());
    }

    void redirectFailures_data()
    {
        QTest::addColumn<FakeAuthServer::Redirect>("redirect");
        QTest::addColumn<OAuthError::Kind>("error");
        QTest::addColumn<QString>("page");
        const QString success = QStringLiteral(
            "<html><body style='font-family:-apple-system;text-align:center;padding-top:80px'>"
            "<h2>✅ Login concluído</h2><p>Pode fechar esta aba e voltar para a Vandrelis.</p></body></html>");
        const QString failure = QStringLiteral("<html><body><h2>Falha no login</h2></body></html>");
        // The listener judges only whether a code came, so the browser sees the success page
        // although the sign-in then fails on the state.
        QTest::newRow("state mismatch")
            << FakeAuthServer::Redirect::WrongState << OAuthError::Kind::StateMismatch << success;
        QTest::newRow("error parameter")
            << FakeAuthServer::Redirect::Error << OAuthError::Kind::Listener << failure;
        QTest::newRow("no code") << FakeAuthServer::Redirect::NoCode << OAuthError::Kind::Listener << failure;
    }

    void redirectFailures()
    {
        QFETCH(FakeAuthServer::Redirect, redirect);
        QFETCH(OAuthError::Kind, error);
        QFETCH(QString, page);
        memoryKeychainWithEarlierSignIn();
        // Set before the sign-in, as the browser is sent through the server while signInThrough()
        // runs.
        server->redirect = redirect;
        auto browser = std::make_shared<TestBrowser>(server.get());
        const auto outcome = signInThrough(browser);
        QVERIFY(outcome.failedWith(error));
        // The state is compared before the code is used, so a redirect that does not belong to
        // this sign-in never leads to a token request.
        QCOMPARE(server->tokenRequests, 0);
        expectEarlierSignInKept();
        // The sign-in ends at once, yet the browser still gets its whole page.
        QCOMPARE(QString::fromUtf8(browser->callbackPage), page);
    }

    void tokenEndpointFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorStatus"); // 0: not a tokenExchange error
        QTest::addColumn<QString>("errorText");

        QTest::newRow("400") << 400 << QByteArray("bad") << 400 << "tokenExchange(400, \"bad\")";
        // The reply's body is put into the description as it came, with its own quotes left
        // unescaped.
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"server"})") << 500
                             << R"(tokenExchange(500, "{"error":"server"}"))";
        // Bytes that are not UTF-8 appear as a question mark.
        QTest::newRow("400, not UTF-8")
            << 400 << QByteArray("\xff\xfe") << 400 << "tokenExchange(400, \"?\")";
        // A successful status with an unreadable body gives the JSON parser's own error, not a
        // tokenExchange error.
        QTest::newRow("200, not JSON") << 200 << QByteArray("<html>") << 0 << "";
        QTest::newRow("200, empty") << 200 << QByteArray() << 0 << "";
        QTest::newRow("200, no access_token") << 200 << QByteArray(R"({"refresh_token":"r"})") << 200
                                              << "tokenExchange(200, \"sem access_token\")";
        QTest::newRow("200, access_token not a string") << 200 << QByteArray(R"({"access_token":5})") << 200
                                                        << "tokenExchange(200, \"sem access_token\")";
        // Valid JSON that is no object ends like an object without the field.
        QTest::newRow("200, array") << 200 << QByteArray(R"(["access_token"])") << 200
                                    << "tokenExchange(200, \"sem access_token\")";
        // The status 201 passes as success, and the error about the missing token then reports 200
        // rather than the status received.
        QTest::newRow("201, no access_token")
            << 201 << QByteArray("{}") << 200 << "tokenExchange(200, \"sem access_token\")";
        QTest::newRow("connection dropped") << 0 << QByteArray() << 0 << "";
    }

    void tokenEndpointFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, errorStatus);
        QFETCH(QString, errorText);
        memoryKeychainWithEarlierSignIn();
        server->tokenStatus = status;
        server->tokenBody = body;
        const auto outcome = signInThrough(std::make_shared<TestBrowser>(server.get()));
        QVERIFY(!outcome.value);
        QVERIFY(server->tokenRequests >= 1); // Qt sends once more on a connection that drops unanswered
        // The two branches are exclusive: a reply that was refused or lacks a token gives an
        // OAuthError with a status, while a broken connection or unreadable JSON gives only a
        // text.
        if (errorStatus) {
            QVERIFY(outcome.failedWith(OAuthError::Kind::TokenExchange));
            QCOMPARE(outcome.oauthError->status(), errorStatus);
            QCOMPARE(outcome.oauthError->description(), errorText);
        } else {
            // The platform's own error (network or JSON), passed through.
            QVERIFY(outcome.otherError);
            QVERIFY(!outcome.otherError->isEmpty());
        }
        expectEarlierSignInKept();
    }

    void tokenRepliesAccepted_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::newRow("only an access token") << QByteArray(R"({"access_token":"a1"})") << "a1"
                                              << "";
        // An empty string still counts as an access token because the field is present and is
        // text. An expiry sent as text does not fail the sign-in.
        QTest::newRow("empty access token, odd expiry")
            << QByteArray(R"({"access_token":"","refresh_token":"r1","expires_in":"3600"})") << ""
            << "r1";
        QTest::newRow("fractional expiry") << QByteArray(R"({"access_token":"a2","expires_in":1.5})") << "a2"
                                           << "";
    }

    void tokenRepliesAccepted()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        MemorySecretStore* store = memoryKeychainWithEarlierSignIn();
        server->tokenBody = body;
        const auto outcome = signInThrough(std::make_shared<TestBrowser>(server.get()));
        // Compared as optionals so that an empty token differs from no token at all.
        QCOMPARE(outcome.value, std::optional(access));
        QCOMPARE(KeychainStore::shared().oauthToken(), std::optional(access));
        // The earlier refresh token is replaced, by empty text when the reply has none.
        QCOMPARE(store->read(KeychainStore::shared().service(), QLatin1String(KeychainStore::kRefreshAccount))
                     .data,
                 refresh.toUtf8());
    }

    void keychainFailureFailsTheSignIn()
    {
        MemorySecretStore* store = memoryKeychainWithEarlierSignIn();
        // Switched on only after the earlier sign-in was stored, since the setup itself writes to
        // this store.
        store->failing = true;
        const auto outcome = signInThrough(std::make_shared<TestBrowser>(server.get()));
        QVERIFY(!outcome.value);
        // The reason given by the store follows the fixed sentence, so the user sees both.
        QCOMPARE(outcome.otherError,
                 std::optional(QStringLiteral("não foi possível guardar a conta no cofre de senhas: "
                                              "cofre de senhas indisponível")));
        // The exchange itself went through; the sign-in fails afterwards, while storing the
        // tokens.
        QCOMPARE(server->tokenRequests, 1);
    }

    void timeLimitEndsTheSignIn()
    {
        memoryKeychainWithEarlierSignIn();
        // This browser takes the address but never visits it, so nothing except the time limit can
        // end the wait.
        auto browser = std::make_shared<TestBrowser>(server.get(), /*follow=*/false);
        ManualTimeLimit* limit = nullptr;
        // The factory hands over ownership and leaves a plain pointer in the test. That pointer is
        // null until the sign-in asks for a limit.
        OAuthPKCE oauth(browser, [&limit] {
            auto l = std::make_unique<ManualTimeLimit>();
            limit = l.get();
            return l;
        });

        // The checks that follow run without a turn of the event loop, so signIn() must have
        // opened the browser and started the limit before it returned.
        auto signIn = outcomeOf(oauth.signIn());
        QVERIFY(browser->opened.isValid());
        QVERIFY(limit);
        // Five minutes, the same as in the listener's own test.
        QCOMPARE(limit->limit, std::chrono::milliseconds(300000));
        QVERIFY(limit->expiry);
        limit->expiry();

        const auto outcome = QCoro::waitFor(std::move(signIn));
        QVERIFY(outcome.failedWith(OAuthError::Kind::Listener));
        QCOMPARE(server->tokenRequests, 0);
        expectEarlierSignInKept();
    }

    // The desktop could not show the page: the sign-in says so with the address at once and keeps
    // waiting for it, opened by hand; cancel() ends that wait.
    void browserFailure_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("address opened by hand") << true;
        QTest::newRow("cancelled") << false;
    }

    void browserFailure()
    {
        QFETCH(bool, byHand);
        memoryKeychainWithEarlierSignIn();
        // byHand decides whether the browser visits the address although it reports a failure, as
        // a user would after copying it.
        auto browser = std::make_shared<TestBrowser>(server.get(), byHand);
        browser->failWith = QStringLiteral("xdg-open terminou com o código 3");
        OAuthPKCE oauth(browser);
        QStringList reasons;
        QUrl address;
        // Installed before signIn(), because the handler is called while signIn() is still
        // starting.
        oauth.setBrowserFailureHandler([&](const QString& reason, const QUrl& url) {
            reasons << reason;
            address = url;
        });
        auto signIn = outcomeOf(oauth.signIn());
        // Exactly one report, already there when signIn() returns.
        QCOMPARE(reasons, QStringList{browser->failWith});
        QCOMPARE(address, browser->opened);
        // Nobody will visit the address in this row, so without cancel() the wait would last until
        // the time limit.
        if (!byHand)
            oauth.cancel();
        const auto outcome = QCoro::waitFor(std::move(signIn));
        if (byHand) {
            QCOMPARE(outcome.value.value_or(QString()), QStringLiteral("acc-1"));
            // Lets the browser finish its last request while the server and the listener's page
            // are still of use to it.
            QTRY_VERIFY(browser->finished);
            return;
        }
        // Cancelling ends the sign-in with the same kind of error as running out of time.
        QVERIFY(outcome.failedWith(OAuthError::Kind::Listener));
        expectEarlierSignInKept();
    }

    // The desktop's opener is xdg-open; its exit status is the only word of a desktop without a
    // browser that can show the page.
    void desktopOpener_data()
    {
        QTest::addColumn<QString>("script"); // empty: no xdg-open on the path
        QTest::addColumn<QString>("reason"); // empty: no failure
        QTest::newRow("opens") << "exit 0"
                               << "";
        QTest::newRow("no browser") << "exit 3"
                                    << "xdg-open terminou com o código 3";
        // The shell kills itself, so the process ends by a signal and has no exit code to report.
        QTest::newRow("killed") << "kill -9 $$"
                                << "xdg-open terminou com um sinal";
        // No file is written for this row, and the search path holds only the empty directory.
        QTest::newRow("no xdg-open") << ""
                                     << "xdg-open não foi encontrado";
    }

    void desktopOpener()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QTemporaryDir bin;
        const QString received = bin.filePath(QStringLiteral("received"));
        if (!script.isEmpty()) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write(
                QStringLiteral("#!/bin/sh\nprintf %s \"$1\" > '%1'\n%2\n").arg(received, script).toUtf8());
            // Closing writes the buffered script to disk before anything tries to run it.
            opener.close();
            QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // Only the temporary directory is searched, so an xdg-open installed on the machine is
        // never started.
        qputenv("PATH", QFile::encodeName(bin.path()));
        const QUrl url(QStringLiteral("https://x.example/oauth/authorize?scope=a%20b&state=s"));
        QStringList reasons;
        // The opener is a temporary and is gone after this statement, while the process may still
        // be running. The failure report therefore must not depend on the opener, and reasons has
        // to outlive it.
        DesktopBrowserOpener().openUrl(url, [&](const QString& r) { reasons << r; });
        // Put back at once, so xdg-open must be looked up before openUrl() returns.
        qputenv("PATH", path);
        // The shell creates the file before printf fills it, so its size is awaited and not its
        // existence.
        if (!script.isEmpty())
            QTRY_VERIFY(QFileInfo(received).size() > 0);
        if (reason.isEmpty()) {
            // Its end is awaited: no word came of it.
            QTRY_VERIFY(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
            QCOMPARE(reasons, QStringList());
        } else {
            QTRY_COMPARE(reasons, QStringList{reason});
        }
        if (!script.isEmpty()) {
            QFile sent(received);
            QVERIFY(sent.open(QIODevice::ReadOnly));
            // The address arrives as one argument in encoded form, with %20 and the ampersand
            // untouched.
            QCOMPARE(sent.readAll(), url.toEncoded());
        }
    }

    void unusableAuthorizeAddress()
    {
        memoryKeychainWithEarlierSignIn();
        // A blank is not allowed in a host name, so no valid address can be built. The next init()
        // restores the variable.
        qputenv("VUSK_WEB_BASE_URL", "http://bad host");
        auto browser = std::make_shared<TestBrowser>(server.get());
        QVERIFY(signInThrough(browser).failedWith(OAuthError::Kind::BadURL));
        // The failure comes before the desktop is asked to show anything.
        QVERIFY(!browser->opened.isValid());
        expectEarlierSignInKept();
    }

    void refreshGrant()
    {
        memoryKeychainWithEarlierSignIn();
        OAuthPKCE oauth(std::make_shared<TestBrowser>(server.get()));
        const auto outcome = waitForOutcome(oauth.refresh(QStringLiteral("old-refresh")));
        QCOMPARE(outcome.value, std::optional(QStringLiteral("acc-1")));
        // The whole object is compared, so a field too many fails as well as a missing one.
        QCOMPARE(server->tokenRequest, QJsonObject({{"grant_type", "refresh_token"},
                                                    {"refresh_token", "old-refresh"},
                                                    {"client_id", kClientId}}));
        // The new access token replaces the one from the earlier sign-in.
        QCOMPARE(KeychainStore::shared().oauthToken(), std::optional(QStringLiteral("acc-1")));
    }

    // A token endpoint that cannot be reached: the user reads Portuguese, the log keeps Qt's text.
    void unreachableTokenEndpoint()
    {
        memoryKeychainWithEarlierSignIn();
        // Nothing is expected to listen on port 1, so the connection is refused at once.
        qputenv("VUSK_API_BASE_URL", "http://127.0.0.1:1");
        OAuthPKCE oauth(std::make_shared<TestBrowser>(server.get()));
        const auto outcome = waitForOutcome(oauth.refresh(QStringLiteral("old-refresh")));
        QVERIFY(outcome.otherError);
        QCOMPARE(*outcome.otherError,
                 QStringLiteral("o servidor 127.0.0.1:1 recusou a conexão (nada atende nesse endereço e porta)"));
        expectEarlierSignInKept();
        // Log lines may still be waiting to be written, so they are flushed before the file is
        // read.
        VuskLog::flush();
        QFile log(VuskLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log has the full address with its path and Qt's English text, while the user's
        // sentence names only host and port.
        QVERIFY(log.readAll().contains("[erro] login: http://127.0.0.1:1/v1/oauth/token: Connection refused"));
    }

    void tokenRequestNotRedirectedToAnotherOrigin()
    {
        memoryKeychainWithEarlierSignIn();
        FakeAuthServer elsewhere;
        // A 307 asks the client to repeat the same method and body at the new address, so
        // following it would hand the refresh token to the other server.
        server->tokenStatus = 307;
        // The same path on a second server. Its different port alone makes it another origin.
        server->tokenLocation = (elsewhere.baseUrl() + QStringLiteral("/v1/oauth/token")).toLatin1();
        OAuthPKCE oauth(std::make_shared<TestBrowser>(server.get()));
        const auto outcome = waitForOutcome(oauth.refresh(QStringLiteral("old-refresh")));
        QVERIFY(!outcome.value);
        // The first request is made as usual; only the repetition at the new address must not
        // happen.
        QCOMPARE(server->tokenRequests, 1);
        QCOMPARE(elsewhere.tokenRequests, 0);
        expectEarlierSignInKept();
    }

    void tokensGoOnlyToSafeDestinations()
    {
        memoryKeychainWithEarlierSignIn();
        // Plain http to another machine: refused before anything is sent.
        qputenv("VUSK_API_BASE_URL", "http://192.0.2.1:9");
        OAuthPKCE oauth(std::make_shared<TestBrowser>(server.get()));
        const auto outcome = waitForOutcome(oauth.refresh(QStringLiteral("old-refresh")));
        // The refusal comes as a plain text and not as an OAuthError.
        QVERIFY(outcome.otherError);
        expectEarlierSignInKept();
    }
};

QTEST_GUILESS_MAIN(TestOAuthPKCE)
#include "test_oauth_pkce.moc"
