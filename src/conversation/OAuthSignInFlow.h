#pragma once

#include "ChatViewModel.h"

// The sign-in the view model runs: a fresh OAuth PKCE client per attempt, its failure told by the
// error's description.
ChatViewModel::SignInFlow oauthSignInFlow();
