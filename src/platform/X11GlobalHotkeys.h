#pragma once

#include "GlobalHotkeys.h"

#include <QByteArray>

#include <memory>

// Passive key grabs on the root window of an X display, read on a connection of their own.
// Alt is Mod1 and Super is Mod4; every combination is also grabbed with Caps Lock and Num Lock on.
class X11GlobalHotkeys : public GlobalHotkeys
{
public:
    struct Options
    {
        // Ask the server for repeated presses without releases while a key is held. Without it
        // the server sends release+press pairs with one time stamp, which are recognised too.
        bool detectableAutoRepeat = true;
    };

    // An empty name means the display the application's windows are on; without one (another
    // platform plugin) every registration fails with NoDisplay.
    explicit X11GlobalHotkeys(QByteArray displayName = {});
    X11GlobalHotkeys(QByteArray displayName, Options options);
    ~X11GlobalHotkeys() override;

    HandlerRef installHandler(PressHandler handler) override;
    void removeHandler(HandlerRef ref) override;
    int registerHotkey(HotkeyId id, quint32 keysym, unsigned modifiers, HotkeyRef* ref) override;
    void unregisterHotkey(HotkeyRef ref) override;

    // Presses of a grabbed key that were auto-repeat of a held key, and so dropped.
    quint64 ignoredRepeats() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
