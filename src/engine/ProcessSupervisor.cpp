#include "ProcessSupervisor.h"

#include "CliRunner.h"
#include "KeychainStore.h"
#include "McpConfig.h"
#include "ServiceEndpoints.h"
#include "VuskLog.h"

#include <QDir>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

constexpr int kStderrExcerpt = 600;

// The last `count` user-perceived characters of `text`.
QString rightGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype pos = text.size();
    for (int seen = 0; seen < count; ++seen) {
        pos = finder.toPreviousBoundary();
        if (pos <= 0)
            return text;
    }
    return text.mid(pos);
}

// The restart messages go to the console only, as literal text.
void console(const QString& text)
{
    qInfo("%s", qUtf8Printable(text));
}

} // namespace

ProcessSupervisor::ProcessSupervisor(const QString& socketPath, const QString& pairingToken, QObject* parent)
    : QObject(parent), m_socketPath(socketPath), m_pairingToken(pairingToken), m_runner(new CliRunner(this)),
      m_apiUrl(ServiceEndpoints::apiBaseUrl().toString(QUrl::StripTrailingSlash)),
      m_bridgePath(McpConfig::defaultBridgePath())
{
    m_runner->setPairingToken(m_pairingToken);
    m_scheduleRestart = [this](std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, this, std::move(task));
    };
    wireRunner();
}

ProcessSupervisor::~ProcessSupervisor() = default;

void ProcessSupervisor::setEnginePath(const QString& path)
{
    m_runner->setEnginePath(path);
}

bool ProcessSupervisor::isRunning() const
{
    return m_runner->isRunning();
}

void ProcessSupervisor::wireRunner()
{
    connect(m_runner, &CliRunner::eventReceived, this, &ProcessSupervisor::eventReceived);
    connect(m_runner, &CliRunner::launchFailed, this, [](const QString& error) {
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("engine: ") + error);
    });
    connect(m_runner, &CliRunner::exited, this, [this](int status, const QString& stderrText) {
        QString line = QStringLiteral("saiu status=") + QString::number(status);
        if (!stderrText.isEmpty())
            line += QStringLiteral(" · stderr: ") + rightGraphemes(stderrText, kStderrExcerpt);
        VuskLog::log(QStringLiteral("engine"), line);
        Q_EMIT exited(status);
        handleEngineExit(status);
    });
}

bool ProcessSupervisor::startEngine(ProcessSupervisorError* error)
{
    if (m_runner->isRunning())
        return true;
    m_shuttingDown = false;

    // Reading the secret store waits on the event loop: a stop, or another start, can come in
    // meanwhile. A stop stands; another start's engine is the one engine.
    const quint64 stops = m_stops;
    const std::optional<QString> token = KeychainStore::shared().oauthToken();
    if (m_runner->isRunning())
        return true;
    if (stops != m_stops) {
        if (error)
            *error = {ProcessSupervisorError::Kind::Launch,
                      QStringLiteral("o agente foi parado antes de iniciar")};
        return false;
    }
    if (!token || token->isEmpty()) {
        if (error)
            *error = {ProcessSupervisorError::Kind::NotAuthenticated, QStringLiteral("notAuthenticated")};
        return false;
    }

    QString reason;
    const QString configPath = writeMcpConfig(&reason);
    if (configPath.isEmpty()) {
        if (error)
            *error = {ProcessSupervisorError::Kind::ConfigWrite, reason};
        return false;
    }

    if (!m_runner->spawn(*token, m_apiUrl, QDir::homePath(), configPath, &reason)) {
        if (error)
            *error = {ProcessSupervisorError::Kind::Launch, reason};
        return false;
    }
    VuskLog::log(QStringLiteral("engine"),
                 QStringLiteral("iniciado (socket ") + m_socketPath + QLatin1Char(')'));
    return true;
}

QString ProcessSupervisor::writeMcpConfig(QString* error)
{
    return McpConfig::write(QString::fromLatin1(McpConfig::kInteractiveFileName), m_bridgePath, m_socketPath,
                            error);
}

void ProcessSupervisor::handleEngineExit(int status)
{
    if (m_shuttingDown)
        return;
    if (status == 0) {
        m_restartAttempts = 0;
        return;
    }
    if (m_restartAttempts >= kMaxRestartAttempts) {
        console(QStringLiteral("[Vusk] engine atingiu o teto de restarts (%1); desistindo.")
                    .arg(kMaxRestartAttempts));
        return;
    }
    ++m_restartAttempts;
    const int seconds = m_restartAttempts;
    console(QStringLiteral("[Vusk] reiniciando o engine em %1s (tentativa %2).")
                .arg(QString::number(double(seconds), 'f', 1))
                .arg(m_restartAttempts));
    m_scheduleRestart(std::chrono::seconds(seconds), [self = QPointer<ProcessSupervisor>(this)] {
        if (self && !self->m_shuttingDown)
            self->startEngine();
    });
}

void ProcessSupervisor::sendUserMessage(const QString& text)
{
    m_runner->sendUserMessage(text);
}

void ProcessSupervisor::sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve)
{
    m_runner->sendControlResponse(requestId, toolUseId, approve);
}

void ProcessSupervisor::panicStop(const QString& reason)
{
    m_shuttingDown = true;
    ++m_stops;
    if (m_onPanic)
        m_onPanic(reason);
    m_runner->kill();
}

void ProcessSupervisor::shutdown()
{
    m_shuttingDown = true;
    ++m_stops;
    m_runner->kill();
}
