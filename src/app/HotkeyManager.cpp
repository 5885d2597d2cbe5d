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
    const int status = registerHotkey(companionID, kSpace, GlobalHotkeys::Alt);
    if (status == 0) {
        m_companionShortcut = QStringLiteral("Alt+Espaço");
        return;
    }
    // Already held by this manager, or no display to ask: the other combination fares no better.
    if (!m_companionShortcut.isEmpty() || status == GlobalHotkeys::NoDisplay) {
        reportRefusal(companionID, status);
        return;
    }
    // GNOME, Xfce and Openbox bind Alt+Space to the window menu, KDE Plasma to its launcher: the
    // cockpit takes the panic key's modifiers instead.
    const int fallback = registerHotkey(companionID, kSpace, GlobalHotkeys::Super | GlobalHotkeys::Alt);
    if (fallback == 0) {
        m_companionShortcut = QStringLiteral("Super+Alt+Espaço");
        std::fprintf(stderr,
                     "[Vusk] Alt+Espaço está em uso por outro programa (status %d): o cockpit abre com "
                     "Super+Alt+Espaço\n",
                     status);
        std::fflush(stderr);
        return;
    }
    reportRefusal(companionID, status);
    std::fprintf(stderr,
                 "[Vusk] Super+Alt+Espaço também está em uso (status %d): nenhum atalho abre o cockpit\n",
                 fallback);
    std::fflush(stderr);
}

void HotkeyManager::registerPanic(std::function<void()> handler)
{
    m_panicHandler = std::move(handler);
    installHandlerIfNeeded();
    if (const int status = registerHotkey(panicID, kEscape, GlobalHotkeys::Super | GlobalHotkeys::Alt))
        reportRefusal(panicID, status);
}

void HotkeyManager::unregisterAll()
{
    for (GlobalHotkeys::HotkeyRef ref : m_hotKeyRefs) {
        if (ref)
            m_backend->unregisterHotkey(ref);
    }
    m_hotKeyRefs.clear();
    m_companionShortcut.clear();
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
        QMetaObject::invokeMethod(
            &m_context, [this, id] { handleHotKey(id); }, Qt::QueuedConnection);
    });
}

int HotkeyManager::registerHotkey(quint32 id, quint32 keysym, unsigned modifiers)
{
    GlobalHotkeys::HotkeyRef ref = 0;
    const int status = m_backend->registerHotkey({signature, id}, keysym, modifiers, &ref);
    if (status == 0)
        m_hotKeyRefs.push_back(ref);
    return status;
}

void HotkeyManager::reportRefusal(quint32 id, int status)
{
    std::fprintf(stderr, "[Vusk] RegisterEventHotKey falhou (id %u, status %d)\n", unsigned(id), status);
    std::fflush(stderr);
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
