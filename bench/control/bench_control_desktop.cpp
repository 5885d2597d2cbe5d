// Cheap calls through the router and the real method table on a desktop: a window manager, a
// focused window, and first no installed application entries, then 500 of them. What a call costs
// beyond its own work is the policy's look at the frontmost application; it should not grow with
// the number of entries.
//
//   tests/run-test.sh --wm -- build/bench-bin/bench_control_desktop [calls]
//
// Prints the median and 99th-percentile time of each call in both setups, the ratio of the
// medians, and the time of the first call after the entries appear (the one that reads them).

#include "RpcRouter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Stats
{
    double p50us = 0;
    double p99us = 0;
};

// An unknown method is thrown out of the router (the connection answers it); here it is dropped.
QCoro::Task<> callOnce(RpcRouter& router, QString method)
{
    try {
        co_await router.dispatch(method, {}, QStringLiteral("s_bench"));
    } catch (const std::exception&) {
    }
}

double callUs(RpcRouter& router, const QString& method)
{
    const auto t0 = Clock::now();
    QCoro::waitFor(callOnce(router, method));
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

Stats stats(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

// Maps a window and waits until the window manager has made it the active one.
bool focusedWindow(xcb_connection_t* c)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 40, 40, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const char wmClass[] = "bench\0BenchWindow";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, w);
    xcb_flush(c);
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    for (int i = 0; i < 250; ++i) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool done = r && xcb_get_property_value_length(r) == 4 &&
                          *static_cast<const uint32_t*>(xcb_get_property_value(r)) == w;
        free(r);
        if (done)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void installEntries(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/org.bench.App%1.desktop").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nName[pt_BR]=Aplicativo %1\n"
                               "Exec=/usr/bin/bench-app-%1 --new-window %U\nIcon=app%1\n"
                               "StartupWMClass=BenchApp%1\nCategories=Utility;\n")
                    .arg(i)
                    .toUtf8());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QString data = home.path() + QStringLiteral("/.local/share");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // No system entries either: the first run has none at all.
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/system")).toUtf8());
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(100, atoi(argv[1])) : 2000;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) || !focusedWindow(x)) {
        std::fprintf(stderr, "needs an X display with a window manager (tests/run-test.sh --wm)\n");
        return 1;
    }

    const QStringList methods{QStringLiteral("schedule.list"), QStringLiteral("nada.desconhecido"),
                              QStringLiteral("apps.frontmost")};
    RpcRouter router;
    for (const QString& m : methods) // warm-up
        for (int i = 0; i < 50; ++i)
            callUs(router, m);

    // The two setups take turns, so that a change of load on the machine weighs on both alike.
    const QString on = data + QStringLiteral("/applications");
    const QString off = data + QStringLiteral("/applications.off");
    installEntries(off, 500);
    constexpr int kRounds = 10;
    std::vector<std::vector<double>> none(size_t(methods.size())), many(size_t(methods.size()));
    std::vector<double> firstAfterInstall;
    for (int round = 0; round < kRounds; ++round) {
        for (bool installed : {false, true}) {
            if (installed) {
                QDir().rename(off, on);
                firstAfterInstall.push_back(callUs(router, methods.first()));
            } else if (QDir(on).exists()) {
                QDir().rename(on, off);
                callUs(router, methods.first());
            }
            for (qsizetype m = 0; m < methods.size(); ++m) {
                auto& into = installed ? many[size_t(m)] : none[size_t(m)];
                for (int i = 0; i < calls / kRounds; ++i)
                    into.push_back(callUs(router, methods[m]));
            }
        }
    }

    std::printf("%-20s %14s %14s %14s %14s %8s\n", "", "0 entries p50", "p99", "500 p50", "p99", "ratio");
    for (qsizetype i = 0; i < methods.size(); ++i) {
        const Stats a = stats(none[size_t(i)]), b = stats(many[size_t(i)]);
        std::printf("%-20s %11.1f us %11.1f us %11.1f us %11.1f us %7.2fx\n", qPrintable(methods[i]), a.p50us,
                    a.p99us, b.p50us, b.p99us, b.p50us / a.p50us);
    }
    std::printf("first call after the 500 entries appear (reads them), median: %.1f us\n",
                stats(firstAfterInstall).p50us);
    xcb_disconnect(x);
    return 0;
}
