#include "AppDelegate.h"

#include "CapabilityMethodTable.h"
#include "ChatViewModel.h"
#include "HeadlessRunner.h"
#include "InputSynth.h"
#include "Notifier.h"
#include "OAuthSignInFlow.h"
#include "ProcessSecrets.h"
#include "ProcessSupervisor.h"
#include "RpcRouter.h"
#include "Scheduler.h"
#include "ScreenDiff.h"
#include "SocketServer.h"
#include "SupervisorEngineSession.h"
#include "VuskLog.h"

#include <cstdio>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    VuskLog::log(QStringLiteral("app"), QStringLiteral("Vandrelis Vusk iniciou · log em ") + VuskLog::path());

    m_router = std::make_unique<RpcRouter>();
    m_server = std::make_unique<SocketServer>(m_router.get());
    // The server has read its token; nothing the app starts (applications, interpreters) may inherit
    // or read it.
    ProcessSecrets::scrubEnvironment("QX_VUSK_PAIRING_TOKEN");
    QString error;
    if (!m_server->start(&error)) {
        const QByteArray line = (QStringLiteral("[Vusk] falha ao subir SocketServer: ") + error).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    }

    m_supervisor = std::make_unique<ProcessSupervisor>(m_server->socketPath(), m_server->pairingToken());
    m_session = std::make_unique<SupervisorEngineSession>(m_supervisor.get());
    SocketServer* server = m_server.get();
    SupervisorEngineSession* session = m_session.get();
    m_supervisor->setOnPanic([server, session](const QString& reason) {
        session->notePanicStop();
        server->broadcastUserTookControl(reason);
    });

    m_chat = std::make_unique<ChatViewModel>(m_session.get());
    m_chat->setSignInFlow(oauthSignInFlow());

    auto runner = std::make_unique<HeadlessRunner>(m_server->socketPath(), m_server->pairingToken(),
                                                   m_supervisor->apiUrl());
    m_scheduler = std::make_unique<Scheduler>(std::move(runner));
    m_scheduler->setScreenGate(
        [](QString taskId) { return ScreenDiff::shared().changeRatio(std::move(taskId)); });
    m_scheduler->start();

    Notifier::shared().requestAuthorization();

    // Without a stored token the supervisor refuses; the first prompt after sign-in starts it.
    m_supervisor->startEngine();
}

void AppDelegate::panic()
{
    if (m_supervisor)
        m_supervisor->panicStop(QStringLiteral("user_pressed_panic_hotkey"));
    if (m_scheduler)
        m_scheduler->stopAll();
    releaseInput();
}

void AppDelegate::releaseInput()
{
    if (!m_router)
        return;
    if (auto* table = dynamic_cast<CapabilityMethodTable*>(m_router->table()))
        table->input()->releaseAll();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_supervisor)
        m_supervisor->shutdown();
    // No engine outlives the app: scheduled runs end with it too.
    if (m_scheduler)
        m_scheduler->runner()->shutdown();
    releaseInput();
    if (m_server)
        m_server->stop();
    VuskLog::flush();
}
