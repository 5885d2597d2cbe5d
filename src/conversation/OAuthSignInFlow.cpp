#include "OAuthSignInFlow.h"

#include "OAuthError.h"
#include "OAuthPKCE.h"

#include <memory>

namespace {

QCoro::Task<ChatViewModel::SignInOutcome> runOAuthSignIn()
{
    // The client must outlive its sign-in.
    auto client = std::make_shared<OAuthPKCE>();
    ChatViewModel::SignInOutcome outcome;
    try {
        co_await client->signIn();
        outcome.ok = true;
    } catch (const OAuthError& error) {
        outcome.error = error.description();
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

ChatViewModel::SignInFlow oauthSignInFlow()
{
    return [] { return runOAuthSignIn(); };
}
