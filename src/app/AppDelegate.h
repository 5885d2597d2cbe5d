#pragma once

#include <QObject>

#include <memory>

class ChatViewModel;
class ProcessSupervisor;
class RpcRouter;
class Scheduler;
class SocketServer;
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

    // Stops the agent at once: the interactive engine, every scheduled run and any held input.
    void panic();

    ChatViewModel* chat() const { return m_chat.get(); }

private:
    void releaseInput();

    std::unique_ptr<RpcRouter> m_router;
    std::unique_ptr<SocketServer> m_server;
    std::unique_ptr<ProcessSupervisor> m_supervisor;
    std::unique_ptr<SupervisorEngineSession> m_session;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<Scheduler> m_scheduler;
};
