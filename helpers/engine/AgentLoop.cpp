/*
 * Runs the agent's conversation as a coroutine that takes one queued user message at a time, asks
 * the model, runs the tools it calls and repeats until the model answers without a tool, fails or
 * reaches the step limit. handleLine() only feeds it: user lines go to the queue, permission
 * answers to the gate on which a turn may be waiting. The shared state is m_history, sent whole
 * with each model request, so old images are replaced and old exchanges dropped to keep it small.
 * Progress leaves through m_emit as events, with streamed text gathered into small batches.
 */
#include "AgentLoop.h"

#include "ChildProcess.h"
#include "McpClient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUuid>

#include <qcoro/qcorosignal.h>

namespace {

// An upper bound for starting one server; a shorter configured MCP timeout takes its place.
constexpr int kMcpStartTimeoutMs = 30000;
constexpr int kStreamIntervalMs = 50;
const QString kImageOmitted =
    QStringLiteral("[Captura de tela tirada aqui; removida do histórico para poupar contexto.]");
const QString kContextDropped =
    QStringLiteral("(O início desta conversa foi descartado: o histórico passou do limite de contexto do "
                   "modelo.)\n\n");

QString newId(const char* prefix)
{
    // The Id128 form is 32 hex digits without dashes; 24 are kept, so "msg_" gives an id of 28
    // characters.
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(24);
}

QJsonObject imageUrlPart(const QString& mediaType, const QString& data)
{
    // Chat completions take an inline image as a data URL, for example "data:image/png;base64,"
    // followed by the encoded bytes.
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"),
         QJsonObject{{QStringLiteral("url"), QStringLiteral("data:%1;base64,%2").arg(mediaType, data)}}}};
}

// A user message's content (a string, or "text" and "image" blocks) in chat-completions form.
QJsonValue toChatContent(const QJsonValue& content)
{
    // Anything that is neither an array nor a string becomes empty text.
    if (!content.isArray())
        return QJsonValue(content.toString());
    QJsonArray parts;
    for (const QJsonValue& value : content.toArray()) {
        const QJsonObject block = value.toObject();
        const QString type = block.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("text")) {
            parts.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                            {QStringLiteral("text"), block.value(QStringLiteral("text")).toString()}});
        } else if (type == QLatin1String("image")) {
            // Only images carried inline are passed on. An image without a data string, like a
            // block of another type, is left out of the message.
            const QJsonObject source = block.value(QStringLiteral("source")).toObject();
            if (source.value(QStringLiteral("data")).isString())
                parts.append(imageUrlPart(
                    source.value(QStringLiteral("media_type")).toString(QStringLiteral("image/png")),
                    source.value(QStringLiteral("data")).toString()));
        }
    }
    return parts;
}

} // namespace

// m_gate is given the member m_emit because the parameter has been moved from, so m_emit must be
// initialised before it. The session id is made once here and goes into each event this class
// builds.
AgentLoop::AgentLoop(const EngineConfig& config, Emit emit, QObject* parent)
    : QObject(parent), m_config(config), m_emit(std::move(emit)),
      m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_model(config), m_gate(m_emit),
      m_tools(config)
{
    // Sends text that streamText() held back when no further piece arrives to push it out.
    m_streamTimer.setSingleShot(true);
    connect(&m_streamTimer, &QTimer::timeout, this, &AgentLoop::flushStream);
}

AgentLoop::~AgentLoop()
{
    shutdown();
}

// Built anew for each model request, so the date and time stay current in a long session. Both
// places are filled in one pass, so a "%2" in the folder's name is not replaced.
QString AgentLoop::systemPrompt() const
{
    QString prompt =
        QStringLiteral(
            "Você é um agente que trabalha no computador do usuário (Linux) por meio de ferramentas. "
            "Pasta de trabalho: %1. Agora: %2.\n"
            "Use uma ferramenta por vez e leia o resultado antes do próximo passo. Cada uso de "
            "ferramenta passa pela aprovação do aplicativo; se for negado, não insista: explique e "
            "siga de outro modo.\n"
            "Para abrir um arquivo, uma pasta ou um endereço com o aplicativo padrão, rode no Bash "
            "`open <caminho ou URL>`; para abrir um aplicativo pelo nome, `open -a <Aplicativo>`.\n"
            "Quando terminar, responda com um texto curto dizendo o que foi feito.")
            .arg(m_config.workingDirectory,
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!m_config.appendedSystemPrompt.isEmpty())
        prompt += QStringLiteral("\n\n") + m_config.appendedSystemPrompt;
    return prompt;
}

QCoro::Task<> AgentLoop::run()
{
    // Comes before the init event, which lists the tools and must include those the servers add.
    // User lines arriving meanwhile wait in m_queue.
    co_await startMcpServers();

    QJsonArray servers;
    for (const auto& client : m_mcp) {
        QJsonObject server{{QStringLiteral("name"), client->name()},
                           {QStringLiteral("status"),
                            client->isReady() ? QStringLiteral("connected") : QStringLiteral("failed")}};
        // A server that failed is still listed, with its error, rather than left out.
        if (!client->isReady())
            server.insert(QStringLiteral("error"), client->errorText());
        servers.append(server);
    }
    m_emit(QJsonObject{{QStringLiteral("type"), QStringLiteral("system")},
                       {QStringLiteral("subtype"), QStringLiteral("init")},
                       {QStringLiteral("session_id"), m_sessionId},
                       {QStringLiteral("cwd"), m_config.workingDirectory},
                       {QStringLiteral("model"), m_config.model},
                       {QStringLiteral("tools"), QJsonArray::fromStringList(m_tools.names())},
                       {QStringLiteral("mcp_servers"), servers}});

    for (;;) {
        // The queue is checked before waiting because a signal emitted during startup or a turn
        // finds nobody waiting and is lost; the queued message is what counts. Checking again
        // after waking guards against an empty queue, on which takeFirst() must not be called.
        while (m_queue.isEmpty())
            co_await qCoro(this, &AgentLoop::inputQueued);
        co_await runTurn(m_queue.takeFirst());
    }
}

QCoro::Task<> AgentLoop::startMcpServers()
{
    if (m_config.mcpConfigPath.isEmpty())
        co_return;
    QString error;
    const QList<McpClient::ServerSpec> specs = McpClient::readConfig(m_config.mcpConfigPath, &error);
    // A configuration error is only logged; whatever servers were read are still started.
    if (!error.isEmpty())
        qWarning("vandrelis: %s", qPrintable(error));
    // Servers get the tools' environment (no tokens) plus what the configuration gives each one.
    const QProcessEnvironment env = ChildProcess::environment(m_config.baseEnvironment, m_config.toolsBinDir);
    for (McpClient::ServerSpec spec : specs) {
        // The app hands the bridge's token to the engine rather than writing it into the
        // configuration; only the bridge gets it. A token the configuration gives still wins.
        const QString tokenName = QStringLiteral("QX_VUSK_PAIRING_TOKEN");
        if (spec.name == QLatin1String("qx-vusk") && !spec.env.contains(tokenName) &&
            !m_config.pairingToken.isEmpty())
            spec.env.insert(tokenName, m_config.pairingToken);
        m_mcp.push_back(std::make_unique<McpClient>(spec, env, m_config.mcpTimeoutMs));
    }
    // Servers start one after another, so slow ones add up. With an MCP timeout of 10000 ms each
    // gets 10 s, with 60000 ms it gets 30 s. A server that fails stays in m_mcp for the init event
    // but adds no tools. m_tools receives a plain pointer, while m_mcp keeps ownership.
    for (const auto& client : m_mcp) {
        if (co_await client->start(std::min(kMcpStartTimeoutMs, m_config.mcpTimeoutMs)))
            m_tools.addMcpServer(client.get());
        else
            qWarning("vandrelis: MCP server %s failed: %s", qPrintable(client->name()),
                     qPrintable(client->errorText()));
    }
}

// Never runs a turn itself, so permission answers can still come in while a turn is suspended. A
// line that cannot be used is logged and dropped without ending the session.
void AgentLoop::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) {
        qWarning("vandrelis: ignored an input line that is not a JSON object");
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("user")) {
        const QJsonValue content =
            object.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
        if (!content.isString() && !content.isArray()) {
            qWarning("vandrelis: ignored a user line without message content");
            return;
        }
        // The message has to be in the queue before the signal, since run() looks there as soon as
        // it wakes.
        m_queue.append(content);
        Q_EMIT inputQueued();
    } else if (type == QLatin1String("control_response")) {
        // Hands the decision to the gate, where runTurn() waits in ask().
        if (!m_gate.handleResponse(object))
            qWarning("vandrelis: ignored a control_response that answers no open request");
    } else {
        qWarning("vandrelis: ignored an input line of type \"%s\"", qPrintable(type));
    }
}

void AgentLoop::shutdown()
{
    m_tools.terminateAll();
    for (const auto& client : m_mcp)
        client->stop();
}

// Plays one user message to its end. Each way out emits one result event and leaves an assistant
// message last in the history, so the next user message follows in proper order.
QCoro::Task<> AgentLoop::runTurn(QJsonValue content)
{
    QElapsedTimer clock;
    clock.start();
    // Marked as a prompt: dropOldestExchanges() finds the start of each turn by this flag, not by
    // the user role, which the image messages below share.
    remember(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                         {QStringLiteral("content"), toChatContent(content)}},
             true);
    int steps = 0;
    for (;;) {
        // Checked before asking, so with a limit of 3 the model replies three times, the tools of
        // the third reply still run, and the turn stops before a fourth request. The closing text
        // goes into the history too, so the user can simply tell it to go on.
        if (steps >= m_config.maxSteps) {
            const QString text =
                QStringLiteral(
                    "Parei aqui: esta tarefa chegou ao limite de %1 passos. Diga se devo continuar.")
                    .arg(m_config.maxSteps);
            emitAssistant({QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                       {QStringLiteral("text"), text}}});
            remember(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                 {QStringLiteral("content"), text}});
            emitResult(QStringLiteral("error_max_turns"), true, text, steps, clock.elapsed());
            co_return;
        }

        const ModelClient::Reply reply = co_await askModel();
        // Failed replies count as steps too, while a retry inside askModel() does not add one.
        ++steps;

        if (!reply.ok) {
            // What had already streamed stays in front of the failure, as the user saw it.
            const QString text = (reply.text.isEmpty() ? QString() : reply.text + QStringLiteral("\n\n")) +
                                 QStringLiteral("Não consegui concluir: %1").arg(reply.error);
            emitAssistant({QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                       {QStringLiteral("text"), text}}});
            // Kept in the history so that roles still alternate on the next turn.
            remember(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                 {QStringLiteral("content"), text}});
            emitResult(QStringLiteral("error_during_execution"), true, text, steps, clock.elapsed());
            co_return;
        }

        QJsonObject assistant{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), reply.text}};
        // A copy, because ids may be replaced. The same final id must appear in the history, in
        // the tool_use event and in the answer to it, or the answer could not be matched to its
        // call.
        QList<ModelClient::ToolCall> calls = reply.toolCalls;
        QJsonArray toolCalls;
        for (ModelClient::ToolCall& call : calls) {
            call.id = freshToolUseId(call.id);
            toolCalls.append(QJsonObject{
                {QStringLiteral("id"), call.id},
                {QStringLiteral("type"), QStringLiteral("function")},
                {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), call.name},
                                                         {QStringLiteral("arguments"), call.arguments}}}});
        }
        if (!toolCalls.isEmpty())
            assistant.insert(QStringLiteral("tool_calls"), toolCalls);
        // Stored before any tool runs: the tool messages added below must come after the assistant
        // message whose calls they answer.
        remember(assistant);

        // No tool call means the model is done. An empty reply emits no assistant event, but the
        // result event still follows.
        if (calls.isEmpty()) {
            if (!reply.text.isEmpty())
                emitAssistant({QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                           {QStringLiteral("text"), reply.text}}});
            emitResult(QStringLiteral("success"), false, reply.text, steps, clock.elapsed());
            co_return;
        }

        // One tool use per assistant event, each answered by its result before the next one, so
        // that every result meets the step it belongs to.
        QJsonArray images;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const ModelClient::ToolCall& call = calls.at(i);
            // A call without arguments counts as an empty object. Text that does not parse, or
            // parses to something else such as [1], leaves `input` empty for the event, and the
            // tool is refused below.
            const QJsonDocument arguments = QJsonDocument::fromJson(
                call.arguments.trimmed().isEmpty() ? QByteArrayLiteral("{}") : call.arguments.toUtf8());
            const bool validArguments = arguments.isObject();
            const QJsonObject input = arguments.object();

            QJsonArray blocks;
            // The model's text goes with the first tool use only, so it is not repeated for each
            // call.
            if (i == 0 && !reply.text.isEmpty())
                blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                          {QStringLiteral("text"), reply.text}});
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")},
                                      {QStringLiteral("id"), call.id},
                                      {QStringLiteral("name"), call.name},
                                      {QStringLiteral("input"), input}});
            // Sent before the gate is asked, so the reader already knows the tool use that a
            // permission request refers to.
            emitAssistant(blocks);

            // Unknown tools, bad arguments and refusals become error outcomes instead of ending
            // the turn: the model must get an answer for each call, and can then choose another
            // way.
            ToolOutcome outcome;
            if (!m_tools.has(call.name)) {
                outcome = ToolOutcome::error(QStringLiteral("Ferramenta desconhecida: %1").arg(call.name));
            } else if (!validArguments) {
                outcome = ToolOutcome::error(
                    QStringLiteral("Os argumentos de %1 não são um objeto JSON válido.").arg(call.name));
            } else {
                // The turn is suspended here until a decision comes. What runs is the input
                // carried by the decision, while the event above and the history keep the model's
                // own arguments.
                const PermissionGate::Decision decision = co_await m_gate.ask(call.name, call.id, input);
                if (decision.allow)
                    outcome = co_await m_tools.run(call.name, decision.input);
                else
                    outcome = ToolOutcome::error(decision.message);
            }
            emitToolResult(call.id, outcome);

            QString text;
            if (outcome.content.isString()) {
                text = outcome.content.toString();
            } else {
                // Tool messages are stored as plain text, so blocks are joined without a separator
                // and images are set aside for a user message. A text "ok" followed by an image
                // gives "ok[imagem anexada abaixo]".
                for (const QJsonValue& value : outcome.content.toArray()) {
                    const QJsonObject item = value.toObject();
                    if (item.value(QStringLiteral("type")).toString() == QLatin1String("text")) {
                        text += item.value(QStringLiteral("text")).toString();
                    } else if (item.value(QStringLiteral("type")).toString() == QLatin1String("image")) {
                        const QJsonObject source = item.value(QStringLiteral("source")).toObject();
                        images.append(imageUrlPart(source.value(QStringLiteral("media_type")).toString(),
                                                   source.value(QStringLiteral("data")).toString()));
                        text += QStringLiteral("[imagem anexada abaixo]");
                    }
                }
            }
            // The tool message has no error field, so the prefix is what tells the model that the
            // call failed.
            if (outcome.isError)
                text = QStringLiteral("ERRO: ") + text;
            remember(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                 {QStringLiteral("tool_call_id"), call.id},
                                 {QStringLiteral("content"), text}});
        }
        // Chat completions carry images only in user messages: they follow the tool answers.
        if (!images.isEmpty()) {
            // Stored without the prompt flag, so the images belong to the step that produced them
            // and are dropped along with it.
            QJsonArray parts{QJsonObject{
                {QStringLiteral("type"), QStringLiteral("text")},
                {QStringLiteral("text"), QStringLiteral("Imagens devolvidas pelas ferramentas:")}}};
            for (const QJsonValue& image : std::as_const(images))
                parts.append(image);
            remember(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                 {QStringLiteral("content"), parts}});
            forgetOldImages();
        }
    }
}

// Gets one model reply, with a single second attempt when the request was too long and something
// could be dropped. A second failure is returned as it is.
QCoro::Task<ModelClient::Reply> AgentLoop::askModel()
{
    const auto sink = [this](const QString& piece) { streamText(piece); };
    ModelClient::Reply reply = co_await m_model.complete(requestMessages(), m_tools.definitions(), sink);
    // Text still held by the stream timer must go out before runTurn() emits the complete message;
    // otherwise it would arrive as a late fragment.
    flushStream();
    if (!reply.ok && reply.contextTooLong && dropOldestExchanges()) {
        // Shown to the user but not added to the history, so the model does not see it.
        emitAssistant({QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), kContextDropped}}});
        // The messages are built again, since the first list still held the dropped exchanges.
        reply = co_await m_model.complete(requestMessages(), m_tools.definitions(), sink);
        flushStream();
    }
    co_return reply;
}

QJsonArray AgentLoop::requestMessages() const
{
    // The system prompt is kept out of m_history, so trimming can never remove it.
    QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), systemPrompt()}}};
    for (const Entry& entry : m_history)
        messages.append(entry.message);
    return messages;
}

void AgentLoop::remember(const QJsonObject& message, bool prompt)
{
    m_history.append(Entry{message, prompt});
}

// Walks from newest to oldest, both over messages and within each one, so the newest kKeptImages
// images survive. If that were 2, the first three of five images would be replaced. Images sent by
// the user count like those from tools.
void AgentLoop::forgetOldImages()
{
    int seen = 0;
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        const QJsonValue content = m_history.at(i).message.value(QStringLiteral("content"));
        if (!content.isArray())
            continue;
        QJsonArray parts = content.toArray();
        bool changed = false;
        for (qsizetype j = parts.size() - 1; j >= 0; --j) {
            if (parts.at(j).toObject().value(QStringLiteral("type")).toString() != QLatin1String("image_url"))
                continue;
            if (++seen <= kKeptImages)
                continue;
            // The image is replaced rather than removed, so the message keeps its parts and the
            // model can tell that a picture was there.
            parts[j] = QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), kImageOmitted}};
            changed = true;
        }
        // `parts` is a copy, so the change takes effect only once it is put back into the entry.
        if (changed)
            m_history[i].message.insert(QStringLiteral("content"), parts);
    }
}

// Drops whole exchanges, oldest first, until at most half of the history is left: earlier turns
// whole (prompt and all that answered it), then the oldest steps of the current turn (a model
// reply with its tool answers). The last prompt and the latest step always stay.
bool AgentLoop::dropOldestExchanges()
{
    // Stays -1 when no entry is a prompt; the first loop below then does nothing, and the search
    // for steps begins at entry 0.
    qsizetype lastPrompt = -1;
    for (qsizetype i = m_history.size() - 1; i >= 0 && lastPrompt < 0; --i) {
        if (m_history.at(i).prompt)
            lastPrompt = i;
    }
    // [begin, end) of each exchange that may go, oldest first.
    QList<QPair<qsizetype, qsizetype>> exchanges;
    qsizetype begin = 0;
    // Each prompt closes the exchange before it. Prompts at 0, 4 and 7 give [0, 4) and [4, 7); the
    // turn that starts at 7 is divided by steps instead.
    for (qsizetype i = 1; i <= lastPrompt; ++i) {
        if (m_history.at(i).prompt) {
            exchanges.append({begin, i});
            begin = i;
        }
    }
    // A step runs from one assistant message up to the next, so a reply never loses its tool
    // answers, nor they their reply. Assistant messages at 8, 10 and 13 give [8, 10) and [10, 13);
    // the step from 13 on is never offered.
    QList<qsizetype> steps;
    for (qsizetype i = lastPrompt + 1; i < m_history.size(); ++i) {
        if (m_history.at(i).message.value(QStringLiteral("role")).toString() == QLatin1String("assistant"))
            steps.append(i);
    }
    for (qsizetype k = 0; k + 1 < steps.size(); ++k)
        exchanges.append({steps.at(k), steps.at(k + 1)});
    // Nothing may go, so a second request would be the same as the first; false tells askModel()
    // not to try.
    if (exchanges.isEmpty())
        return false;

    // Bytes of compact JSON serve as a rough measure of context size; an inline image counts with
    // its full encoded length.
    QList<qsizetype> sizes;
    qsizetype total = 0;
    for (const Entry& entry : std::as_const(m_history)) {
        sizes.append(QJsonDocument(entry.message).toJson(QJsonDocument::Compact).size());
        total += sizes.last();
    }
    QList<bool> drop(m_history.size(), false);
    qsizetype dropped = 0;
    for (const auto& [from, to] : std::as_const(exchanges)) {
        // Tested between exchanges, so the one that crosses the halfway mark still goes whole.
        // With a total of 100 and exchanges of 20, 40 and 10, the first leaves 80, the second
        // leaves 40, and the third stays. If the protected entries alone exceed half, all the
        // exchanges go and more than half remains.
        if (dropped > 0 && total - dropped <= total / 2)
            break;
        for (qsizetype i = from; i < to; ++i) {
            drop[i] = true;
            dropped += sizes.at(i);
        }
    }
    QList<Entry> kept;
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        if (!drop.at(i))
            kept.append(m_history.at(i));
    }
    m_history = kept;
    return true;
}

// Limits stream events to about one per kStreamIntervalMs. The first piece goes out at once
// because m_streamSent has not been started yet. A piece arriving 20 ms after the last event
// starts the timer for the remaining 30 ms, and later pieces join it without restarting the timer.
void AgentLoop::streamText(const QString& piece)
{
    m_streamPending += piece;
    if (!m_streamSent.isValid() || m_streamSent.elapsed() >= kStreamIntervalMs)
        flushStream();
    else if (!m_streamTimer.isActive())
        m_streamTimer.start(int(kStreamIntervalMs - m_streamSent.elapsed()));
}

void AgentLoop::flushStream()
{
    // Stopped on each flush, so a timer set for text that is going out now does not fire
    // afterwards. With nothing pending the call has no further effect, so callers need not check
    // first.
    m_streamTimer.stop();
    if (m_streamPending.isEmpty())
        return;
    const QJsonObject delta{{QStringLiteral("type"), QStringLiteral("text_delta")},
                            {QStringLiteral("text"), m_streamPending}};
    // Cleared once its text is in `delta` and before m_emit runs, so a flush triggered from there
    // could not send the same text twice.
    m_streamPending.clear();
    m_streamSent.start();
    m_emit(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("stream_event")},
        {QStringLiteral("session_id"), m_sessionId},
        {QStringLiteral("event"), QJsonObject{{QStringLiteral("type"), QStringLiteral("content_block_delta")},
                                              {QStringLiteral("index"), 0},
                                              {QStringLiteral("delta"), delta}}}});
}

// Each event gets a new message id, so a reply with several tool calls appears as several messages
// under different ids.
void AgentLoop::emitAssistant(const QJsonArray& blocks)
{
    m_emit(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("assistant")},
        {QStringLiteral("session_id"), m_sessionId},
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), newId("msg_")},
                                                {QStringLiteral("type"), QStringLiteral("message")},
                                                {QStringLiteral("role"), QStringLiteral("assistant")},
                                                {QStringLiteral("model"), m_config.model},
                                                {QStringLiteral("content"), blocks}}}});
}

// Results travel as user events and are matched to their call by tool_use_id. The content goes out
// as the tool gave it, images included, unlike the flattened text kept in the history.
void AgentLoop::emitToolResult(const QString& toolUseId, const ToolOutcome& outcome)
{
    const QJsonObject block{{QStringLiteral("type"), QStringLiteral("tool_result")},
                            {QStringLiteral("tool_use_id"), toolUseId},
                            {QStringLiteral("content"), outcome.content},
                            {QStringLiteral("is_error"), outcome.isError}};
    m_emit(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("user")},
        {QStringLiteral("session_id"), m_sessionId},
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                {QStringLiteral("content"), QJsonArray{block}}}}});
}

// Closes a turn. `steps` counts model replies, and the duration runs from the start of runTurn(),
// so it includes time spent waiting for permission.
void AgentLoop::emitResult(const QString& subtype, bool isError, const QString& text, int steps,
                           qint64 durationMs)
{
    m_emit(QJsonObject{{QStringLiteral("type"), QStringLiteral("result")},
                       {QStringLiteral("subtype"), subtype},
                       {QStringLiteral("is_error"), isError},
                       {QStringLiteral("result"), text},
                       {QStringLiteral("num_turns"), steps},
                       {QStringLiteral("duration_ms"), durationMs},
                       {QStringLiteral("session_id"), m_sessionId}});
}

// Makes ids unique across the session, since a model may send none or repeat one. If "call_1"
// comes twice, the first keeps it and the second becomes "call_" plus 24 hex digits. Ids stay
// reserved even after their exchange has been dropped from the history.
QString AgentLoop::freshToolUseId(const QString& proposed)
{
    QString id = proposed;
    if (id.isEmpty() || m_usedToolIds.contains(id))
        id = newId("call_");
    m_usedToolIds.insert(id);
    return id;
}
