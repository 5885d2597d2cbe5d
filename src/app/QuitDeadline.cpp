#include "QuitDeadline.h"

#include "EngineProcessGroups.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuitDeadline {

namespace {

// Each signal is told to the GUI thread (the orderly shut-down) and to the deadline's thread.
int g_guiFds[2] = {-1, -1};
int g_deadlineFds[2] = {-1, -1};

// Written once on the GUI thread before `g_socketKnown` is released.
char g_socketPath[256];
dev_t g_socketDev = 0;
ino_t g_socketIno = 0;
std::atomic<bool> g_socketKnown{false};

void onQuitSignal(int signal)
{
    const int saved = errno;
    const char b = char(signal);
    [[maybe_unused]] ssize_t n = ::write(g_guiFds[0], &b, 1);
    n = ::write(g_deadlineFds[0], &b, 1);
    errno = saved;
}

timespec after(timespec t, std::chrono::milliseconds d)
{
    const long long ns = t.tv_nsec + (d.count() % 1000) * 1'000'000LL;
    t.tv_sec += time_t(d.count() / 1000 + ns / 1'000'000'000LL);
    t.tv_nsec = long(ns % 1'000'000'000LL);
    return t;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void sleepUntil(const timespec& t)
{
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

[[noreturn]] void forceEnd()
{
    EngineProcessGroups::signalAll(SIGTERM);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec graceEnd = after(now, kEnginesGrace);
    while (EngineProcessGroups::anyAlive()) {
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (!before(now, graceEnd))
            break;
        sleepUntil(after(now, std::chrono::milliseconds(20)));
    }
    EngineProcessGroups::signalAll(SIGKILL);
    if (g_socketKnown.load(std::memory_order_acquire)) {
        struct stat st
        {
        };
        if (::lstat(g_socketPath, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == g_socketDev &&
            st.st_ino == g_socketIno)
            ::unlink(g_socketPath);
    }
    ::_exit(0);
}

void* keepDeadline(void*)
{
    char b = 0;
    for (;;) {
        const ssize_t n = ::read(g_deadlineFds[1], &b, 1);
        if (n == 1)
            break;
        if (n == 0 || (n < 0 && errno != EINTR))
            return nullptr;
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    sleepUntil(after(start, kOrderly));
    forceEnd();
}

} // namespace

void install(QObject* context, std::function<void(int)> onSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_guiFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_guiFds[1], QSocketNotifier::Read, context);
    bool told = false;
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [told, onSignal = std::move(onSignal)]() mutable {
                         char b = 0;
                         if (::read(g_guiFds[1], &b, 1) != 1 || told)
                             return;
                         told = true;
                         onSignal(int(b));
                     });
    // Without its own thread the deadline is not kept; the orderly shut-down still runs.
    pthread_t thread;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_deadlineFds) == 0 &&
        ::pthread_create(&thread, nullptr, keepDeadline, nullptr) == 0)
        ::pthread_detach(thread);
    struct sigaction sa
    {
    };
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void setSocketPath(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st
    {
    };
    if (bytes.size() >= qsizetype(sizeof g_socketPath) || ::lstat(bytes.constData(), &st) != 0 ||
        !S_ISSOCK(st.st_mode))
        return;
    std::memcpy(g_socketPath, bytes.constData(), size_t(bytes.size()) + 1);
    g_socketDev = st.st_dev;
    g_socketIno = st.st_ino;
    g_socketKnown.store(true, std::memory_order_release);
}

} // namespace QuitDeadline
