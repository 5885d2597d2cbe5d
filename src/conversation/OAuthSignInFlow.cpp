/*
 * Makes the callable that runs one browser sign-in per attempt as a coroutine and turns its end,
 * normal or by exception, into an outcome. The attempt and the client reach each other only
 * through weak pointers, so neither keeps the other alive. The coroutine frame holds the client
 * until the sign-in is over.
 */
#include "OAuthSignInFlow.h"

#include "OAuthError.h"
#include "OAuthPKCE.h"

#include <QUrl>

#include <memory>

namespace {

QCoro::Task<ChatViewModel::SignInOutcome>
runOAuthSignIn(std::shared_ptr<ChatViewModel::SignInAttempt> attempt, std::shared_ptr<BrowserOpener> browser)
{
    // The client must outlive its sign-in.
    auto client = std::make_shared<OAuthPKCE>(std::move(browser));
    std::weak_ptr<ChatViewModel::SignInAttempt> weak = attempt;
    client->setBrowserFailureHandler([weak](const QString& reason, const QUrl& address) {
        if (auto a = weak.lock(); a && a->browserFailed)
            a->browserFailed(reason, address.toString(QUrl::FullyEncoded));
    });
    std::weak_ptr<OAuthPKCE> weakClient = client;
    attempt->cancel = [weakClient] {
        if (auto c = weakClient.lock())
            c->cancel();
    };
    // Drops the coroutine's own hold, so the attempt can go while the sign-in still runs; the
    // failure handler's lock() then gives null and nothing is called.
    attempt.reset();
    ChatViewModel::SignInOutcome outcome;
    try {
        co_await client->signIn();
        outcome.ok = true;
    } catch (const OAuthError& error) {
        outcome.error = error.description();
    } catch (const OAuthPKCE::StoreRefused& error) {
        // The browser has already told the user that the sign-in was done.
        outcome.error = QString::fromUtf8(error.what());
        outcome.showInPane = true;
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

ChatViewModel::SignInFlow oauthSignInFlow(std::shared_ptr<BrowserOpener> browser)
{
    // The browser is copied into each run, not moved, so the same flow can serve later attempts.
    return [browser](std::shared_ptr<ChatViewModel::SignInAttempt> attempt) {
        return runOAuthSignIn(std::move(attempt), browser);
    };
}
