#include "HotkeyManager.h"

#include "X11GlobalHotkeys.h"

#include <cstdio>

namespace {

constexpr quint32 kSpace = 0x20;
constexpr quint32 kEscape = 0xff1b;

} // namespace

HotkeyManager::HotkeyManager() : HotkeyManager(std::make_unique<X11GlobalHotkeys>()) {}

HotkeyManager::HotkeyManager(std::unique_ptr<GlobalHotkeys> backend) : m_backend(std::move(backend)) {}

HotkeyManager::~HotkeyManager()
{
    for (GlobalHotkeys::HotkeyRef ref : m_hotKeyRefs) {
        if (ref)
            m_backend->unregisterHotkey(ref);
    }
    if (m_eventHandler)
        m_backend->removeHandler(m_eventHandler);
}

void HotkeyManager::registerCompanionToggle(std::function<void()> handler)
{
    m_companionHandler = std::move(handler);
    installHandlerIfNeeded();
    registerHotkey(companionID, kSpace, GlobalHotkeys::Alt);
}

void HotkeyManager::registerPanic(std::function<void()> handler)
{
    m_panicHandler = std::move(handler);
    installHandlerIfNeeded();
    registerHotkey(panicID, kEscape, GlobalHotkeys::Super | GlobalHotkeys::Alt);
}

void HotkeyManager::unregisterAll()
{
    for (GlobalHotkeys::HotkeyRef ref : m_hotKeyRefs) {
        if (ref)
            m_backend->unregisterHotkey(ref);
    }
    m_hotKeyRefs.clear();
    if (m_eventHandler) {
        m_backend->removeHandler(m_eventHandler);
        m_eventHandler = 0;
    }
    m_installed = false;
}

void HotkeyManager::installHandlerIfNeeded()
{
    if (m_installed)
        return;
    m_installed = true;
    m_eventHandler = m_backend->installHandler([this](GlobalHotkeys::HotkeyId hotkey) {
        const quint32 id = hotkey.id;
        QMetaObject::invokeMethod(&m_context, [this, id] { handleHotKey(id); }, Qt::QueuedConnection);
    });
}

void HotkeyManager::registerHotkey(quint32 id, quint32 keysym, unsigned modifiers)
{
    GlobalHotkeys::HotkeyRef ref = 0;
    const int status = m_backend->registerHotkey({signature, id}, keysym, modifiers, &ref);
    if (status != 0) {
        std::fprintf(stderr, "[Vusk] RegisterEventHotKey falhou (id %u, status %d)\n", unsigned(id), status);
        std::fflush(stderr);
        return;
    }
    m_hotKeyRefs.push_back(ref);
}

void HotkeyManager::handleHotKey(quint32 id)
{
    // A handler may register again and replace itself while it runs.
    std::function<void()> handler;
    if (id == companionID)
        handler = m_companionHandler;
    else if (id == panicID)
        handler = m_panicHandler;
    if (handler)
        handler();
}
