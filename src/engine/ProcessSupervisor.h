#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class CliRunner;

// Why startEngine() failed. `NotAuthenticated` (no access token stored) is the case callers tell
// apart: it asks for a sign-in rather than reporting a failure.
struct ProcessSupervisorError
{
    enum class Kind { NotAuthenticated, ConfigWrite, Launch };

    Kind kind = Kind::NotAuthenticated;
    QString message;

    bool isNotAuthenticated() const { return kind == Kind::NotAuthenticated; }
};

// The interactive agent engine: started on demand once an access token is stored, with the MCP
// configuration "vusk.mcp.json" that lets it start the bridge; restarted after a failing exit
// after 1, 2 and 3 s (at most three times until a clean exit); stopped without restart on a panic
// or at shut-down. Every event the engine writes is emitted as eventReceived(), in output order,
// on the main thread.
class ProcessSupervisor : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRestartAttempts = 3;

    // Runs `task` after `delay` on the main thread. Tests replace it to see and shorten the delays.
    using RestartScheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

    ProcessSupervisor(const QString& socketPath, const QString& pairingToken, QObject* parent = nullptr);
    ~ProcessSupervisor() override;

    QString socketPath() const { return m_socketPath; }
    QString apiUrl() const { return m_apiUrl; }

    // Defaults: the helpers beside the app (libexec/vandrelis-vusk/vandrelis and qx-vusk-mcp).
    void setEnginePath(const QString& path);
    void setBridgePath(const QString& path) { m_bridgePath = path; }
    void setRestartScheduler(RestartScheduler scheduler) { m_scheduleRestart = std::move(scheduler); }
    // Called by panicStop() with its reason, before the engine is killed.
    void setOnPanic(std::function<void(const QString& reason)> onPanic) { m_onPanic = std::move(onPanic); }

    // Starts the engine unless it runs (then returns true at once). Clears a previous stop.
    bool startEngine(ProcessSupervisorError* error = nullptr);
    bool isRunning() const;

    // Written only while the engine runs; otherwise dropped. Callers start the engine first.
    void sendUserMessage(const QString& text);
    void sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve);

    // Stops the engine for good until the next start; the reasons in use are
    // "user_pressed_panic_hotkey", "user_pressed_stop" and "user_signed_out".
    void panicStop(const QString& reason);
    // Like panicStop() without the panic callback.
    void shutdown();

Q_SIGNALS:
    void eventReceived(const QJsonObject& event);
    // The current engine ended (before any restart is scheduled).
    void exited(int status);

private:
    void wireRunner();
    void handleEngineExit(int status);
    QString writeMcpConfig(QString* error);

    QString m_socketPath;
    QString m_pairingToken;
    CliRunner* m_runner = nullptr;
    QString m_apiUrl;
    QString m_bridgePath;
    int m_restartAttempts = 0;
    bool m_shuttingDown = false;
    quint64 m_stops = 0;
    std::function<void(const QString&)> m_onPanic;
    RestartScheduler m_scheduleRestart;
};
