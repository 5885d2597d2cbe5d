#pragma once

#include <sys/types.h>

// The process groups of the engines this app has started and not yet seen end. Each engine leads
// a group of its own, so that a forced end of the app reaches whatever stayed in it. Adding and
// removing happen on the main thread; signalAll() and anyAlive() may run on any thread, without
// locks or allocation, also while the main thread is held.
namespace EngineProcessGroups {

void add(pid_t group);
void remove(pid_t group);
// Signals every group that is known.
void signalAll(int signal);
// Whether the leader of a known group has not ended yet (an ended, unreaped one counts as ended).
bool anyAlive();

} // namespace EngineProcessGroups
