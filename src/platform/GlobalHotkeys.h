#pragma once

#include <QtGlobal>

#include <functional>

// System-wide hot keys: a key combination registered here reaches the installed press handler
// whichever window has the focus. Keys are named by keysym (the X/xkb numbering).
class GlobalHotkeys
{
public:
    enum Modifier : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8 };

    // What a registration carries back to the press handler.
    struct HotkeyId
    {
        quint32 signature = 0;
        quint32 id = 0;
    };

    using PressHandler = std::function<void(HotkeyId)>;
    using HandlerRef = quint64; // 0: none
    using HotkeyRef = quint64;  // 0: none

    // Registration statuses besides the window system's own error codes (positive) and 0 for success.
    static constexpr int NoDisplay = -1; // no window system to register with
    static constexpr int NoSuchKey = -2; // no key of the keyboard carries the keysym

    virtual ~GlobalHotkeys() = default;

    // The handler runs on the thread that owns the backend, once for each press of a registered
    // combination (a key held down counts once), in press order. A new handler replaces the old one.
    virtual HandlerRef installHandler(PressHandler handler) = 0;
    virtual void removeHandler(HandlerRef ref) = 0;

    // Returns 0 and sets `ref`, or the status that refused the combination (then nothing is held).
    virtual int registerHotkey(HotkeyId id, quint32 keysym, unsigned modifiers, HotkeyRef* ref) = 0;
    virtual void unregisterHotkey(HotkeyRef ref) = 0;
};
