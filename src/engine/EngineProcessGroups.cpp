#include "EngineProcessGroups.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace EngineProcessGroups {

namespace {

// More engines than these at once (one interactive, one per scheduled run) are not expected; a
// group that finds no free slot is only left out of a forced end.
constexpr int kSlots = 64;
std::atomic<pid_t> g_groups[kSlots];

// From /proc/<pid>/stat: "pid (comm) S ...". Gone, or a zombie, is ended.
bool leaderAlive(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    const char* close = nullptr;
    for (const char* p = buffer; *p; ++p) {
        if (*p == ')')
            close = p;
    }
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

} // namespace

void add(pid_t group)
{
    if (group <= 0)
        return;
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void remove(pid_t group)
{
    if (group <= 0)
        return;
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

void signalAll(int signal)
{
    for (const std::atomic<pid_t>& slot : g_groups) {
        if (const pid_t group = slot.load(); group > 0)
            ::kill(-group, signal);
    }
}

bool anyAlive()
{
    for (const std::atomic<pid_t>& slot : g_groups) {
        if (const pid_t group = slot.load(); group > 0 && leaderAlive(group))
            return true;
    }
    return false;
}

} // namespace EngineProcessGroups
