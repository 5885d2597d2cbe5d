#pragma once

#include "EngineConfig.h"
#include "ModelClient.h"
#include "PermissionGate.h"
#include "ToolRunner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class McpClient;

// The agent: keeps the conversation, reads user lines and permission answers, and runs one turn at
// a time (model request, tool uses one by one, until the model answers without a tool call),
// writing the events of each turn through `emit`.
class AgentLoop : public QObject
{
    Q_OBJECT
public:
    using Emit = std::function<void(const QJsonObject&)>;
    AgentLoop(const EngineConfig& config, Emit emit, QObject* parent = nullptr);
    ~AgentLoop() override;

    // Starts the MCP servers, writes the "system" event, then serves turns until the process ends.
    QCoro::Task<> run();

    // One line of standard input (without its line feed).
    void handleLine(const QByteArray& line);

    // Ends every process that a tool or MCP server started.
    void shutdown();

    const ToolRunner& tools() const { return m_tools; }
    QString systemPrompt() const;

    // Screenshots kept in the history sent to the model; older ones become a short text.
    static constexpr int kKeptImages = 3;

Q_SIGNALS:
    void inputQueued();

private:
    QCoro::Task<> startMcpServers();
    QCoro::Task<> runTurn(QJsonValue content);
    // One model request with the history as it stands, the answer's text streamed as it comes;
    // when the server finds the history too long, the oldest exchanges go and it is asked once more.
    QCoro::Task<ModelClient::Reply> askModel();
    QJsonArray requestMessages() const;
    void remember(const QJsonObject& message, bool prompt = false);
    void forgetOldImages();
    bool dropOldestExchanges();
    void streamText(const QString& piece);
    void flushStream();
    void emitAssistant(const QJsonArray& blocks);
    void emitToolResult(const QString& toolUseId, const ToolOutcome& outcome);
    void emitResult(const QString& subtype, bool isError, const QString& text, int steps, qint64 durationMs);
    QString freshToolUseId(const QString& proposed);

    EngineConfig m_config;
    Emit m_emit;
    QString m_sessionId;
    ModelClient m_model;
    PermissionGate m_gate;
    ToolRunner m_tools;
    std::vector<std::unique_ptr<McpClient>> m_mcp;
    struct Entry
    {
        QJsonObject message; // a chat-completions message
        bool prompt = false; // a prompt of the user, not images that follow tool answers
    };
    QList<Entry> m_history; // after the system message
    // Text not yet sent as a stream event; sent at most every kStreamIntervalMs.
    QString m_streamPending;
    QElapsedTimer m_streamSent;
    QTimer m_streamTimer;
    QList<QJsonValue> m_queue;
    QSet<QString> m_usedToolIds;
};
