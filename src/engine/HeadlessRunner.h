#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HeadlessSession;

// Runs one prompt to its end without a window, each run with an engine of its own started with
// "headless.mcp.json". A run approves every permission request of its engine (but the ones its call
// check refuses), collects the assistant's text and ends on the engine's "result", its exit, the time limit
// (300 s) or a cancellation; it always ends with a text.
class HeadlessRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{300'000};

    // Calls `expire` once `limit` has passed, unless `context` is gone by then. Tests replace it
    // to end runs at the moment they choose.
    using TimeLimitScheduler =
        std::function<void(std::chrono::milliseconds limit, QObject* context, std::function<void()> expire)>;

    // Whether a run refuses a call rather than approve it, and why: the reason goes to the engine
    // with the refusal, and the run's result starts by saying so. The tool name is the engine's.
    // It runs on a worker thread, one call at a time.
    using CallCheck = std::function<std::optional<QString>(const QString& toolName,
                                                           const std::optional<QJsonObject>& input)>;

    HeadlessRunner(const QString& socketPath, const QString& pairingToken, const QString& apiUrl,
                   QObject* parent = nullptr);
    // Ends every run still in progress.
    ~HeadlessRunner() override;

    void setEnginePath(const QString& path) { m_enginePath = path; }
    void setBridgePath(const QString& path) { m_bridgePath = path; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // Pass nothing to go back to the wall clock.
    void setTimeLimitScheduler(TimeLimitScheduler scheduler);
    // Runs started afterwards use it; without one every call is approved.
    void setCallCheck(CallCheck check) { m_callCheck = std::move(check); }

    // The prompt is sent unchanged. Never fails: every failure becomes the result text.
    QCoro::Task<QString> run(QString prompt);

    // Ends every run in progress with "Tarefa agendada abortada (pânico)." and kills its engine.
    void cancelAll();
    // For the app's shut-down: ends every run in progress, as cancelAll() does.
    void shutdown() { cancelAll(); }

    int runningCount() const { return int(m_sessions.size()); }

private:
    QString writeMcpConfig(QString* error);

    QString m_socketPath;
    QString m_pairingToken;
    QString m_apiUrl;
    QString m_enginePath;
    QString m_bridgePath;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    TimeLimitScheduler m_timeLimitScheduler;
    CallCheck m_callCheck;
    std::vector<std::shared_ptr<HeadlessSession>> m_sessions;
    quint64 m_cancelGeneration = 0; // bumped by cancelAll(), also for runs still reading the token
};
