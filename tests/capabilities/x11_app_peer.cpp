// A small X client that maps one top-level window and keeps it until it is killed or its lifetime
// ends. Prints "ready" once the window is mapped.
//   x11_app_peer --class Class --instance inst [--title T] [--type utility] [--no-pid | --pid N] [--lifetime
//   s]
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Asks the server for the atom of a name and waits for the answer, one round trip per call. The 0
// after the connection is only_if_exists, so an unknown name is created rather than refused. The
// result is 0 when no reply comes.
static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    // XCB hands over replies as malloc'd memory, and free(nullptr) is harmless, so this also
    // covers a failed request.
    free(r);
    return a;
}

int main(int argc, char** argv)
{
    std::string cls = "Peer", instance = "peer", title = "peer", type;
    bool setPid = true;
    uint32_t claimedPid = uint32_t(getpid());
    int lifetime = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument by moving i past it. A flag that comes last gets an
        // empty string, which atoi turns into 0: a trailing "--lifetime" skips the event loop
        // altogether.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--class")
            cls = next();
        else if (a == "--instance")
            instance = next();
        else if (a == "--title")
            title = next();
        else if (a == "--type")
            type = next();
        else if (a == "--no-pid")
            setPid = false;
        else if (a == "--pid")
            claimedPid = uint32_t(std::atoi(next().c_str()));
        else if (a == "--lifetime")
            lifetime = std::atoi(next().c_str());
    }
    // xcb_connect does not report failure with a null pointer; the error state has to be asked
    // for.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, lowest first: the background pixel,
    // then the event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 50, 50, 200, 150, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // WM_CLASS holds two strings, instance first, each with its own terminator. The defaults give
    // "peer\0Peer\0", 10 bytes, and size() counts both zeros.
    const std::string wmClass = instance + '\0' + cls + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(),
                        wmClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                        title.data());
    if (setPid) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &claimedPid);
    }
    if (type == "utility") {
        const xcb_atom_t t = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &t);
    }
    xcb_map_window(c, w);
    // Requests wait in XCB's buffer until flushed, so the window must be sent off before its id is
    // announced.
    xcb_flush(c);
    std::printf("ready %u\n", w);
    // Stdout is fully buffered on a pipe; without this a waiting reader would not see the line
    // until exit.
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (std::chrono::steady_clock::now() < end) {
        // The 200 ms limit bounds how late the loop notices that the lifetime is over when no
        // event arrives.
        poll(&pfd, 1, 200);
        // Events are malloc'd too. Draining them all keeps the socket from staying readable, which
        // would make poll return at once every time.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            free(e);
        if (xcb_connection_has_error(c))
            break;
    }
    xcb_disconnect(c);
    return 0;
}
