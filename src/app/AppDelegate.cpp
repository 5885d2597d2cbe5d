#include "AppDelegate.h"

#include "ApprovalGate.h"
#include "CapabilityMethodTable.h"
#include "ChatViewModel.h"
#include "DataFolder.h"
#include "HeadlessRunner.h"
#include "HotkeyManager.h"
#include "InputSynth.h"
#include "MenuBarController.h"
#include "Notifier.h"
#include "OAuthSignInFlow.h"
#include "Permissions.h"
#include "ProcessSecrets.h"
#include "ProcessSupervisor.h"
#include "QuitDeadline.h"
#include "RpcRouter.h"
#include "Scheduler.h"
#include "ScreenDiff.h"
#include "ScreenOverlay.h"
#include "SocketServer.h"
#include "SpeechDictation.h"
#include "SupervisorEngineSession.h"
#include "VuskLog.h"
#include "VuskSettings.h"

#include <QPointer>

#include <cstdio>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    if (m_menuBar)
        m_menuBar->chatVM()->setScreenBorder(nullptr);
}

ChatViewModel* AppDelegate::chat() const
{
    return m_menuBar ? m_menuBar->chatVM() : nullptr;
}

void AppDelegate::applicationDidFinishLaunching()
{
    VuskLog::log(QStringLiteral("app"), QStringLiteral("Vandrelis Vusk iniciou · log em ") + VuskLog::path());
    // The switches are checked against the secret store before anything reads them.
    VuskSettings::shared();
    // A refused data folder leaves the app without socket, engine and log: the window says so.
    QString folderProblem;
    DataFolder::ensure(&folderProblem);

    // The speech check asks whether a transcription service is configured for dictation.
    Permissions::shared().setSpeechConfigured(&SpeechDictation::serviceConfigured);
    Permissions::shared().requestAtStartup();

    m_router = std::make_unique<RpcRouter>();
    m_server = std::make_unique<SocketServer>(m_router.get());
    // The server has read its token; nothing the app starts (applications, interpreters) may inherit
    // or read it.
    ProcessSecrets::scrubEnvironment("QX_VUSK_PAIRING_TOKEN");
    QString error;
    if (!m_server->start(&error)) {
        const QByteArray line = (QStringLiteral("[Vusk] falha ao subir SocketServer: ") + error).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    } else {
        QuitDeadline::setSocketPath(m_server->socketPath());
    }

    m_supervisor = std::make_unique<ProcessSupervisor>(m_server->socketPath(), m_server->pairingToken());
    m_session = std::make_unique<SupervisorEngineSession>(m_supervisor.get());
    QPointer<SocketServer> server(m_server.get());
    SupervisorEngineSession* session = m_session.get();
    QPointer<AppDelegate> delegate(this);
    m_supervisor->setOnPanic([server, session, delegate](const QString& reason) {
        session->notePanicStop();
        if (server)
            server->broadcastUserTookControl(reason);
        // The router's calls outlive the engine that made them: a computer-use run or a long
        // typing would go on over the user's screen.
        if (delegate)
            delegate->stopScreenWork();
    });

    m_dictation = std::make_unique<SpeechDictation>();
    m_menuBar = std::make_unique<MenuBarController>(m_session.get(), m_dictation.get());
    ChatViewModel* chat = m_menuBar->chatVM();
    chat->setSignInFlow(oauthSignInFlow());
    chat->setDataFolderProblem(folderProblem);
    chat->setScreenBorder(&ScreenOverlay::shared());
    connect(m_menuBar.get(), &MenuBarController::quitRequested, this, &AppDelegate::quitRequested);
    m_menuBar->install();
    m_menuBar->showOnboardingIfNeeded();

    m_hotkeys = std::make_unique<HotkeyManager>();
    QPointer<MenuBarController> menuBar(m_menuBar.get());
    m_hotkeys->registerCompanionToggle([menuBar] {
        if (menuBar)
            menuBar->toggleCompanionWindow();
    });
    m_menuBar->setCompanionShortcut(m_hotkeys->companionShortcut());
    QPointer<AppDelegate> self(this);
    m_hotkeys->registerPanic([self] {
        if (self)
            self->panic();
    });

    auto runner = std::make_unique<HeadlessRunner>(m_server->socketPath(), m_server->pairingToken(),
                                                   m_supervisor->apiUrl());
    // Nobody watches a scheduled run: what would ask even with every call let through is refused.
    // The check runs on a worker: the places it guards are read here, where the settings live.
    runner->setCallCheck([places = ApprovalGate::Places::current()](const QString& toolName,
                                                                   const std::optional<QJsonObject>& input) {
        return ApprovalGate::refusedWhenHeadless(toolName, input, places);
    });
    m_scheduler = std::make_unique<Scheduler>(std::move(runner));
    m_scheduler->setScreenGate(
        [](QString taskId) { return ScreenDiff::shared().changeRatio(std::move(taskId)); });
    m_scheduler->start();

    Notifier::shared().requestAuthorization();

    m_menuBar->showCompanion();
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (m_menuBar)
        m_menuBar->showCompanion();
}

bool AppDelegate::reloadAccount(QString* why)
{
    if (ChatViewModel* vm = chat())
        return vm->reloadAccount(why);
    *why = QStringLiteral("ainda está iniciando");
    return false;
}

void AppDelegate::panic()
{
    if (m_supervisor)
        m_supervisor->panicStop(QStringLiteral("user_pressed_panic_hotkey"));
    // The engine is gone for good: the cockpit must not stay busy with a turn or a queue that
    // will never run.
    if (ChatViewModel* vm = chat())
        vm->abandonTurn();
    if (m_scheduler)
        m_scheduler->stopAll();
    releaseInput();
}

void AppDelegate::stopScreenWork()
{
    if (!m_router)
        return;
    if (auto* table = dynamic_cast<CapabilityMethodTable*>(m_router->table())) {
        table->stopComputerUse();
        table->input()->stopAll();
    }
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
    if (m_dictation)
        m_dictation->stop();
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
