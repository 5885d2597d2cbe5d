#pragma once

#include "GlobalHotkeys.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The two system-wide hot keys: Alt+Space toggles the cockpit, Super+Alt+Esc is the panic stop.
// Where another program holds Alt+Space (most window managers bind it), the cockpit takes
// Super+Alt+Space instead. A pressed hot key's handler runs later on the main thread, never inside
// the key event itself.
class HotkeyManager
{
public:
    HotkeyManager();
    explicit HotkeyManager(std::unique_ptr<GlobalHotkeys> backend);
    ~HotkeyManager();

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    void registerCompanionToggle(std::function<void()> handler);
    void registerPanic(std::function<void()> handler);
    void unregisterAll();

    // The cockpit's key combination as the user reads it ("Alt+Espaço"); empty while none is held.
    QString companionShortcut() const { return m_companionShortcut; }

private:
    void installHandlerIfNeeded();
    int registerHotkey(quint32 id, quint32 keysym, unsigned modifiers);
    static void reportRefusal(quint32 id, int status);
    void handleHotKey(quint32 id);

    std::function<void()> m_companionHandler;
    std::function<void()> m_panicHandler;
    GlobalHotkeys::HandlerRef m_eventHandler = 0;
    std::vector<GlobalHotkeys::HotkeyRef> m_hotKeyRefs;
    bool m_installed = false;
    QString m_companionShortcut;
    static constexpr quint32 companionID = 1;
    static constexpr quint32 panicID = 2;
    static constexpr quint32 signature = ('Q' << 24) | ('X' << 16) | ('T' << 8) | 'H';

    std::unique_ptr<GlobalHotkeys> m_backend;
    // Deferred presses are dropped with the manager.
    QObject m_context;
};
