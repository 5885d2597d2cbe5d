#pragma once

#include "ToolOutcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// One MCP server started as a child process, spoken to in newline-delimited JSON-RPC 2.0 over its
// standard streams.
class McpClient : public QObject
{
    Q_OBJECT
public:
    struct ServerSpec
    {
        QString name;
        QString type; // only "stdio" is served
        QString command;
        QStringList args;
        QMap<QString, QString> env;
    };

    // The servers that an MCP configuration file names ({"mcpServers": {name: {...}}}).
    static QList<ServerSpec> readConfig(const QString& path, QString* error);

    // `environment` is the base environment of the child; the server's own variables go on top.
    McpClient(ServerSpec spec, const QProcessEnvironment& environment, int callTimeoutMs,
              QObject* parent = nullptr);
    ~McpClient() override;

    // Starts the server, runs the initialize handshake and lists its tools.
    QCoro::Task<bool> start(int timeoutMs);
    QCoro::Task<ToolOutcome> callTool(QString tool, QJsonObject arguments);
    // Ends the server: closes its input, then SIGTERM, then SIGKILL.
    void stop();

    QString name() const { return m_spec.name; }
    bool isReady() const { return m_ready; }
    QString errorText() const { return m_error; }
    QJsonArray tools() const { return m_tools; } // MCP tool descriptors: name, description, inputSchema

    // An MCP "content" array as "tool_result" content items.
    static QJsonArray toToolResultContent(const QJsonArray& content);

Q_SIGNALS:
    void responded();

private:
    struct Response
    {
        QJsonValue result;
        QString error;
    };
    QCoro::Task<Response> request(QString method, QJsonObject params, int timeoutMs);
    void send(const QJsonObject& message);
    void onReadyRead();
    void handleMessage(const QJsonObject& message);

    ServerSpec m_spec;
    QProcess m_process;
    QByteArray m_buffer;
    int m_callTimeoutMs;
    qint64 m_nextId = 1;
    QHash<qint64, Response> m_responses;
    QSet<qint64> m_waiting;
    bool m_exited = false;
    bool m_ready = false;
    QString m_error;
    QJsonArray m_tools;
};
