#pragma once

#include "EngineSession.h"
#include "NormalGeometry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <memory>

class ChatViewModel;
class QAction;
class QIcon;
class Dictation;
class QMenu;
class QQmlEngine;
class QSystemTrayIcon;

// The tray item with its menu, and the app's windows: the cockpit, the first-run permissions window
// and the settings window. Brings the cockpit up when an approval waits for the user.
class MenuBarController : public QObject, public CockpitPresenter
{
    Q_OBJECT

public:
    MenuBarController(EngineSession* session, Dictation* dictation, QObject* parent = nullptr);
    ~MenuBarController() override;

    ChatViewModel* chatVM() const { return m_chat.get(); }

    // The tray item, its menu and the approval listener. Once, at start-up.
    void install();
    // Starts the engine (a failure is dropped) and brings the cockpit to the front.
    void showCompanion();
    // Hides a visible cockpit; shows it otherwise.
    void toggleCompanionWindow();
    // The first-run permissions window, only while the screen or input permission is missing.
    void showOnboardingIfNeeded();
    void openSettings();
    // Names the cockpit's hot key in the tray menu's first item; empty names none.
    void setCompanionShortcut(const QString& keys);

    void activateApplication() override { showCompanion(); }

    static QIcon sparklesIcon();

    // Windows made so far (tests and the benchmark read them).
    QQuickWindow* companionWindow() const { return m_companion; }
    QQuickWindow* onboardingWindow() const { return m_onboarding; }
    QQuickWindow* settingsWindow() const { return m_settings; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* menu() const { return m_menu.get(); }

    // The cockpit's frame in a screen's visible area: at most 1140 × 760, 24 from every edge of a
    // smaller area, centred.
    static QRect companionFrame(const QRect& visible);

Q_SIGNALS:
    // "Sair" in the tray menu, or Ctrl+Q in any of the app's windows.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* makeWindow(const QString& type, const QVariantMap& properties);
    QQuickWindow* makeCompanionWindow();
    void bringToFront(QQuickWindow* window);
    void hideKeepingPlace(QQuickWindow* window);

    EngineSession* m_session;
    QPointer<Dictation> m_dictation;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<QQmlEngine> m_engine;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_openAction = nullptr;
    QPointer<QQuickWindow> m_companion;
    QPointer<QQuickWindow> m_onboarding;
    QPointer<QQuickWindow> m_settings;
    // Each window's geometry in no state, followed from its events.
    QHash<const QObject*, NormalGeometry> m_normalGeometry;
};
