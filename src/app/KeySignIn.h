#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// `vandrelis-vusk --sign-in-with-key`: for model servers without the account service's sign-in, an
// API key read from standard input (without echo on a terminal) becomes the account's access
// token. Starts none of the app's services; a running app is told to read the store again.
// Returns the process's exit status.
int signInWithKey(int argc, char* argv[]);

bool wantsSignInWithKey(int argc, char* argv[]);

// The key on the first line read from `fd` (its line ending and outer blanks taken off); nothing,
// with the user's message in `error`, where that line is unreadable, too long, empty or holds
// anything but visible ASCII.
std::optional<QByteArray> readKey(int fd, QString* error);
