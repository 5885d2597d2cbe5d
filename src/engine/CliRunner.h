#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class DataBox;
class QProcess;
class QProcessEnvironment;

// One agent-engine child process at a time: starts it with its fixed arguments and environment,
// turns its standard output into JSON events, keeps the tail of its standard error, reports its
// exit and writes JSON lines to its standard input. It gives no meaning to the events.
//
// Each launch gets its own line buffer; the standard-error capture keeps the newest bytes of all
// of them. Only the process launched last is heard: events and the exit of a process that a
// later launch replaced are dropped. All output of a process is delivered before its exit is
// reported, in the order it was written: a long line is parsed on a worker, and the lines after
// it wait for it. Engines get SIGTERM when the app dies; a released runner ends its engines with
// SIGTERM and, after a short grace, SIGKILL.
class CliRunner : public QObject
{
    Q_OBJECT

public:
    // <app dir>/../libexec/vandrelis-vusk/vandrelis
    static QString defaultEnginePath();
    static const QString& systemPrompt();

    explicit CliRunner(QObject* parent = nullptr);
    explicit CliRunner(const QString& enginePath, QObject* parent = nullptr);
    ~CliRunner() override;

    QString enginePath() const { return m_enginePath; }
    void setEnginePath(const QString& path) { m_enginePath = path; }

    // Texts that must never reach the log; the access token of each spawn and the pairing token
    // are added by the runner itself. They are replaced in the standard-error text of exited()
    // and in the logged event summaries.
    void setSecrets(const QStringList& secrets) { m_secrets = secrets; }
    // Handed to every engine in its environment (QX_VUSK_PAIRING_TOKEN), for the engine to pass
    // on to the bridge alone.
    void setPairingToken(const QString& token) { m_pairingToken = token; }

    // How long an engine may take to end its own children after SIGTERM when this runner goes,
    // before it is killed outright.
    static constexpr std::chrono::milliseconds kDefaultStopGrace{2000};

    // A line of standard output this long or longer is parsed off the GUI thread.
    static constexpr qsizetype kLongLine = 256 * 1024;
    void setStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }

    // Starts a new engine, killing the current one first. An empty `mcpConfigPath` leaves out
    // "--mcp-config". False when the launch failed; launchFailed() was emitted then.
    bool spawn(const QString& accessToken, const QString& apiUrl, const QString& cwd,
               const QString& mcpConfigPath, QString* error = nullptr);
    // SIGTERM to the current process; does not wait. Its exit is still reported unless a new
    // launch comes first.
    void kill();
    bool isRunning() const { return m_running; }
    // Some process of this runner has not been seen to end yet (a killed one included).
    bool hasLiveProcesses() const { return !m_children.empty(); }

    // The three writers do nothing unless a process runs.
    void sendUserMessage(const QJsonValue& content);
    void sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve,
                             const std::optional<QString>& denyMessage = std::nullopt,
                             const QJsonObject& updatedInput = QJsonObject());
    void sendControlRequest(const QString& subtype, const QJsonObject& params = QJsonObject());

    // The one-line log message of an event.
    static QString summarize(const QJsonObject& event);

    static QStringList arguments(const QString& mcpConfigPath);
    static QProcessEnvironment environment(const QProcessEnvironment& inherited, const QString& accessToken,
                                           const QString& apiUrl, const QString& pairingToken = QString());

Q_SIGNALS:
    void eventReceived(const QJsonObject& event);
    // The exit code, or the number of the signal that ended the process, and the (redacted)
    // tail of everything this runner's engines wrote to standard error.
    void exited(int status, const QString& stderrText);
    void launchFailed(const QString& error);

private:
    struct Child;

    void writeLine(const QJsonObject& object);
    void readOutput(Child* child);
    void readError(Child* child);
    void onFinished(Child* child, int status);
    void deliver(Child* child);
    void parseLongLine(Child* child);
    void longLineParsed(Child* child, std::optional<QJsonObject> event);
    void reportExit(Child* child);
    void dispatchEvent(const QJsonObject& event);
    QString redact(QString text) const;

    QString m_enginePath;
    QStringList m_secrets;
    QString m_pairingToken;
    std::chrono::milliseconds m_stopGrace = kDefaultStopGrace;
    // Every access token an engine of this runner was given: the kept standard error spans them all.
    QStringList m_accessTokens;
    std::unique_ptr<DataBox> m_stderr;
    std::vector<Child*> m_children;
    Child* m_process = nullptr;
    quint64 m_generation = 0;
    bool m_running = false;
};
