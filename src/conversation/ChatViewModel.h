#pragma once

#include "ApprovalGate.h"
#include "ChatClock.h"
#include "ChatTypes.h"
#include "EngineSession.h"
#include "ValueListModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The conversation's state: the transcript, the queue of prompts, the agent's phase, the plan,
// the stage steps and the approvals, kept up to date from the engine's events. Main thread only.
class ChatViewModel : public QObject, public ChatTypes
{
    Q_OBJECT
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(ChatAgentActivity activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(QVariant lastRunSummary READ lastRunSummaryValue NOTIFY lastRunSummaryChanged)
    Q_PROPERTY(QVariant pending READ pendingValue NOTIFY pendingChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY signInHelpChanged)
    Q_PROPERTY(QString signInAddress READ signInAddress NOTIFY signInHelpChanged)
    Q_PROPERTY(QString dataFolderProblem READ dataFolderProblem NOTIFY dataFolderProblemChanged)
    Q_PROPERTY(QStringList pendingQueue READ pendingQueue NOTIFY pendingQueueChanged)
    Q_PROPERTY(bool hasStreamingBubble READ hasStreamingBubble NOTIFY streamingChanged)
    Q_PROPERTY(QString streamingMessageId READ streamingMessageIdText NOTIFY streamingChanged)
    Q_PROPERTY(QAbstractItemModel* messages READ messagesModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* conversation READ conversationModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* console READ consoleModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* stage READ stageModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* plan READ planModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* approvals READ approvalsModel CONSTANT)

public:
    struct SignInOutcome
    {
        bool ok = false;
        QString error;
        // Nothing else tells the user of this failure (the browser page said the sign-in was
        // done): the sign-in pane shows it until the next attempt, besides the transcript.
        bool showInPane = false;
    };
    // One sign-in as the model sees it while it runs. The flow calls `browserFailed` when the
    // desktop could not show the sign-in page (the flow keeps waiting for the address opened by
    // hand), and sets `cancel`, which ends its wait.
    struct SignInAttempt
    {
        std::function<void(const QString& reason, const QString& address)> browserFailed;
        std::function<void()> cancel;
    };
    // The whole browser sign-in; it stores the tokens itself and tells success or the error's text.
    using SignInFlow = std::function<QCoro::Task<SignInOutcome>(std::shared_ptr<SignInAttempt>)>;

    static constexpr auto kQueuedDispatchDelay = std::chrono::milliseconds(300);
    static constexpr auto kReturnToIdleDelay = std::chrono::milliseconds(2500);
    static constexpr int kConsoleOutputLimit = 1200;
    static constexpr int kStepOutputLimit = 4000;
    static constexpr int kMaxSearchResults = 8;
    // A permission prompt whose input holds more text than this (UTF-16 units) is read by the
    // approval gate on a worker thread; smaller ones are read at once with a small budget, and
    // read again on a worker when they make more than it allows, so the window never waits on the
    // gate for long.
    static constexpr qsizetype kGateInlineChars = 2 * 1024;

    explicit ChatViewModel(EngineSession* engine, QObject* parent = nullptr);
    ~ChatViewModel() override;

    void setClock(ChatClock* clock);
    void setScreenBorder(ScreenBorder* border) { m_border = border; }
    void setCockpitPresenter(CockpitPresenter* presenter) { m_presenter = presenter; }
    void setSignInFlow(SignInFlow flow) { m_signInFlow = std::move(flow); }

    // Published state.
    QString input() const { return m_input; }
    void setInput(const QString& text);
    bool isAuthenticated() const { return m_isAuthenticated; }
    AgentActivity activity() const { return m_activity; }
    std::optional<RunSummary> lastRunSummary() const { return m_lastRunSummary; }
    std::optional<PendingApproval> pending() const;
    bool signingIn() const { return m_signingIn; }
    // Why the last sign-in could not show its page, and its address to open by hand (empty once
    // that address no longer leads anywhere); or why it failed after the browser's part was done.
    QString signInError() const { return m_signInError; }
    QString signInAddress() const { return m_signInAddress; }
    // Why the app's data folder was refused, with its fix; empty when it is in use.
    QString dataFolderProblem() const { return m_dataFolderProblem; }
    void setDataFolderProblem(const QString& text);
    const QList<Message>& messages() const { return m_messages->items(); }
    const QList<ConsoleLine>& console() const { return m_console->items(); }
    std::optional<Artifact> currentArtifact() const { return m_currentArtifact; }
    const QList<StageStep>& stage() const { return m_stage->items(); }
    const QList<PlanItem>& plan() const { return m_plan->items(); }
    QStringList pendingQueue() const { return m_pendingQueue; }
    // Held permission prompts, oldest first; the first is `pending`.
    const QList<PendingApproval>& heldApprovals() const { return m_approvals->items(); }

    // Derived.
    QList<Message> conversation() const;
    bool hasStreamingBubble() const;
    std::optional<QUuid> streamingMessageId() const;

    QAbstractItemModel* messagesModel() const { return m_messages; }
    QAbstractItemModel* conversationModel() const { return m_conversation; }
    QAbstractItemModel* consoleModel() const { return m_console; }
    QAbstractItemModel* stageModel() const { return m_stage; }
    QAbstractItemModel* planModel() const { return m_plan; }
    QAbstractItemModel* approvalsModel() const { return m_approvals; }
    // The whole text of one message, by its id (empty when there is none): what "Copiar" copies.
    // The list's rows carry only what a view lays out of it.
    Q_INVOKABLE QString messageText(const QString& messageId) const;

    // User actions.
    Q_INVOKABLE void send();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    // The stored access token changed outside this model (a key stored by another process): the
    // user counts as signed in when one is stored now. Returns whether the user is signed in after
    // it; if not, `why` tells why (a Portuguese clause about this app).
    bool reloadAccount(QString* why = nullptr);
    Q_INVOKABLE void respondApproval(bool approve);
    // The engine was stopped from outside (the panic hot key): the turn, its steps, its queue and
    // its held approvals end here too, each said once in the chat, and nothing starts the engine
    // again by itself.
    void abandonTurn();

    // One engine event, mapped at once. The engine's handler defers each event to here.
    void handleEvent(const QJsonObject& event);
    // The engine ended; a turn under way ends with it.
    void handleEngineEnded(bool stoppedForGood);

    // How a tool call is shown.
    static QString describeTool(const QString& shortName, const std::optional<QJsonObject>& input);
    // What a held approval shows of the call it asks for (see ChatPendingApproval::detail).
    static QString approvalDetail(const QString& shortName, const std::optional<QJsonObject>& input);
    static QString cmdLine(const QString& name, const std::optional<QJsonObject>& input);
    static StageStep::Kind stepKind(const QString& name, const std::optional<QJsonObject>& input);
    static QString stepTitle(StageStep::Kind kind, const QString& name,
                             const std::optional<QJsonObject>& input);
    static std::optional<QString> stepCommand(StageStep::Kind kind, const std::optional<QJsonObject>& input);
    static std::optional<QString> stepApp(const QString& name, const std::optional<QJsonObject>& input);
    static std::optional<QList<SearchResult>> parseSearchResults(const QString& output);
    static std::optional<QString> firstURL(const QString& text);
    static bool isSensitive(const QString& shortName, const std::optional<QJsonObject>& input);
    static QString shortToolName(const QString& name);

Q_SIGNALS:
    void inputChanged();
    void isAuthenticatedChanged();
    void activityChanged();
    void lastRunSummaryChanged();
    void pendingChanged();
    void signingInChanged();
    void signInHelpChanged();
    void dataFolderProblemChanged();
    void pendingQueueChanged();
    void currentArtifactChanged();
    void streamingChanged();

private:
    QVariant lastRunSummaryValue() const;
    QVariant pendingValue() const;
    QString streamingMessageIdText() const;

    void setActivity(const AgentActivity& activity);
    void setPhase(AgentActivity::Phase phase);
    void setAuthenticated(bool value);
    void setSigningIn(bool value);
    void setLastRunSummary(std::optional<RunSummary> summary);
    void setPendingQueue(QStringList queue);
    void appendMessage(Message message);

    void dispatch(const QString& prompt);
    void renderAssistantBlock(const QJsonObject& block);
    void appendAssistantText(const QString& text);
    void appendWholeAssistantText(const QString& text);
    void finishTurn();
    void handleToolUse(const QJsonObject& block);
    void updatePlan(const std::optional<QJsonObject>& input);
    void pushConsoleOutput(const QString& text, bool isError);
    void finishCurrentStep(const QString& output, bool isError);
    void attachArtifact(QUuid stepId, quint64 sequence, std::optional<Artifact> artifact);
    void handleControlRequest(const QJsonObject& event);
    // A permission prompt waiting for the gate's reading.
    struct GateCall
    {
        QString requestId;
        QString toolUseId;
        QString toolName;
        std::optional<QJsonObject> input;
    };
    void passGate();
    // What the gate makes of a call: absent when it is allowed at once, else the approval to hold.
    // Runs on any thread.
    // `limited`, when given, says whether the reading reached one of its limits.
    static std::optional<PendingApproval> judgeCall(const GateCall& call, const QString& shortName,
                                                    bool allowAll, const ApprovalGate::Places& places,
                                                    bool* limited = nullptr);
    void gateJudged(quint64 generation, const std::optional<PendingApproval>& held);
    void answerGate(const GateCall& call, const std::optional<PendingApproval>& held);
    void holdApproval(PendingApproval approval);
    void dropHeldApprovals(bool answerDeny);
    void closeRunningCommands();
    struct TurnEnd
    {
        bool wasRunning = false;
        int droppedPrompts = 0;
    };
    // Ends whatever is under way: the turn, its running commands and steps (failed,
    // "interrompido"), its held approvals and the queue. The phase becomes idle.
    TurnEnd endTurn(bool answerDeny);
    // One line for a turn that was running, one for the prompts that will never be sent.
    void reportTurnEnd(const TurnEnd& end, const QString& stoppedLine);
    void reportDroppedPrompts(int count);
    QCoro::Task<> runSignIn();
    void setSignInHelp(const QString& error, const QString& address);

    EngineSession* m_engine;
    std::unique_ptr<ChatClock> m_ownClock;
    ChatClock* m_clock;
    ScreenBorder* m_border = nullptr;
    CockpitPresenter* m_presenter = nullptr;
    SignInFlow m_signInFlow;

    QString m_input;
    bool m_isAuthenticated = false;
    AgentActivity m_activity;
    std::optional<RunSummary> m_lastRunSummary;
    bool m_signingIn = false;
    std::shared_ptr<SignInAttempt> m_attempt; // the sign-in whose outcome counts
    QString m_signInError;
    QString m_signInAddress;
    QString m_dataFolderProblem;
    std::optional<Artifact> m_currentArtifact;
    QStringList m_pendingQueue;
    ValueListModel<Message>* m_messages;
    QSortFilterProxyModel* m_conversation;
    ValueListModel<ConsoleLine>* m_console;
    ValueListModel<StageStep>* m_stage;
    ValueListModel<PlanItem>* m_plan;
    ValueListModel<PendingApproval>* m_approvals;

    // Turn state.
    std::optional<qsizetype> m_streamingAssistantIndex;
    // Where, in the bubble that shows it, the streamed text that the engine's whole assistant
    // message has yet to repeat begins (-1: none), and that bubble: the repetition is not shown twice.
    qsizetype m_streamedFrom = -1;
    std::optional<qsizetype> m_streamedIndex;
    qint64 m_stepIndex = 0;
    std::optional<QDateTime> m_turnStart;
    bool m_turnHadError = false;
    bool m_stopReported = false;
    std::optional<QString> m_lastToolName;
    std::optional<QJsonObject> m_lastToolInput;
    // A prompt taken from the queue waits 0.3 s before it is dispatched; the model counts as
    // busy meanwhile so that later prompts stay behind it. Stop and sign-out cancel it.
    bool m_queuedDispatchPending = false;
    quint64 m_dispatchGeneration = 0;
    quint64 m_artifactSequence = 0;
    // Permission prompts not yet answered or held, oldest first; while `m_gateBusy` the first is
    // being read on a worker. Dropping them moves the generation on, so a late reading is ignored.
    QList<GateCall> m_gateQueue;
    bool m_gateBusy = false;
    quint64 m_gateGeneration = 0;
    quint64 m_appliedArtifactSequence = 0;
};
