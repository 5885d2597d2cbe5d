#pragma once

#include "EngineConfig.h"
#include "ToolOutcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class McpClient;
class QProcess;

// The agent's tools: Bash, Read, Write, Edit, TodoWrite, WebSearch, and the tools of the MCP
// servers, offered as "mcp__<server>__<tool>". One tool runs at a time.
class ToolRunner : public QObject
{
    Q_OBJECT
public:
    // Calls `expire` once a Bash command's time limit `limit` has passed, counted from its start,
    // unless `command` is gone by then. Tests replace it to end a command at the moment they choose.
    using TimeLimitScheduler =
        std::function<void(std::chrono::milliseconds limit, QProcess* command, std::function<void()> expire)>;

    explicit ToolRunner(const EngineConfig& config, QObject* parent = nullptr);
    ~ToolRunner() override;

    // Pass nothing to go back to the wall clock.
    void setTimeLimitScheduler(TimeLimitScheduler scheduler);

    // Offers the ready server's tools; the runner does not own the client.
    void addMcpServer(McpClient* client);

    bool has(const QString& name) const;
    QStringList names() const;
    // The tools as chat-completions function definitions.
    QJsonArray definitions() const;

    QCoro::Task<ToolOutcome> run(QString name, QJsonObject input);

    // Ends every process a tool started and is still running, also those that a command left
    // behind in its process group (background jobs).
    void terminateAll();

    QJsonArray todos() const { return m_todos; }

    static constexpr int kMaxOutputChars = 30000;

private:
    QCoro::Task<ToolOutcome> runBash(QJsonObject input);
    QCoro::Task<ToolOutcome> runWebSearch(QJsonObject input);
    ToolOutcome runRead(const QJsonObject& input) const;
    ToolOutcome runWrite(const QJsonObject& input) const;
    ToolOutcome runEdit(const QJsonObject& input) const;
    ToolOutcome runTodoWrite(const QJsonObject& input);
    QString resolvePath(const QString& path) const;

    EngineConfig m_config;
    QProcessEnvironment m_environment;
    QNetworkAccessManager m_network;
    QSet<QProcess*> m_running;
    QSet<qint64> m_lingering; // process groups of ended commands that still have members
    QHash<QString, QPair<McpClient*, QString>> m_mcpTools; // offered name -> (server, tool)
    QJsonArray m_mcpDefinitions;
    QJsonArray m_todos;
    TimeLimitScheduler m_timeLimitScheduler;
};
