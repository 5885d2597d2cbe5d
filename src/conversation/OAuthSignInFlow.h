#pragma once

#include "ChatViewModel.h"

class BrowserOpener;

// The sign-in the view model runs: a fresh OAuth PKCE client per attempt, its failure told by the
// error's description. `browser` null: the desktop's browser.
ChatViewModel::SignInFlow oauthSignInFlow(std::shared_ptr<BrowserOpener> browser = nullptr);
