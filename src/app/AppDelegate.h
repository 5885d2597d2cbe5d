#pragma once

#include <QObject>

#include <memory>

class ChatViewModel;
class HotkeyManager;
class MenuBarController;
class ProcessSupervisor;
class RpcRouter;
class Scheduler;
class SocketServer;
class SpeechDictation;
class SupervisorEngineSession;

// Creates and wires every service in start-up order and takes them down at quit.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    AppDelegate();
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The app was started again: show the cockpit.
    void applicationShouldHandleReopen();
    // Another process stored a key: the conversation reads the account again.
    // Returns whether the user is signed in after it; if not, `why` tells why.
    bool reloadAccount(QString* why);

    // Stops the agent at once: the interactive engine, the conversation's turn, every scheduled
    // run and any held input.
    void panic();

    ChatViewModel* chat() const;
    MenuBarController* menuBar() const { return m_menuBar.get(); }

Q_SIGNALS:
    // "Sair" in the tray menu, or Ctrl+Q in one of the app's windows.
    void quitRequested();

private:
    void releaseInput();
    void stopScreenWork();

    std::unique_ptr<RpcRouter> m_router;
    std::unique_ptr<SocketServer> m_server;
    std::unique_ptr<ProcessSupervisor> m_supervisor;
    std::unique_ptr<SupervisorEngineSession> m_session;
    std::unique_ptr<SpeechDictation> m_dictation;
    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<Scheduler> m_scheduler;
};
