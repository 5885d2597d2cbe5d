#pragma once

// `vandrelis-vusk --sign-in-with-key`: for model servers without the account service's sign-in, an
// API key read from standard input (without echo on a terminal) becomes the account's access
// token. Starts none of the app's services; a running app is told to read the store again.
// Returns the process's exit status.
int signInWithKey(int argc, char* argv[]);

bool wantsSignInWithKey(int argc, char* argv[]);
