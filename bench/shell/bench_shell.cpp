// The real app watched from outside, on the X server it draws on:
//   start [N]  N starts (after one warm-up start that is not counted), each in a fresh private HOME:
//              the time from exec to the cockpit window on the screen, to its first drawing and to its
//              content (the sign-in pane's button and the window background in the palette's colours;
//              --signed-in: the panels and the stage);
//   idle       one start (--signed-in: with a stored key, so the engine starts too), then processor time, resident memory and the drawing the app does while nothing
//              changes: with the cockpit shown, hidden with its hot key (Alt+Space through XTest; a
//              second press shows it again, timed), iconified, and with every window of the app iconified.
// Options: --app PATH (the app executable), --seconds S (each idle measure, 10), --settle S (before
// each idle measure, 5). run-shell-bench.sh runs it under a private Xvfb with openbox.
#include "ProcStat.h"
#include "QX.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using ProcStat::nowMs;

struct Options
{
    std::string app;
    std::string mode = "start";
    int starts = 10;
    double seconds = 10;
    double settle = 5;
    bool signedIn = false;
};

// ---- the X server ----

struct Display
{
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    uint8_t damageEvent = 0;
    xcb_atom_t clientList = 0, wmPid = 0, netWmName = 0, utf8 = 0, wmChangeState = 0;

    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }

    bool open()
    {
        int screenNo = 0;
        c = xcb_connect(nullptr, &screenNo);
        if (xcb_connection_has_error(c))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNo; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (!ext || !ext->present)
            return false;
        damageEvent = ext->first_event;
        free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        clientList = atom("_NET_CLIENT_LIST");
        wmPid = atom("_NET_WM_PID");
        netWmName = atom("_NET_WM_NAME");
        utf8 = atom("UTF8_STRING");
        wmChangeState = atom("WM_CHANGE_STATE");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        return true;
    }

    std::vector<uint8_t> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t longs = 4096)
    {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, longs), nullptr);
        std::vector<uint8_t> out;
        if (r) {
            const auto* p = static_cast<const uint8_t*>(xcb_get_property_value(r));
            out.assign(p, p + xcb_get_property_value_length(r));
        }
        free(r);
        return out;
    }

    std::vector<xcb_window_t> clients()
    {
        const auto bytes = property(root, clientList, XCB_ATOM_WINDOW);
        std::vector<xcb_window_t> out(bytes.size() / 4);
        memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    pid_t pidOf(xcb_window_t w)
    {
        const auto bytes = property(w, wmPid, XCB_ATOM_CARDINAL, 1);
        uint32_t pid = 0;
        if (bytes.size() >= 4)
            memcpy(&pid, bytes.data(), 4);
        return pid_t(pid);
    }

    std::string title(xcb_window_t w)
    {
        auto bytes = property(w, netWmName, utf8);
        if (bytes.empty())
            bytes = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        return std::string(bytes.begin(), bytes.end());
    }

    bool viewable(xcb_window_t w)
    {
        auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return v;
    }

    // Alt+Space through XTest, as the user presses it: the app's hot key that shows or hides the cockpit.
    bool pressAltSpace()
    {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
        xcb_keycode_t* alt = xcb_key_symbols_get_keycode(syms, 0xffe9);  // Alt_L
        xcb_keycode_t* space = xcb_key_symbols_get_keycode(syms, 0x20); // space
        const bool ok = alt && space && alt[0] && space[0];
        if (ok) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, alt[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_PRESS, space[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, space[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, alt[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
        }
        free(alt);
        free(space);
        xcb_key_symbols_free(syms);
        return ok;
    }

    // Whether nobody holds a grab on Alt+Space (tried with a grab of our own, released at once).
    bool altSpaceFree()
    {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
        xcb_keycode_t* space = xcb_key_symbols_get_keycode(syms, 0x20);
        bool free_ = false;
        if (space && space[0]) {
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1, space[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            free_ = !error;
            free(error);
            if (free_)
                xcb_ungrab_key(c, space[0], root, XCB_MOD_MASK_1);
            xcb_flush(c);
        }
        free(space);
        xcb_key_symbols_free(syms);
        return free_;
    }

    // Asks the window manager to iconify a top-level window (ICCCM WM_CHANGE_STATE, IconicState).
    void iconify(xcb_window_t w)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = wmChangeState;
        ev.data.data32[0] = 3;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
    }
};

// The colours of the cockpit's sign-in pane, in either appearance (the desktop picks one).
struct Look
{
    uint32_t bg, surface, orange;
};

const std::vector<Look>& looks()
{
    static const std::vector<Look> l = [] {
        std::vector<Look> v;
        for (auto a : {QX::Appearance::Light, QX::Appearance::Dark})
            v.push_back({QX::value(QX::Token::Bg, a).rgb() & 0xffffffu, QX::value(QX::Token::Surface, a).rgb() & 0xffffffu,
                         QX::value(QX::Token::Orange, a).rgb() & 0xffffffu});
        return v;
    }();
    return l;
}

// True once the window shows its content. The sign-in pane: most of it the background colour, and the
// "Entrar" button's fill (200 px wide) in the accent colour. Signed in: the panels' surface colour on a
// tenth of it at least, and the stage's wallpaper on much of the rest (a window only filled with its
// colour is not content). A window not yet viewable answers false.
bool contentDrawn(Display& x, xcb_window_t w, bool signInPane)
{
    auto* g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w), nullptr);
    if (!g)
        return false;
    const uint16_t width = g->width, height = g->height;
    const uint8_t depth = g->depth;
    free(g);
    auto* img = xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr);
    if (!img)
        return false;
    bool drawn = false;
    const int len = xcb_get_image_data_length(img);
    if (depth >= 24 && len >= int(width) * height * 4) {
        const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
        const size_t n = size_t(width) * height;
        for (const Look& look : looks()) {
            size_t bg = 0, surface = 0, orange = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t p = px[i] & 0xffffffu;
                bg += p == look.bg;
                surface += p == look.surface;
                orange += p == look.orange;
            }
            if (signInPane ? bg * 10 >= n * 4 && orange >= 1500 : surface * 10 >= n && (bg + surface) * 10 <= n * 6)
                drawn = true;
        }
    }
    free(img);
    return drawn;
}

// ---- the app ----

struct App
{
    pid_t pid = 0;
    std::string home;
    std::string log;

    double startedAt = 0; // just before the fork that execs the app

    // Starts the app in a fresh HOME with its output in a log there. With a key, the app's own
    // "--sign-in-with-key" stores it first, so the app starts signed in.
    bool launch(const Options& o, const std::vector<std::string>& extraEnv, const std::string& key = {})
    {
        char tmpl[] = "/tmp/vusk-shell-bench.XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        home = tmpl;
        for (const char* sub : {"/.config", "/.local/share", "/.local/state", "/.cache"})
            std::filesystem::create_directories(home + sub);
        log = home + "/app.log";

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string s(*e);
            if (s.rfind("HOME=", 0) == 0 || s.rfind("XDG_CONFIG_HOME=", 0) == 0 || s.rfind("XDG_DATA_HOME=", 0) == 0 ||
                s.rfind("XDG_CACHE_HOME=", 0) == 0 || s.rfind("XDG_STATE_HOME=", 0) == 0)
                continue;
            env.push_back(s);
        }
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        env.push_back("XDG_STATE_HOME=" + home + "/.local/state");
        env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = o.app;
        std::string signInFlag = "--sign-in-with-key";
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (!key.empty()) {
            int in[2];
            if (pipe2(in, O_CLOEXEC) != 0)
                return false;
            const pid_t signer = fork();
            if (signer == 0) {
                dup2(in[0], 0);
                dup2(fd, 1);
                dup2(fd, 2);
                char* argv[] = {exe.data(), signInFlag.data(), nullptr};
                execve(exe.c_str(), argv, envp.data());
                _exit(127);
            }
            ::close(in[0]);
            const std::string line = key + "\n";
            [[maybe_unused]] const ssize_t n = ::write(in[1], line.data(), line.size());
            ::close(in[1]);
            int status = 0;
            waitpid(signer, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("the app's --sign-in-with-key failed; its output is in %s\n", log.c_str());
                ::close(fd);
                return false;
            }
        }

        char* argv[] = {exe.data(), nullptr};
        startedAt = nowMs();
        pid = fork();
        if (pid == 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            execve(exe.c_str(), argv, envp.data());
            _exit(127);
        }
        ::close(fd);
        return pid > 0;
    }

    bool alive()
    {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
    }

    // SIGTERM (a normal quit); SIGKILL when it has not ended in 10 s. Returns the ms it took.
    double stop(bool* killed)
    {
        *killed = false;
        const double t0 = nowMs();
        if (pid <= 0)
            return 0;
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (nowMs() - t0 > 10000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                *killed = true;
                break;
            }
            ProcStat::sleepMs(5);
        }
        pid = 0;
        return nowMs() - t0;
    }

    void removeHome(bool keepLog)
    {
        if (keepLog)
            std::filesystem::copy_file(log, home + ".log", std::filesystem::copy_options::overwrite_existing);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

// Damage counters of the app's top-level windows: one per window, a notification per batch of drawing.
struct Watch
{
    Display& x;
    pid_t pid;
    std::map<xcb_window_t, std::string> windows; // window → title
    std::map<xcb_damage_damage_t, xcb_window_t> damages;
    std::map<xcb_window_t, long> drawn;          // damage notifications per window

    void scan()
    {
        for (xcb_window_t w : x.clients()) {
            if (windows.count(w) || x.pidOf(w) != pid)
                continue;
            windows[w] = x.title(w);
            const xcb_damage_damage_t d = xcb_generate_id(x.c);
            xcb_damage_create(x.c, d, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages[d] = w;
            drawn[w] = 0;
            xcb_flush(x.c);
        }
    }

    xcb_window_t find(const std::string& title) const
    {
        for (const auto& [w, t] : windows) {
            if (t == title)
                return w;
        }
        return 0;
    }

    // Waits up to ms for events; returns the windows that were drawn on.
    std::vector<xcb_window_t> pump(double ms)
    {
        std::vector<xcb_window_t> touched;
        pollfd p{xcb_get_file_descriptor(x.c), POLLIN, 0};
        poll(&p, 1, int(std::ceil(ms)));
        bool listChanged = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x.c)) {
            const uint8_t type = ev->response_type & 0x7f;
            if (type == x.damageEvent + XCB_DAMAGE_NOTIFY) {
                auto* dn = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
                xcb_damage_subtract(x.c, dn->damage, XCB_NONE, XCB_NONE);
                const auto it = damages.find(dn->damage);
                if (it != damages.end()) {
                    ++drawn[it->second];
                    touched.push_back(it->second);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                listChanged |= reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == x.clientList;
            }
            free(ev);
        }
        if (listChanged)
            scan();
        xcb_flush(x.c);
        return touched;
    }

    void pumpFor(double ms)
    {
        const double end = nowMs() + ms;
        for (double left = ms; left > 0; left = end - nowMs())
            pump(std::min(left, 100.0));
    }
};

struct StartTimes
{
    double mapped = -1, firstDraw = -1, content = -1;
    double cpu = -1; // the app's processor time (all threads) when its content was seen
};

// From exec to the cockpit window managed, first drawn on, and showing its content. -1: not within 30 s.
StartTimes waitForCockpit(Watch& watch, App& app, double t0, bool signInPane)
{
    StartTimes t;
    double lastGrab = 0;
    while (nowMs() - t0 < 30000 && app.alive()) {
        const auto touched = watch.pump(2);
        if (t.mapped < 0)
            watch.scan();
        const xcb_window_t w = watch.find("Vandrelis");
        if (!w)
            continue;
        if (t.mapped < 0)
            t.mapped = nowMs() - t0;
        const bool drawnNow = std::find(touched.begin(), touched.end(), w) != touched.end();
        if (drawnNow && t.firstDraw < 0)
            t.firstDraw = nowMs() - t0;
        // Each drawing is checked; a slow poll covers drawing that came before the damage was watched.
        if (drawnNow || nowMs() - lastGrab > 25) {
            lastGrab = nowMs();
            if (contentDrawn(watch.x, w, signInPane)) {
                t.content = nowMs() - t0;
                t.cpu = ProcStat::cpuMs(app.pid);
                if (t.firstDraw < 0)
                    t.firstDraw = t.content;
                return t;
            }
        }
    }
    return t;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const double rank = p * double(v.size() - 1);
    const size_t lo = size_t(rank);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

void printMachine(const char* when)
{
    std::printf("machine %s: nproc %d, loadavg %s\n", when, ProcStat::cores(), ProcStat::loadavg().c_str());
}

const char kDummyKey[] = "vusk-bench-not-a-real-key";

// Signed in, the engine starts with the app: it is pointed at a closed local port so that nothing
// leaves the machine (it is only reached when a prompt is sent).
std::vector<std::string> signedInEnv(const Options& o)
{
    if (!o.signedIn)
        return {};
    return {"VUSK_API_BASE_URL=http://127.0.0.1:9", "VUSK_WEB_BASE_URL=http://127.0.0.1:9"};
}

int runStarts(Display& x, const Options& o)
{
    printMachine("before");
    std::printf("\n%-8s %10s %12s %12s %12s %10s\n", "start", "mapped ms", "1st draw ms", "content ms", "CPU ms", "quit ms");
    std::vector<double> mapped, firstDraw, content, cpu;
    int failures = 0;
    for (int i = 0; i <= o.starts; ++i) {
        App app;
        if (!app.launch(o, signedInEnv(o), o.signedIn ? kDummyKey : ""))
            return 1;
        Watch watch{x, app.pid, {}, {}, {}};
        const StartTimes t = waitForCockpit(watch, app, app.startedAt, !o.signedIn);
        bool killed = false;
        const double quit = app.stop(&killed);
        const std::string label = i == 0 ? "warm-up" : std::to_string(i);
        std::printf("%-8s %10.0f %12.0f %12.0f %12.0f %10.0f%s\n", label.c_str(), t.mapped, t.firstDraw, t.content, t.cpu, quit,
                    killed ? "  (killed: no quit within 10 s)" : "");
        std::fflush(stdout);
        if (t.content < 0) {
            ++failures;
            std::printf("         the cockpit's content was not seen; the app's output is kept in %s.log\n",
                        app.home.c_str());
        }
        app.removeHome(t.content < 0);
        for (const auto& [d, w] : watch.damages)
            xcb_damage_destroy(x.c, d);
        xcb_flush(x.c);
        if (i == 0 || t.content < 0)
            continue;
        mapped.push_back(t.mapped);
        firstDraw.push_back(t.firstDraw);
        content.push_back(t.content);
        cpu.push_back(t.cpu);
    }
    std::printf("\nexec → cockpit %s (%zu starts, fresh HOME each, warm-up not counted)\n",
                o.signedIn ? "signed in (engine started)" : "signed out (sign-in pane)", content.size());
    std::printf("  %-28s %8s %8s %8s %8s\n", "", "p50", "p90", "min", "max");
    auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("  %-28s %8.0f %8.0f %8.0f %8.0f  ms\n", name, percentile(v, 0.5), percentile(v, 0.9),
                    v.empty() ? NAN : *std::min_element(v.begin(), v.end()),
                    v.empty() ? NAN : *std::max_element(v.begin(), v.end()));
    };
    row("window managed (mapped)", mapped);
    row("first drawing", firstDraw);
    row("content on screen", content);
    row("app CPU time until then", cpu);
    std::printf("  goal: content on screen within 400 ms\n");
    printMachine("after");
    return failures ? 1 : 0;
}

struct Sample
{
    double cpu, sched, xcpu, t;
    long switches;
    std::map<pid_t, double> children; // the app's descendants (the engine and its helpers)
};

void addDescendants(pid_t parent, std::map<pid_t, double>* out)
{
    for (pid_t c : ProcStat::childrenOf(parent)) {
        (*out)[c] = ProcStat::schedMs(c);
        addDescendants(c, out);
    }
}

Sample sample(pid_t app, pid_t xserver)
{
    Sample s{ProcStat::cpuMs(app), ProcStat::schedMs(app), xserver ? ProcStat::cpuMs(xserver) : NAN, nowMs(),
             ProcStat::switches(app), {}};
    addDescendants(app, &s.children);
    return s;
}

// Counts the "Frame rendered" lines the render loop logs (qt.scenegraph.time.renderloop) in the app's log.
long framesLogged(const std::string& log)
{
    std::istringstream in(ProcStat::readFile(log));
    std::string line;
    long n = 0;
    while (std::getline(in, line))
        n += line.find("Frame rendered") != std::string::npos;
    return n;
}

void measure(const char* phase, Watch& watch, const App& app, pid_t xserver, const Options& o)
{
    watch.pumpFor(o.settle * 1000);
    std::map<xcb_window_t, long> drawnBefore = watch.drawn;
    const long framesBefore = framesLogged(app.log);
    const Sample a = sample(app.pid, xserver);
    watch.pumpFor(o.seconds * 1000);
    const Sample b = sample(app.pid, xserver);
    const long frames = framesLogged(app.log) - framesBefore;
    const double wall = b.t - a.t;
    std::printf("\n%s (%.1f s after %.0f s settling)\n", phase, wall / 1000, o.settle);
    // The finer figures count only the threads alive at both ends: a thread that ended makes them too low.
    const bool threadEnded = b.sched < a.sched || b.switches < a.switches;
    std::printf("  app CPU        %6.2f %% of one core (stat, 10 ms ticks)   %6.2f %% (schedstat)%s\n",
                100 * (b.cpu - a.cpu) / wall, std::max(0.0, 100 * (b.sched - a.sched) / wall),
                threadEnded ? " (a thread ended)" : "");
    std::printf("  app wake-ups   %6.1f context switches a second, every thread\n",
                std::max(0.0, 1000.0 * double(b.switches - a.switches) / wall));
    if (xserver)
        std::printf("  Xvfb CPU       %6.2f %% of one core\n", 100 * (b.xcpu - a.xcpu) / wall);
    std::printf("  app CPU so far %6.0f ms since exec (schedstat, live threads)\n", b.sched);
    const std::string status = "/proc/" + std::to_string(app.pid) + "/status";
    std::printf("  memory         VmRSS %.1f MB (anonymous %.1f, files %.1f, shared memory %.1f), PSS %.1f MB, "
                "VmHWM %.1f MB, %d threads\n",
                ProcStat::rssKb(app.pid) / 1024.0, ProcStat::kbField(status, "RssAnon") / 1024.0,
                ProcStat::kbField(status, "RssFile") / 1024.0, ProcStat::kbField(status, "RssShmem") / 1024.0,
                ProcStat::pssKb(app.pid) / 1024.0, ProcStat::hwmKb(app.pid) / 1024.0, ProcStat::threadCount(app.pid));
    for (const auto& [w, title] : watch.windows) {
        const long d = watch.drawn[w] - drawnBefore[w];
        std::printf("  drawn on       %-34s %4ld damage batches (%s)\n", ("\"" + title + "\"").c_str(), d,
                    watch.x.viewable(w) ? "shown" : "not viewable");
    }
    std::printf("  frames logged  %ld (qt.scenegraph.time.renderloop, every window)\n", frames);
    for (const auto& [c, after] : b.children) {
        const auto before = a.children.find(c);
        std::printf("  descendant     %d %s: CPU %s, VmRSS %.1f MB, PSS %.1f MB\n", int(c), ProcStat::comm(c).c_str(),
                    before == a.children.end() ? "(started during the measure)"
                                               : (std::to_string(100 * (after - before->second) / wall).substr(0, 4) + " %").c_str(),
                    ProcStat::rssKb(c) / 1024.0, ProcStat::pssKb(c) / 1024.0);
    }
    std::fflush(stdout);
}

bool waitUnmapped(Watch& watch, xcb_window_t w)
{
    const double t0 = nowMs();
    while (nowMs() - t0 < 5000) {
        if (!watch.x.viewable(w))
            return true;
        watch.pump(10);
    }
    return false;
}

// openbox's stock configuration binds Alt+Space to its window menu, so the app's grab of its hot key
// fails. A private copy of that configuration without the binding, and a reconfigure, free it; only
// inside run-test.sh's sealed session, never in a user's own desktop.
bool freeAltSpace(Display& x)
{
    if (x.altSpaceFree())
        return true;
    if (!std::getenv("VUSK_TEST_INNER"))
        return false;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string rc = ProcStat::readFile("/etc/xdg/openbox/rc.xml");
    const auto from = rc.find("<keybind key=\"A-space\">");
    const auto to = from == std::string::npos ? from : rc.find("</keybind>", from);
    if (!config || to == std::string::npos)
        return false;
    rc.erase(from, to + std::strlen("</keybind>") - from);
    std::filesystem::create_directories(std::string(config) + "/openbox");
    std::ofstream(std::string(config) + "/openbox/rc.xml") << rc;
    if (std::system("openbox --reconfigure") != 0)
        return false;
    for (const double t0 = nowMs(); nowMs() - t0 < 5000; ProcStat::sleepMs(20)) {
        if (x.altSpaceFree())
            return true;
    }
    return false;
}

// The time the window shows its content again; -1 when it does not within 5 s.
double waitDrawn(Watch& watch, xcb_window_t w, bool signInPane)
{
    const double t0 = nowMs();
    double lastGrab = 0;
    while (nowMs() - t0 < 5000) {
        const auto touched = watch.pump(2);
        const bool drawnNow = std::find(touched.begin(), touched.end(), w) != touched.end();
        if ((drawnNow || nowMs() - lastGrab > 25) && watch.x.viewable(w)) {
            lastGrab = nowMs();
            if (contentDrawn(watch.x, w, signInPane))
                return nowMs();
        }
    }
    return -1;
}

int runIdle(Display& x, const Options& o)
{
    printMachine("before");
    const pid_t xserver = ProcStat::findXServer();
    const bool hotKeyFree = freeAltSpace(x);
    if (!hotKeyFree)
        std::printf("Alt+Space is held by another client: the app's hot key cannot be grabbed\n");
    App app;
    std::vector<std::string> env = signedInEnv(o);
    env.push_back("QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true");
    if (!app.launch(o, env, o.signedIn ? kDummyKey : ""))
        return 1;
    Watch watch{x, app.pid, {}, {}, {}};
    const StartTimes t = waitForCockpit(watch, app, app.startedAt, !o.signedIn);
    if (t.content < 0) {
        std::printf("the cockpit's content was not seen within 30 s\n");
        bool killed;
        app.stop(&killed);
        app.removeHome(true);
        return 1;
    }
    std::printf("cockpit content on screen %.0f ms after exec (%.0f ms of CPU); app windows:", t.content, t.cpu);
    for (const auto& [w, title] : watch.windows)
        std::printf(" \"%s\"", title.c_str());
    std::printf("\n");

    int rc = 0;
    measure(o.signedIn ? "signed in (engine started), cockpit shown, nothing changing"
                       : "signed out, cockpit shown, nothing changing",
            watch, app, xserver, o);
    const xcb_window_t cockpit = watch.find("Vandrelis");
    // The app's own hide and show: its hot key.
    if (!x.pressAltSpace() || !waitUnmapped(watch, cockpit)) {
        std::printf("\nAlt+Space did not hide the cockpit%s\n",
                    ProcStat::readFile(app.log).find("RegisterEventHotKey") != std::string::npos
                        ? " (the app logged that it could not register the hot key)"
                        : "");
        rc = 1;
    } else {
        measure("cockpit hidden with Alt+Space", watch, app, xserver, o);
        const double pressed = nowMs();
        x.pressAltSpace();
        const double shown = waitDrawn(watch, cockpit, !o.signedIn);
        if (shown < 0) {
            std::printf("\nAlt+Space did not show the cockpit again within 5 s\n");
            rc = 1;
        } else {
            std::printf("\nAlt+Space again: the cockpit's content back on screen %.0f ms after the press\n",
                        shown - pressed);
        }
    }
    x.iconify(cockpit);
    if (!waitUnmapped(watch, cockpit)) {
        std::printf("\nthe window manager did not iconify the cockpit\n");
        rc = 1;
    } else {
        measure("cockpit iconified (other app windows as they were)", watch, app, xserver, o);
        bool others = false;
        for (const auto& [w, title] : watch.windows) {
            if (w != cockpit && x.viewable(w)) {
                others = true;
                x.iconify(w);
                if (!waitUnmapped(watch, w))
                    rc = 1;
            }
        }
        if (others)
            measure("every app window iconified", watch, app, xserver, o);
    }
    std::printf("\n  goals: under 1 %% of one core idle, under 80 MB resident\n");
    printMachine("after");
    bool killed = false;
    app.stop(&killed);
    app.removeHome(false);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--app" && i + 1 < argc)
            o.app = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--settle" && i + 1 < argc)
            o.settle = std::atof(argv[++i]);
        else if (a == "--signed-in")
            o.signedIn = true;
        else
            rest.push_back(a);
    }
    if (!rest.empty())
        o.mode = rest[0];
    if (rest.size() > 1)
        o.starts = std::max(1, std::atoi(rest[1].c_str()));
    if (o.app.empty() || (o.mode != "start" && o.mode != "idle")) {
        std::fprintf(stderr, "usage: bench_shell --app PATH [--seconds S] [--settle S] [--signed-in] start [N] | idle\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    Display x;
    if (!x.open()) {
        std::fprintf(stderr, "bench_shell: no X server with the DAMAGE extension on DISPLAY\n");
        return 1;
    }
    const int rc = o.mode == "start" ? runStarts(x, o) : runIdle(x, o);
    xcb_disconnect(x.c);
    return rc;
}
