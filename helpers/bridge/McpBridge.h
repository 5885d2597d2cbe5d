#pragma once

#include "ControlClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The MCP server side of the bridge: reads newline-delimited JSON-RPC 2.0 from the agent engine,
// answers the protocol's own requests and turns each tools/call into one control-socket call.
class McpBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    struct Options
    {
        QString socketPath;
        QString token;
        int helloTimeoutMs = 10'000;
        int callTimeoutMs = 180'000;
        int longCallTimeoutMs = 900'000; // the computer-use loop runs many remote steps
        static Options fromEnvironment();
    };

    // Receives each outgoing message as one compact JSON text, without the line feed.
    using Writer = std::function<void(const QByteArray& message)>;

    McpBridge(Options options, Writer writer, QObject* parent = nullptr);
    ~McpBridge() override;

    // Raw bytes from standard input; complete lines are handled as they arrive.
    void feed(const QByteArray& bytes);
    // Standard input has ended: handles a last line without its line feed, then shuts down.
    void finishInput();
    // One line, without its line feed.
    void handleLine(QByteArray line);
    // Nothing more is written; calls in flight end without an answer.
    void shutdown();

    int callsInFlight() const { return int(m_inFlight.size()); }

    static const QStringList& protocolVersions(); // newest first

private:
    void handleRequest(const QString& method, const QJsonValue& id, const QJsonObject& params);
    void handleNotification(const QString& method, const QJsonObject& params);
    void initialize(const QJsonValue& id, const QJsonObject& params);
    void callTool(const QJsonValue& id, const QJsonObject& params);
    void onNotice(const QString& event, const QString& reason);
    QJsonObject toolResult(const ControlClient::Outcome& outcome, const QString& method) const;
    QString takeNotice(bool callBlocked, const QString& tool);

    void reply(const QJsonValue& id, const QJsonObject& result);
    void replyError(const QJsonValue& id, int code, const QString& message);
    void write(const QJsonObject& message);

    Options m_options;
    Writer m_writer;
    ControlClient* m_client;
    QByteArray m_buffer;
    bool m_discardingLine = false;
    bool m_closed = false;
    QString m_unreportedTakeover; // reason of a "user.tookControl" notice the agent has not been told of
    QSet<QString> m_inFlight;     // ids of tools/call requests still waiting for the app
    QSet<QString> m_cancelled;
};
