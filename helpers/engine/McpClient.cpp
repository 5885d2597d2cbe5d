/*
 * Talks to one MCP server over its standard input and output, as JSON-RPC messages of one line
 * each. start() launches the process, does the handshake and collects the tool list, after which
 * callTool() may be used. Both go through request(), which writes a message and sleeps until an
 * answer with its id is stored. Output flows from onReadyRead() through handleMessage() into
 * m_responses, and the responded signal wakes the sleepers. The same signal announces the end of
 * the process, so waiting requests fail without sitting out their timeout.
 */
#include "McpClient.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <csignal>

namespace {
constexpr const char* kProtocolVersion = "2025-11-25";
}

// An empty list is returned both on failure and for a file that names no servers; only a failure
// sets the error text.
QList<McpClient::ServerSpec> McpClient::readConfig(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read MCP config %1: %2").arg(path, file.errorString());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonValue servers = document.object().value(QStringLiteral("mcpServers"));
    // Broken JSON yields an empty document, so it ends up here together with a missing or mistyped
    // "mcpServers".
    if (parseError.error != QJsonParseError::NoError || !servers.isObject()) {
        *error = QStringLiteral("MCP config %1 has no \"mcpServers\" object").arg(path);
        return {};
    }
    QList<ServerSpec> specs;
    const QJsonObject all = servers.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // An entry that is not an object becomes an empty one. Its spec then has no command, so
        // start() refuses that server alone and the others stay usable.
        const QJsonObject entry = it.value().toObject();
        ServerSpec spec;
        spec.name = it.key();
        spec.type = entry.value(QStringLiteral("type")).toString(QStringLiteral("stdio"));
        spec.command = entry.value(QStringLiteral("command")).toString();
        for (const QJsonValue& arg : entry.value(QStringLiteral("args")).toArray())
            spec.args.append(arg.toString());
        const QJsonObject env = entry.value(QStringLiteral("env")).toObject();
        for (auto e = env.begin(); e != env.end(); ++e) {
            // Values that are not strings are left out, whereas an argument that is not a string
            // becomes an empty one and keeps its position.
            if (e.value().isString())
                spec.env.insert(e.key(), e.value().toString());
        }
        specs.append(spec);
    }
    return specs;
}

McpClient::McpClient(ServerSpec spec, const QProcessEnvironment& environment, int callTimeoutMs,
                     QObject* parent)
    : QObject(parent), m_spec(std::move(spec)), m_callTimeoutMs(callTimeoutMs)
{
    // The server's own variables go in last, so they override those of the same name in the given
    // environment.
    QProcessEnvironment env = environment;
    for (auto it = m_spec.env.cbegin(); it != m_spec.env.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    // Standard error passes through to the engine's own, which keeps standard output free for
    // protocol lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::prepare(&m_process);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &McpClient::onReadyRead);
    // m_exited is set before the signal because woken requests test it at once. Nothing here
    // clears it again, so a client whose server has ended cannot be started anew.
    connect(&m_process, &QProcess::finished, this, [this] {
        m_exited = true;
        m_ready = false;
        Q_EMIT responded();
    });
    // QProcess does not emit finished for a program that never started, so that case needs its own
    // handler. Other errors are left to finished or to the request timeout.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_exited = true;
            Q_EMIT responded();
        }
    });
}

McpClient::~McpClient()
{
    // Runs while m_process and the handlers' state still exist, as ending the process can emit
    // finished.
    stop();
}

// The timeout applies to each step, not to the whole: with 10000 ms and two pages of tools, the
// launch, the handshake and both lists may take 40 s together. A failure after the launch leaves
// the process running until stop() or the destructor.
QCoro::Task<bool> McpClient::start(int timeoutMs)
{
    if (m_spec.type != QLatin1String("stdio")) {
        m_error = QStringLiteral("transporte MCP não suportado: %1").arg(m_spec.type);
        co_return false;
    }
    if (m_spec.command.isEmpty()) {
        m_error = QStringLiteral("servidor MCP sem \"command\"");
        co_return false;
    }
    m_process.start(m_spec.command, m_spec.args);
    if (!co_await ChildProcess::started(&m_process, timeoutMs)) {
        m_error =
            QStringLiteral("não foi possível iniciar %1: %2").arg(m_spec.command, m_process.errorString());
        m_exited = true;
        co_return false;
    }

    QJsonObject clientInfo;
    clientInfo.insert(QStringLiteral("name"), QStringLiteral("vandrelis"));
    clientInfo.insert(QStringLiteral("version"), QStringLiteral("1.0"));
    QJsonObject initParams;
    initParams.insert(QStringLiteral("protocolVersion"), QString::fromLatin1(kProtocolVersion));
    initParams.insert(QStringLiteral("capabilities"), QJsonObject());
    initParams.insert(QStringLiteral("clientInfo"), clientInfo);
    const Response init = co_await request(QStringLiteral("initialize"), initParams, timeoutMs);
    if (!init.error.isEmpty()) {
        m_error = init.error;
        co_return false;
    }
    // A notification carries no id and gets no answer, so it is sent directly instead of through
    // request(). The protocol wants it after the initialize answer and before normal requests.
    QJsonObject initialized;
    initialized.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    initialized.insert(QStringLiteral("method"), QStringLiteral("notifications/initialized"));
    send(initialized);

    QString cursor;
    do {
        QJsonObject params;
        if (!cursor.isEmpty())
            params.insert(QStringLiteral("cursor"), cursor);
        const Response listed = co_await request(QStringLiteral("tools/list"), params, timeoutMs);
        if (!listed.error.isEmpty()) {
            m_error = listed.error;
            co_return false;
        }
        const QJsonObject result = listed.result.toObject();
        for (const QJsonValue& tool : result.value(QStringLiteral("tools")).toArray()) {
            if (!tool.toObject().value(QStringLiteral("name")).toString().isEmpty())
                m_tools.append(tool);
        }
        const QString next = result.value(QStringLiteral("nextCursor")).toString();
        // A missing "nextCursor" reads as empty and ends the loop. A server that returns the
        // cursor it was just given also ends it, since asking again would fetch the same page.
        cursor = next == cursor ? QString() : next;
    } while (!cursor.isEmpty());
    // Set only after the last page, so callTool() refuses calls while the list is incomplete.
    m_ready = true;
    co_return true;
}

QCoro::Task<ToolOutcome> McpClient::callTool(QString tool, QJsonObject arguments)
{
    if (!m_ready)
        co_return ToolOutcome::error(
            QStringLiteral("O servidor MCP %1 não está disponível.").arg(m_spec.name));
    QJsonObject params;
    params.insert(QStringLiteral("name"), tool);
    params.insert(QStringLiteral("arguments"), arguments);
    // Two kinds of failure are kept apart: a JSON-RPC error, a timeout or an ended server gives an
    // error text, while a tool that reports its own failure keeps its content and sets isError.
    const Response response = co_await request(QStringLiteral("tools/call"), params, m_callTimeoutMs);
    if (!response.error.isEmpty())
        co_return ToolOutcome::error(
            QStringLiteral("Erro do servidor MCP %1: %2").arg(m_spec.name, response.error));
    const QJsonObject result = response.result.toObject();
    co_return ToolOutcome{toToolResultContent(result.value(QStringLiteral("content")).toArray()),
                          result.value(QStringLiteral("isError")).toBool()};
}

// Blocks the calling thread for up to two seconds: one after SIGTERM and, if the server is still
// there, one after SIGKILL. The group is signalled while the process runs, because afterwards its
// pid reads 0 and signalGroup() does nothing.
void McpClient::stop()
{
    m_ready = false;
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    // The whole group: a server's own children end with it.
    ChildProcess::signalGroup(&m_process, SIGTERM);
    m_process.terminate();
    if (!m_process.waitForFinished(1000)) {
        ChildProcess::signalGroup(&m_process, SIGKILL);
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

// Each input item gives exactly one output item in the same order. Whatever has no counterpart,
// such as a resource without text, becomes a short note, so the model can see that something was
// left out.
QJsonArray McpClient::toToolResultContent(const QJsonArray& content)
{
    QJsonArray items;
    for (const QJsonValue& value : content) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("text")) {
            items.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                            {QStringLiteral("text"), item.value(QStringLiteral("text")).toString()}});
        } else if (type == QLatin1String("image")) {
            // The base64 data is passed on without decoding; only the nesting under "source"
            // differs from the MCP form.
            items.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("source"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                             {QStringLiteral("media_type"),
                              item.value(QStringLiteral("mimeType")).toString(QStringLiteral("image/png"))},
                             {QStringLiteral("data"), item.value(QStringLiteral("data")).toString()}}}});
        } else if (type == QLatin1String("resource") && item.value(QStringLiteral("resource"))
                                                            .toObject()
                                                            .value(QStringLiteral("text"))
                                                            .isString()) {
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                     {QStringLiteral("text"), item.value(QStringLiteral("resource"))
                                                                  .toObject()
                                                                  .value(QStringLiteral("text"))
                                                                  .toString()}});
        } else {
            items.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                            {QStringLiteral("text"), QStringLiteral("[conteúdo %1 omitido]").arg(type)}});
        }
    }
    return items;
}

// The parameters are taken by value because the coroutine outlives the caller's temporaries once
// it suspends.
QCoro::Task<McpClient::Response> McpClient::request(QString method, QJsonObject params, int timeoutMs)
{
    if (m_exited) {
        Response failed;
        failed.error = QStringLiteral("o servidor encerrou");
        co_return failed;
    }
    const qint64 id = m_nextId++;
    QJsonObject message;
    message.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("method"), method);
    message.insert(QStringLiteral("params"), params);
    send(message);
    m_waiting.insert(id);
    const QDeadlineTimer deadline(timeoutMs);
    // Every responded signal wakes all waiting requests, so each looks for its own id and sleeps
    // again for the time left. The stored answer is tested before m_exited, so one that came just
    // before the server ended still counts.
    while (!m_responses.contains(id)) {
        const qint64 left = deadline.remainingTime();
        if (m_exited || left <= 0) {
            // Forgetting the id makes handleMessage() drop an answer that comes too late, which
            // would otherwise stay in m_responses. A timeout of 1500 ms is reported as 1.5 s.
            m_waiting.remove(id);
            Response failed;
            failed.error = m_exited ? QStringLiteral("o servidor encerrou")
                                    : QStringLiteral("sem resposta em %1 s").arg(timeoutMs / 1000.0);
            co_return failed;
        }
        co_await qCoro(this, &McpClient::responded, std::chrono::milliseconds(left));
    }
    m_waiting.remove(id);
    co_return m_responses.take(id);
}

void McpClient::send(const QJsonObject& message)
{
    // The message is dropped without a report; a request then ends through m_exited or its
    // timeout.
    if (m_process.state() != QProcess::Running)
        return;
    // Compact JSON escapes line feeds inside strings, so the one added here is the only one and
    // marks the end of the message.
    m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void McpClient::onReadyRead()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    // A read may end in the middle of a line or hold several. The unfinished rest stays in
    // m_buffer until its line feed comes, and cutting at that byte cannot split a UTF-8 character.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline).trimmed();
        m_buffer.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            handleMessage(document.object());
        else
            qWarning("vandrelis: MCP server %s wrote a line that is not a JSON object",
                     qPrintable(m_spec.name));
    }
}

void McpClient::handleMessage(const QJsonObject& message)
{
    const QJsonValue id = message.value(QStringLiteral("id"));
    // Tested before the id is looked up, because the server numbers its own requests: its request
    // 1 must not pass for the answer to ours.
    if (message.contains(QStringLiteral("method"))) {
        if (id.isUndefined() || id.isNull())
            return; // a notification: nothing of ours depends on them
        const bool ping = message.value(QStringLiteral("method")).toString() == QLatin1String("ping");
        // The id goes back unchanged, as it may be a string. Methods other than ping get an error,
        // so that the server does not wait for an answer.
        QJsonObject answer{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}};
        if (ping)
            answer.insert(QStringLiteral("result"), QJsonObject{});
        else
            answer.insert(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("code"), -32601},
                                      {QStringLiteral("message"), QStringLiteral("Method not found")}});
        send(answer);
        return;
    }
    // Only ids that request() still waits for are accepted, and those are numbers; answers to
    // unknown or timed-out requests end here.
    if (!id.isDouble() || !m_waiting.contains(static_cast<qint64>(id.toDouble())))
        return;
    Response response;
    if (message.value(QStringLiteral("error")).isObject()) {
        const QJsonObject error = message.value(QStringLiteral("error")).toObject();
        response.error = error.value(QStringLiteral("message")).toString(QStringLiteral("erro sem mensagem"));
    } else {
        response.result = message.value(QStringLiteral("result"));
    }
    m_responses.insert(static_cast<qint64>(id.toDouble()), response);
    Q_EMIT responded();
}
