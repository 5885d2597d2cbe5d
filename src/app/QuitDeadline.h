#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP end the app within kTotal, even while the GUI thread is held (a huge
// answer being laid out, a write to a terminal that stopped reading). The first signal asks the
// GUI thread for the orderly shut-down; a thread of its own keeps the deadline. If the process
// still runs when the orderly share is over, that thread ends the engines' process groups (their
// bridges end with them), removes the control socket and exits, touching nothing the GUI thread
// may hold: no lock, no Qt, no standard error.
namespace QuitDeadline {

constexpr std::chrono::milliseconds kOrderly{2500};
// For the engines to end their own children after SIGTERM, before SIGKILL.
constexpr std::chrono::milliseconds kEnginesGrace{500};
constexpr std::chrono::milliseconds kTotal = kOrderly + kEnginesGrace;

// Installs the handlers. `onSignal` runs on `context`'s thread, once, with the signal's number.
void install(QObject* context, std::function<void(int signal)> onSignal);
// The control socket the forced end removes, if the file there is still this one.
void setSocketPath(const QString& path);

} // namespace QuitDeadline
