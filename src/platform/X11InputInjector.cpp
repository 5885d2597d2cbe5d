#include "X11InputInjector.h"
#include "XcbConnect.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

constexpr quint32 kShiftL = 0xffe1;
constexpr quint32 kControlL = 0xffe3;
constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kSuperL = 0xffeb;
constexpr quint32 kCapsLock = 0xffe5;
constexpr size_t kMaxSpareKeycodes = 32;

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

quint8 buttonNumber(InputInjector::Button b)
{
    switch (b) {
    case InputInjector::Button::Left:
        return 1;
    case InputInjector::Button::Middle:
        return 2;
    case InputInjector::Button::Right:
        break;
    }
    return 3;
}

} // namespace

struct X11InputInjector::Private
{
    struct Slot
    {
        xcb_keycode_t keycode = 0;
        quint32 keysym = 0;
        quint64 lastUse = 0;
        bool usedSinceSettle = false;
    };
    struct HeldKey
    {
        quint32 keysym;
        xcb_keycode_t keycode;
    };

    QString displayName;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    bool xtest = false;
    QString error;

    xcb_keycode_t minKeycode = 8;
    int perKeycode = 0;
    std::vector<xcb_keysym_t> syms;
    bool keymapStale = true;
    bool poolKnown = false;
    std::vector<Slot> slots;
    quint64 tick = 0;

    std::vector<HeldKey> heldKeys;
    std::vector<InputInjector::Button> heldButtons;

    ~Private()
    {
        if (!connected())
            return;
        releaseAll();
        // Give the spare keycodes back their empty mapping.
        std::vector<xcb_keysym_t> none(size_t(std::max(perKeycode, 1)), 0);
        for (const Slot& s : slots) {
            if (s.keysym)
                xcb_change_keyboard_mapping(conn, 1, s.keycode, quint8(perKeycode), none.data());
        }
        xcb_flush(conn);
        xcb_disconnect(conn);
    }

    bool connected() const { return conn && !xcb_connection_has_error(conn); }

    bool connect()
    {
        if (connected()) {
            drainEvents();
            return xtest;
        }
        if (conn)
            xcb_disconnect(conn);
        conn = nullptr;
        heldKeys.clear();
        heldButtons.clear();
        slots.clear();
        poolKnown = false;
        keymapStale = true;
        const QByteArray name = displayName.toLocal8Bit();
        if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
            error = QStringLiteral("nenhum display X11 (DISPLAY vazio)");
            return false;
        }
        const XcbConnection opened = XcbConnection::open(name);
        if (opened.failure != XcbConnection::Failure::none) {
            error = opened.failure == XcbConnection::Failure::cannotConnect
                        ? QStringLiteral("não foi possível abrir o display X11")
                        : QStringLiteral("tela X11 inexistente");
            return false;
        }
        conn = opened.connection;
        root = opened.screen->root;
        minKeycode = xcb_get_setup(conn)->min_keycode;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_test_id);
        xtest = false;
        if (ext && ext->present) {
            XcbReply<xcb_test_get_version_reply_t> v(
                xcb_test_get_version_reply(conn, xcb_test_get_version(conn, 2, 2), nullptr));
            xtest = bool(v);
        }
        if (!xtest)
            error = QStringLiteral("o servidor X não oferece a extensão XTEST");
        return xtest;
    }

    void drainEvents()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
            if ((ev->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
                auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
                if (m->request == XCB_MAPPING_KEYBOARD)
                    keymapStale = true;
            }
            std::free(ev);
        }
    }

    void refreshKeymap()
    {
        drainEvents();
        if (!keymapStale)
            return;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, quint8(count)), nullptr));
        if (!reply)
            return;
        perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* data = xcb_get_keyboard_mapping_keysyms(reply.get());
        syms.assign(data, data + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
        keymapStale = false;
        if (poolKnown)
            return;
        poolKnown = true;
        // Keycodes without any keysym: no physical key sends them, so they can carry characters.
        for (int k = count - 1; k >= 0 && slots.size() < kMaxSpareKeycodes; --k) {
            const auto first = syms.begin() + ptrdiff_t(k) * perKeycode;
            if (std::all_of(first, first + perKeycode, [](xcb_keysym_t s) { return s == 0; })) {
                Slot s;
                s.keycode = xcb_keycode_t(minKeycode + k);
                slots.push_back(s);
            }
        }
    }

    // Keycode carrying `keysym` on its first level, or on its second (then with Shift).
    std::optional<std::pair<xcb_keycode_t, bool>> findKey(quint32 keysym) const
    {
        if (perKeycode <= 0)
            return std::nullopt;
        const size_t count = syms.size() / size_t(perKeycode);
        for (int level = 0; level < std::min(perKeycode, 2); ++level) {
            for (size_t k = 0; k < count; ++k) {
                if (syms[k * size_t(perKeycode) + size_t(level)] == keysym)
                    return std::make_pair(xcb_keycode_t(minKeycode + k), level == 1);
            }
        }
        return std::nullopt;
    }

    Slot* slotFor(xcb_keycode_t keycode)
    {
        for (Slot& s : slots) {
            if (s.keycode == keycode)
                return &s;
        }
        return nullptr;
    }

    void touch(Slot* s)
    {
        if (!s)
            return;
        s->lastUse = ++tick;
        s->usedSinceSettle = true;
    }

    // A spare keycode for `keysym`; nullopt when none is free without settling first
    // (`mustSettle` then set) or when there is no spare keycode at all.
    std::optional<xcb_keycode_t> assignSpare(quint32 keysym, bool honourSettle, bool* mustSettle)
    {
        if (slots.empty() || perKeycode <= 0)
            return std::nullopt;
        Slot* lru = &slots.front();
        for (Slot& s : slots) {
            if (s.lastUse < lru->lastUse)
                lru = &s;
        }
        if (honourSettle && lru->usedSinceSettle) {
            *mustSettle = true;
            return std::nullopt;
        }
        for (const HeldKey& h : heldKeys) {
            if (h.keycode == lru->keycode)
                return std::nullopt;
        }
        std::vector<xcb_keysym_t> row(size_t(perKeycode), 0);
        row[0] = keysym;
        if (perKeycode > 1)
            row[1] = keysym;
        xcb_change_keyboard_mapping(conn, 1, lru->keycode, quint8(perKeycode), row.data());
        std::copy(row.begin(), row.end(), syms.begin() + ptrdiff_t(lru->keycode - minKeycode) * perKeycode);
        lru->keysym = keysym;
        return lru->keycode;
    }

    void fake(quint8 type, quint8 detail, qint16 x = 0, qint16 y = 0)
    {
        xcb_test_fake_input(conn, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                            x, y, 0);
    }

    void pressKeycode(quint32 keysym, xcb_keycode_t keycode)
    {
        fake(XCB_KEY_PRESS, keycode);
        heldKeys.push_back({keysym, keycode});
    }

    void releaseKeysym(quint32 keysym)
    {
        for (auto it = heldKeys.rbegin(); it != heldKeys.rend(); ++it) {
            if (it->keysym == keysym) {
                fake(XCB_KEY_RELEASE, it->keycode);
                heldKeys.erase(std::next(it).base());
                return;
            }
        }
    }

    bool key(quint32 keysym, bool down)
    {
        if (!down) {
            releaseKeysym(keysym);
            return true;
        }
        refreshKeymap();
        std::optional<xcb_keycode_t> keycode;
        if (auto found = findKey(keysym)) {
            keycode = found->first;
            touch(slotFor(*keycode));
        } else {
            bool unused = false;
            keycode = assignSpare(keysym, false, &unused);
            touch(keycode ? slotFor(*keycode) : nullptr);
        }
        if (!keycode)
            return false;
        pressKeycode(keysym, *keycode);
        return true;
    }

    bool capsLocked()
    {
        XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr));
        return reply && (reply->mask & XCB_MOD_MASK_LOCK);
    }

    void tap(quint32 keysym)
    {
        if (key(keysym, true))
            releaseKeysym(keysym);
    }

    void releaseAll()
    {
        while (!heldKeys.empty()) {
            fake(XCB_KEY_RELEASE, heldKeys.back().keycode);
            heldKeys.pop_back();
        }
        while (!heldButtons.empty()) {
            fake(XCB_BUTTON_RELEASE, buttonNumber(heldButtons.back()));
            heldButtons.pop_back();
        }
        xcb_flush(conn);
    }
};

X11InputInjector::X11InputInjector(QString displayName) : d(std::make_unique<Private>())
{
    d->displayName = std::move(displayName);
}

X11InputInjector::~X11InputInjector() = default;

quint32 X11InputInjector::keysymForCharacter(char32_t c)
{
    switch (c) {
    case 0x08:
        return 0xff08; // BackSpace
    case 0x09:
        return 0xff09; // Tab
    case 0x0a:
    case 0x0d:
        return 0xff0d; // Return
    case 0x1b:
        return 0xff1b; // Escape
    case 0x7f:
        return 0xffff; // Delete
    default:
        break;
    }
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return quint32(c);
    return 0x01000000u | quint32(c);
}

bool X11InputInjector::available(QString* why)
{
    if (d->connect())
        return true;
    if (why)
        *why = d->error;
    return false;
}

void X11InputInjector::moveTo(QPoint global)
{
    if (!d->connect())
        return;
    d->fake(XCB_MOTION_NOTIFY, 0, qint16(std::clamp(global.x(), -32768, 32767)),
            qint16(std::clamp(global.y(), -32768, 32767)));
    xcb_flush(d->conn);
}

void X11InputInjector::button(Button b, bool down)
{
    if (!d->connect())
        return;
    auto& held = d->heldButtons;
    const auto it = std::find(held.begin(), held.end(), b);
    d->fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, buttonNumber(b));
    if (down && it == held.end())
        held.push_back(b);
    else if (!down && it != held.end())
        held.erase(it);
    xcb_flush(d->conn);
}

void X11InputInjector::scroll(int vertical, int horizontal)
{
    if (!d->connect())
        return;
    auto clicks = [this](int steps, quint8 positive, quint8 negative) {
        const quint8 b = steps > 0 ? positive : negative;
        for (int i = 0; i < std::abs(steps); ++i) {
            d->fake(XCB_BUTTON_PRESS, b);
            d->fake(XCB_BUTTON_RELEASE, b);
        }
    };
    clicks(vertical, 4, 5);
    clicks(horizontal, 6, 7);
    xcb_flush(d->conn);
}

bool X11InputInjector::key(quint32 keysym, bool down)
{
    if (!d->connect())
        return false;
    const bool ok = d->key(keysym, down);
    xcb_flush(d->conn);
    return ok;
}

void X11InputInjector::modifiers(unsigned mask, bool down)
{
    if (!d->connect())
        return;
    static constexpr std::pair<unsigned, quint32> order[] = {
        {Control, kControlL}, {Alt, kAltL}, {Shift, kShiftL}, {Super, kSuperL}};
    if (down) {
        for (const auto& [bit, sym] : order) {
            if (mask & bit)
                d->key(sym, true);
        }
    } else {
        for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
            if (mask & it->first)
                d->key(it->second, false);
        }
    }
    xcb_flush(d->conn);
}

InputInjector::TypeOutcome X11InputInjector::typeCharacter(char32_t c)
{
    if (!d->connect())
        return TypeOutcome::Failed;
    d->refreshKeymap();
    const quint32 keysym = keysymForCharacter(c);
    xcb_keycode_t keycode = 0;
    bool shift = false;
    if (auto found = d->findKey(keysym)) {
        keycode = found->first;
        shift = found->second;
    } else {
        bool mustSettle = false;
        const auto spare = d->assignSpare(keysym, true, &mustSettle);
        if (mustSettle)
            return TypeOutcome::MustSettle;
        if (!spare)
            return TypeOutcome::Failed;
        keycode = *spare;
    }
    d->touch(d->slotFor(keycode));
    // Caps Lock would turn the case of letters: it is let go around the character and set again.
    const bool locked = d->capsLocked();
    if (locked)
        d->tap(kCapsLock);
    if (shift)
        d->key(kShiftL, true);
    d->fake(XCB_KEY_PRESS, keycode);
    d->fake(XCB_KEY_RELEASE, keycode);
    if (shift)
        d->key(kShiftL, false);
    if (locked)
        d->tap(kCapsLock);
    xcb_flush(d->conn);
    return TypeOutcome::Typed;
}

void X11InputInjector::settle()
{
    for (auto& s : d->slots)
        s.usedSinceSettle = false;
}

QPoint X11InputInjector::pointerPosition()
{
    if (!d->connect())
        return {};
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(d->conn, xcb_query_pointer(d->conn, d->root), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
}

bool X11InputInjector::keyboardGrabbedElsewhere()
{
    if (!d->connect())
        return false;
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        d->conn,
        xcb_grab_keyboard(d->conn, 0, d->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return false;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(d->conn, XCB_CURRENT_TIME);
        xcb_flush(d->conn);
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
}

void X11InputInjector::releaseAll()
{
    if (d->connected())
        d->releaseAll();
}
