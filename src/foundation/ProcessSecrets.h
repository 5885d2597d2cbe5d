#pragma once

// Keeps secrets out of what other processes of the same user can read of this one.
namespace ProcessSecrets {

// Blanks the variable's value in the environment block the process started with (the one that
// /proc/<pid>/environ shows), then removes the variable. Read it before calling this.
void scrubEnvironment(const char* name);

// Refuses core dumps and /proc/<pid>/mem access to same-user processes that are not root.
void forbidInspection();

} // namespace ProcessSecrets
