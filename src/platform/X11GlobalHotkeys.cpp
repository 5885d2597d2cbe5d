#include "X11GlobalHotkeys.h"
#include "XcbConnect.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>
// The XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

QByteArray applicationDisplayName()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    if (Display* dpy = x11->display())
        return QByteArray(XDisplayString(dpy));
    return qgetenv("DISPLAY");
}

quint16 xModifiers(unsigned modifiers)
{
    quint16 mask = 0;
    if (modifiers & GlobalHotkeys::Shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & GlobalHotkeys::Control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & GlobalHotkeys::Alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & GlobalHotkeys::Super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

struct X11GlobalHotkeys::Private
{
    struct Grab
    {
        HotkeyRef ref = 0;
        HotkeyId id;
        std::vector<xcb_keycode_t> keycodes;
        quint16 modifiers = 0;
    };
    struct KeyState
    {
        bool down = false;
        bool released = false;
        xcb_timestamp_t releaseTime = 0;
    };

    QByteArray displayName;
    Options options;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    bool detectableAutoRepeat = false;
    std::unique_ptr<QSocketNotifier> notifier;
    // Queued reads die with this object.
    QObject context;

    PressHandler handler;
    HandlerRef handlerRef = 0;
    quint64 nextRef = 0;
    std::vector<Grab> grabs;
    std::map<xcb_keycode_t, KeyState> keys;
    // The key whose press made the server hand us the keyboard; 0 when it is not ours.
    xcb_keycode_t grabbingKey = 0;
    quint64 ignoredRepeats = 0;
    // Num Lock's modifier when the grabs were made: ungrabbing must undo exactly those.
    quint16 grabNumLock = 0;

    ~Private()
    {
        notifier.reset();
        if (!conn)
            return;
        if (connected()) {
            for (const Grab& g : grabs)
                ungrab(g);
            sync();
        }
        xcb_disconnect(conn);
    }

    bool connected() const { return conn && !xcb_connection_has_error(conn); }

    // Once the server has answered, it has let go of what was ungrabbed before: another client
    // may take those keys as soon as the caller goes on.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        readQueuedEventsLater();
    }

    // Waiting for a reply may have queued events that the socket will not announce again.
    void readQueuedEventsLater()
    {
        QMetaObject::invokeMethod(
            &context, [this] { readEvents(); }, Qt::QueuedConnection);
    }

    bool connect()
    {
        if (connected())
            return true;
        if (conn) {
            // The server went away: whatever was grabbed went with it.
            notifier.reset();
            xcb_disconnect(conn);
            conn = nullptr;
            grabs.clear();
            keys.clear();
            grabbingKey = 0;
        }
        const QByteArray name = displayName.isEmpty() ? applicationDisplayName() : displayName;
        if (name.isEmpty())
            return false;
        const XcbConnection opened = XcbConnection::open(name);
        if (!opened.connection)
            return false;
        conn = opened.connection;
        root = opened.screen->root;
        detectableAutoRepeat = options.detectableAutoRepeat && enableDetectableAutoRepeat();

        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] { readEvents(); });
        return true;
    }

    bool enableDetectableAutoRepeat()
    {
        // xcb closes the connection when asked for an extension that the server lacks.
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(conn, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return false;
        XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        if (!use || !use->supported)
            return false;
        const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
        return flags && (flags->value & flag);
    }

    struct Keymap
    {
        xcb_keycode_t minKeycode = 0;
        int perKeycode = 0;
        std::vector<xcb_keysym_t> syms;

        std::vector<xcb_keycode_t> keycodesFor(quint32 keysym) const
        {
            std::vector<xcb_keycode_t> primary, any;
            if (perKeycode <= 0)
                return {};
            const size_t count = syms.size() / size_t(perKeycode);
            for (size_t k = 0; k < count; ++k) {
                const xcb_keycode_t code = xcb_keycode_t(minKeycode + k);
                const xcb_keysym_t* row = syms.data() + k * size_t(perKeycode);
                if (row[0] == keysym)
                    primary.push_back(code);
                else if (std::find(row, row + perKeycode, keysym) != row + perKeycode)
                    any.push_back(code);
            }
            return primary.empty() ? any : primary;
        }
    };

    Keymap keymap()
    {
        Keymap map;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        map.minKeycode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, quint8(count)), nullptr));
        if (!reply)
            return map;
        map.perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        map.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
        return map;
    }

    // The modifier bit that Num Lock sets; 0 when no modifier carries it.
    quint16 numLockMask(const Keymap& map)
    {
        const std::vector<xcb_keycode_t> numLock = map.keycodesFor(kNumLockKeysym);
        if (numLock.empty())
            return 0;
        XcbReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
        if (!reply)
            return 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[mod * perModifier + i];
                if (code && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                    return quint16(1u << mod);
            }
        }
        return 0;
    }

    std::vector<quint16> lockVariants(quint16 modifiers, quint16 numLock) const
    {
        std::vector<quint16> out;
        for (quint16 extra :
             {quint16(0), quint16(XCB_MOD_MASK_LOCK), numLock, quint16(XCB_MOD_MASK_LOCK | numLock)}) {
            const quint16 m = modifiers | extra;
            if (std::find(out.begin(), out.end(), m) == out.end())
                out.push_back(m);
        }
        return out;
    }

    void ungrab(const Grab& g)
    {
        const quint16 numLock = grabNumLock;
        for (xcb_keycode_t code : g.keycodes)
            for (quint16 m : lockVariants(g.modifiers, numLock))
                xcb_ungrab_key(conn, code, root, m);
    }

    int grab(HotkeyId id, quint32 keysym, unsigned modifiers, HotkeyRef* ref)
    {
        const Keymap map = keymap();
        const std::vector<xcb_keycode_t> codes = map.keycodesFor(keysym);
        if (codes.empty())
            return NoSuchKey;
        const quint16 mods = xModifiers(modifiers);
        for (const Grab& g : grabs) {
            // The server lets a client grab the same combination twice; keep one owner per combination.
            if (g.modifiers == mods && std::any_of(codes.begin(), codes.end(), [&](xcb_keycode_t c) {
                    return std::find(g.keycodes.begin(), g.keycodes.end(), c) != g.keycodes.end();
                }))
                return XCB_ACCESS;
        }
        if (grabs.empty())
            grabNumLock = numLockMask(map);

        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : codes)
            for (quint16 m : lockVariants(mods, grabNumLock))
                cookies.push_back(
                    xcb_grab_key_checked(conn, 1, root, m, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        int status = 0;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
                if (!status)
                    status = error->error_code;
                std::free(error);
            }
        }
        if (!status && xcb_connection_has_error(conn))
            status = NoDisplay;

        Grab g;
        g.id = id;
        g.keycodes = codes;
        g.modifiers = mods;
        if (status) {
            // All or nothing: let go of the variants that were granted.
            if (connected()) {
                ungrab(g);
                sync();
            }
        } else {
            g.ref = ++nextRef;
            grabs.push_back(g);
            *ref = g.ref;
        }
        readQueuedEventsLater();
        return status;
    }

    void readEvents()
    {
        if (!conn)
            return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            handleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(conn) && notifier)
            notifier->setEnabled(false);
    }

    void handleEvent(const xcb_generic_event_t* event)
    {
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Other keys reach us only while a hot key holds the keyboard, which it does until its own
        // key is let go; the keys still down then are released to the focused window.
        if (type == XCB_KEY_PRESS && !grabbingKey) {
            grabbingKey = key->detail;
        } else if (type == XCB_KEY_RELEASE && key->detail == grabbingKey) {
            grabbingKey = 0;
            for (auto it = keys.begin(); it != keys.end();)
                it = it->first == key->detail ? std::next(it) : keys.erase(it);
        }
        const bool grabbed = std::any_of(grabs.begin(), grabs.end(), [&](const Grab& g) {
            return std::find(g.keycodes.begin(), g.keycodes.end(), key->detail) != g.keycodes.end();
        });
        if (!grabbed)
            return;
        KeyState& state = keys[key->detail];
        if (type == XCB_KEY_RELEASE) {
            state.released = true;
            state.releaseTime = key->time;
            return;
        }
        const bool repeat =
            state.down && (!state.released || (!detectableAutoRepeat && key->time == state.releaseTime));
        state.down = true;
        state.released = false;
        if (repeat) {
            ++ignoredRepeats;
            return;
        }
        const quint16 ignored = quint16(XCB_MOD_MASK_LOCK | grabNumLock);
        const quint16 mods = quint16(key->state & 0xff & ~ignored);
        for (const Grab& g : grabs) {
            if (g.modifiers != mods ||
                std::find(g.keycodes.begin(), g.keycodes.end(), key->detail) == g.keycodes.end())
                continue;
            if (handler) {
                // The handler may unregister or replace itself.
                const PressHandler call = handler;
                call(g.id);
            }
            return;
        }
    }
};

X11GlobalHotkeys::X11GlobalHotkeys(QByteArray displayName)
    : X11GlobalHotkeys(std::move(displayName), Options{})
{
}

X11GlobalHotkeys::X11GlobalHotkeys(QByteArray displayName, Options options) : d(std::make_unique<Private>())
{
    d->displayName = std::move(displayName);
    d->options = options;
}

X11GlobalHotkeys::~X11GlobalHotkeys() = default;

GlobalHotkeys::HandlerRef X11GlobalHotkeys::installHandler(PressHandler handler)
{
    d->handler = std::move(handler);
    d->handlerRef = ++d->nextRef;
    return d->handlerRef;
}

void X11GlobalHotkeys::removeHandler(HandlerRef ref)
{
    if (!ref || ref != d->handlerRef)
        return;
    d->handler = nullptr;
    d->handlerRef = 0;
}

int X11GlobalHotkeys::registerHotkey(HotkeyId id, quint32 keysym, unsigned modifiers, HotkeyRef* ref)
{
    if (!d->connect())
        return NoDisplay;
    HotkeyRef made = 0;
    const int status = d->grab(id, keysym, modifiers, &made);
    if (ref)
        *ref = made;
    return status;
}

void X11GlobalHotkeys::unregisterHotkey(HotkeyRef ref)
{
    const auto it =
        std::find_if(d->grabs.begin(), d->grabs.end(), [&](const auto& g) { return g.ref == ref; });
    if (!ref || it == d->grabs.end())
        return;
    if (d->connected()) {
        d->ungrab(*it);
        d->sync();
    }
    // A key let go while not grabbed sends its release elsewhere: forget what was held.
    for (xcb_keycode_t code : it->keycodes)
        d->keys.erase(code);
    d->grabs.erase(it);
}

quint64 X11GlobalHotkeys::ignoredRepeats() const
{
    return d->ignoredRepeats;
}
