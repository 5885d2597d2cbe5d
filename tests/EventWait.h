#pragma once

// How long a test waits for an event before it calls it missing. Only a failing test waits this
// long: on a busy machine with the sanitizers on, starting a process can take seconds.
inline constexpr int kEventWaitMs = 30000;
