/*
 * Zeroes a variable's value in the environment block and marks the process as not dumpable.
 */
#include "ProcessSecrets.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace ProcessSecrets {

void scrubEnvironment(const char* name)
{
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            // unsetenv only drops the entry's pointer, so the bytes are cleared first, in every
            // duplicate entry too.
            char* value = *entry + length + 1;
            std::memset(value, 0, std::strlen(value));
        }
    }
    ::unsetenv(name);
}

void forbidInspection()
{
    ::prctl(PR_SET_DUMPABLE, 0);
}

} // namespace ProcessSecrets
