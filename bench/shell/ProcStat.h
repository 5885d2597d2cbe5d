#pragma once

// What the shell benchmarks read about a process from /proc: processor time of all its threads,
// resident and proportional memory, its children, and the X server this session draws on.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ProcStat {

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fields after the command name (which may hold spaces and parentheses); fields[0] is the state.
inline std::vector<std::string> statFields(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(stat.substr(close + 1));
    std::string f;
    while (rest >> f)
        fields.push_back(f);
    return fields;
}

inline std::string comm(pid_t pid)
{
    std::string c = readFile("/proc/" + std::to_string(pid) + "/comm");
    while (!c.empty() && (c.back() == '\n' || c.back() == ' '))
        c.pop_back();
    return c;
}

inline pid_t parentOf(pid_t pid)
{
    const auto f = statFields(pid);
    return f.size() > 1 ? pid_t(std::atol(f[1].c_str())) : 0;
}

// utime + stime of every thread, in milliseconds (clock-tick resolution, 10 ms here).
inline double cpuMs(pid_t pid)
{
    const auto f = statFields(pid);
    if (f.size() < 13)
        return -1;
    const double ticks = std::atof(f[11].c_str()) + std::atof(f[12].c_str());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline long kbField(const std::string& path, const char* key);

// Time on a processor of the threads alive now, in milliseconds with nanosecond resolution.
inline double schedMs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    double ns = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        ns += std::atof(readFile(dir + "/" + e->d_name + "/schedstat").c_str());
    }
    closedir(d);
    return ns / 1e6;
}

// Context switches of the threads alive now: how often the process woke up (or was preempted).
inline long switches(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    long n = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string status = dir + "/" + e->d_name + "/status";
        n += std::max(0L, kbField(status, "voluntary_ctxt_switches")) +
             std::max(0L, kbField(status, "nonvoluntary_ctxt_switches"));
    }
    closedir(d);
    return n;
}

inline int threadCount(pid_t pid)
{
    const auto f = statFields(pid);
    return f.size() > 17 ? std::atoi(f[17].c_str()) : -1;
}

// A "Key:   123 kB" line of a /proc file, in kB; -1 when absent or unreadable.
inline long kbField(const std::string& path, const char* key)
{
    std::istringstream in(readFile(path));
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

inline long rssKb(pid_t pid) { return kbField("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }
inline long hwmKb(pid_t pid) { return kbField("/proc/" + std::to_string(pid) + "/status", "VmHWM"); }
inline long pssKb(pid_t pid) { return kbField("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss"); }

inline std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const pid_t p = pid_t(std::atol(e->d_name));
        if (p > 0 && parentOf(p) == parent)
            out.push_back(p);
    }
    closedir(d);
    return out;
}

// The Xvfb that run-test.sh started for this session: a child of one of our ancestors.
inline pid_t findXServer()
{
    for (pid_t a = getppid(); a > 1; a = parentOf(a)) {
        for (pid_t c : childrenOf(a)) {
            if (comm(c) == "Xvfb")
                return c;
        }
    }
    return 0;
}

inline int cores() { return int(sysconf(_SC_NPROCESSORS_ONLN)); }

inline std::string loadavg()
{
    std::string l = readFile("/proc/loadavg");
    while (!l.empty() && l.back() == '\n')
        l.pop_back();
    return l;
}

inline void sleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(long(ms * 1000))); }

} // namespace ProcStat
