/*
 * Serves MCP over lines of JSON-RPC: bytes are cut into lines, each line is checked and sorted
 * into request or notification, and requests are answered at once or passed to the control client.
 * A tool call is answered later from the client's callback, so replies may leave in another order
 * than their requests came. Between those two moments the call is known only by its key in
 * m_inFlight, which is also what a cancellation is matched against. A takeover notice waits in
 * m_unreportedTakeover until a tool call can carry it to the agent. All output passes through
 * write(), which goes silent once m_closed is set.
 */
#include "McpBridge.h"

#include "BridgeLog.h"
#include "BridgeTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// JSON-RPC treats the string "1" and the number 1 as different ids, so the prefix keeps them apart
// as "s:1" and "n:1". Seventeen significant digits are enough to tell any two doubles apart.
QString idKey(const QJsonValue& id)
{
    return id.isString() ? QLatin1String("s:") + id.toString()
                         : QLatin1String("n:") + QString::number(id.toDouble(), 'g', 17);
}

QString compact(const QJsonValue& v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an object or an array, so a bare value is wrapped in an array and
    // the brackets are cut off again: 5 becomes "[5]", then "5".
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QJsonObject textContent(const QString& text)
{
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

QJsonObject errorToolResult(const QString& text)
{
    return {{QStringLiteral("content"), QJsonArray{textContent(text)}}, {QStringLiteral("isError"), true}};
}

// A capability's content item as an MCP content item; an item of a kind MCP has no place for
// is kept as its JSON text so the agent still sees it.
QJsonObject contentItem(const QJsonValue& item)
{
    // An item that is not an object yields an empty one here, matches neither kind below and ends
    // up as its JSON text.
    const QJsonObject o = item.toObject();
    const QString type = o.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("text") && o.value(QStringLiteral("text")).isString())
        return textContent(o.value(QStringLiteral("text")).toString());
    if (type == QLatin1String("image") && o.value(QStringLiteral("data")).isString()) {
        const QJsonValue mime = o.value(QStringLiteral("mimeType"));
        return {
            {QStringLiteral("type"), QStringLiteral("image")},
            {QStringLiteral("data"), o.value(QStringLiteral("data"))},
            {QStringLiteral("mimeType"), mime.isString() ? mime.toString() : QStringLiteral("image/png")}};
    }
    return textContent(compact(item));
}

} // namespace

McpBridge::Options McpBridge::Options::fromEnvironment()
{
    // An unset variable leaves its string empty; the time limits keep the defaults of Options.
    Options o;
    o.socketPath = qEnvironmentVariable("QX_VUSK_SOCKET");
    o.token = qEnvironmentVariable("QX_VUSK_PAIRING_TOKEN");
    return o;
}

const QStringList& McpBridge::protocolVersions()
{
    // The order matters: initialize() offers the first entry to a client whose revision is not
    // listed, so a newer revision belongs at the front.
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
    return versions;
}

// The client is built from m_options because the `options` parameter has already been moved from;
// m_options must therefore stay declared before m_client.
McpBridge::McpBridge(Options options, Writer writer, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_writer(std::move(writer)),
      m_client(new ControlClient(m_options.socketPath, m_options.token, m_options.helloTimeoutMs, this))
{
    connect(m_client, &ControlClient::notice, this, &McpBridge::onNotice);
}

McpBridge::~McpBridge()
{
    // Must happen here, while the sets and strings still exist: the client is a child object,
    // destroyed only by the QObject base after these members are gone, and its pending callbacks
    // use them.
    shutdown();
}

// Lines may be split anywhere between calls. After "ab" and then "c\nd", the line "abc" has been
// handled and "d" waits in m_buffer.
void McpBridge::feed(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        if (!m_discardingLine) {
            m_buffer.append(bytes.constData() + start, end - start);
            // Measured on the whole line gathered so far, not on this piece. Exactly kMaxLineBytes
            // still passes; one byte more gets a single error, and the rest of the line is skipped
            // up to its line feed.
            if (m_buffer.size() > kMaxLineBytes) {
                m_buffer.clear();
                m_discardingLine = true;
                replyError(QJsonValue::Null, kParseError, QStringLiteral("Parse error: line too long"));
            }
        }
        if (nl < 0)
            break;
        start = nl + 1;
        // This line feed ends the oversized line. Its bytes were already thrown away, so the next
        // line starts with an empty buffer.
        if (m_discardingLine) {
            m_discardingLine = false;
            continue;
        }
        QByteArray line;
        // Empties m_buffer before the line is handled, so the next line cannot be appended to this
        // one.
        line.swap(m_buffer);
        handleLine(std::move(line));
        if (m_closed)
            return;
    }
}

void McpBridge::finishInput()
{
    // A line being discarded has already had its error reply, so its tail is not handled again.
    if (!m_discardingLine && !m_buffer.isEmpty()) {
        QByteArray line;
        line.swap(m_buffer);
        handleLine(std::move(line));
    }
    shutdown();
}

void McpBridge::handleLine(QByteArray line)
{
    if (m_closed)
        return;
    // Accepts input whose lines end in CR LF.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;

    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError) {
        // The id cannot be read from text that does not parse, so the error goes out with a null
        // id, as JSON-RPC asks.
        replyError(QJsonValue::Null, kParseError, QStringLiteral("Parse error: ") + err.errorString());
        return;
    }
    if (!doc.isObject()) {
        replyError(QJsonValue::Null, kInvalidRequest,
                   doc.isArray() ? QStringLiteral("Invalid Request: batches are not supported")
                                 : QStringLiteral("Invalid Request: not an object"));
        return;
    }
    const QJsonObject msg = doc.object();
    // Presence is kept apart from usability: no id at all means a notification, while an id that
    // is present but null, boolean or structured is an invalid request.
    const bool hasId = msg.contains(QStringLiteral("id"));
    const QJsonValue id = msg.value(QStringLiteral("id"));
    const bool idUsable = id.isString() || id.isDouble();
    const QJsonValue replyId = idUsable ? id : QJsonValue(QJsonValue::Null);
    const QJsonValue method = msg.value(QStringLiteral("method"));

    if (!msg.contains(QStringLiteral("method")) &&
        (msg.contains(QStringLiteral("result")) || msg.contains(QStringLiteral("error"))))
        return; // a response; this server sends no requests, so there is nothing to match it to
    if (msg.value(QStringLiteral("jsonrpc")).toString() != QLatin1String("2.0")) {
        replyError(replyId, kInvalidRequest, QStringLiteral("Invalid Request: jsonrpc must be \"2.0\""));
        return;
    }
    if (!method.isString()) {
        replyError(replyId, kInvalidRequest, QStringLiteral("Invalid Request: method must be a string"));
        return;
    }
    if (hasId && !idUsable) {
        replyError(QJsonValue::Null, kInvalidRequest,
                   QStringLiteral("Invalid Request: id must be a string or a number"));
        return;
    }
    const QJsonValue params = msg.value(QStringLiteral("params"));
    if (!params.isUndefined() && !params.isObject()) {
        // A notification must not be answered, so one with bad params is dropped silently.
        if (hasId)
            replyError(id, kInvalidParams, QStringLiteral("Invalid params: params must be an object"));
        return;
    }
    if (hasId)
        handleRequest(method.toString(), id, params.toObject());
    else
        handleNotification(method.toString(), params.toObject());
}

// Everything but tools/call is answered before this returns; callTool() may leave its reply to a
// later callback.
void McpBridge::handleRequest(const QString& method, const QJsonValue& id, const QJsonObject& params)
{
    if (method == QLatin1String("initialize"))
        initialize(id, params);
    else if (method == QLatin1String("ping"))
        reply(id, QJsonObject());
    else if (method == QLatin1String("tools/list"))
        reply(id, {{QStringLiteral("tools"), BridgeTools::definitions()}});
    else if (method == QLatin1String("tools/call"))
        callTool(id, params);
    else
        replyError(id, kMethodNotFound, QStringLiteral("Method not found: ") + method.left(200));
}

void McpBridge::handleNotification(const QString& method, const QJsonObject& params)
{
    // notifications/initialized and every other notice need no action and never get an answer.
    if (method != QLatin1String("notifications/cancelled"))
        return;
    // Only ids still in flight are marked, because the mark is cleared by that call's own
    // callback. The call to the app is not stopped; just its answer is withheld, and it counts as
    // in flight until the app's outcome arrives.
    const QJsonValue requestId = params.value(QStringLiteral("requestId"));
    if ((requestId.isString() || requestId.isDouble()) && m_inFlight.contains(idKey(requestId)))
        m_cancelled.insert(idKey(requestId));
}

void McpBridge::initialize(const QJsonValue& id, const QJsonObject& params)
{
    const QJsonValue requested = params.value(QStringLiteral("protocolVersion"));
    if (!requested.isString()) {
        replyError(id, kInvalidParams, QStringLiteral("Invalid params: protocolVersion must be a string"));
        return;
    }
    // The client's revision when we speak it, else our newest; the client decides whether to go on.
    const QString version =
        protocolVersions().contains(requested.toString()) ? requested.toString() : protocolVersions().first();
    reply(id, {{QStringLiteral("protocolVersion"), version},
               {QStringLiteral("capabilities"),
                QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
               {QStringLiteral("serverInfo"),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("qx-vusk-mcp")},
                            {QStringLiteral("version"), QStringLiteral(VUSK_BRIDGE_VERSION)}}}});
}

void McpBridge::callTool(const QJsonValue& id, const QJsonObject& params)
{
    const QJsonValue name = params.value(QStringLiteral("name"));
    // Malformed requests get a JSON-RPC error. Problems the agent can react to, further down, are
    // sent as tool results with isError set, which MCP clients pass on to the model.
    if (!name.isString() || !BridgeTools::isKnown(name.toString())) {
        replyError(id, kInvalidParams,
                   name.isString()
                       ? QStringLiteral("Invalid params: unknown tool ") + name.toString().left(200)
                       : QStringLiteral("Invalid params: name must be a string"));
        return;
    }
    const QString tool = name.toString();
    const QJsonValue arguments = params.value(QStringLiteral("arguments"));
    // Absent and null arguments both count as none and become an empty object.
    if (!arguments.isUndefined() && !arguments.isNull() && !arguments.isObject()) {
        replyError(id, kInvalidParams, QStringLiteral("Invalid params: arguments must be an object"));
        return;
    }
    const BridgeTools::Route route = BridgeTools::route(tool, arguments.toObject());
    if (!route.problem.isEmpty()) {
        reply(id, errorToolResult(route.problem));
        return;
    }
    // A takeover that arrived between calls blocks the next one: it is answered with the notice
    // and never reaches the app. takeNotice() clears the notice, so the call after that goes
    // through.
    if (!m_unreportedTakeover.isEmpty()) {
        reply(id, errorToolResult(takeNotice(true, tool)));
        return;
    }

    // The id must be registered before call(), which may run the callback synchronously. Inserted
    // afterwards, it would stay in m_inFlight with no callback left to remove it.
    const QString key = idKey(id);
    m_inFlight.insert(key);
    // Keeps a cancellation aimed at an earlier request with the same id from silencing this one.
    m_cancelled.remove(key);
    const int timeout = route.longRunning ? m_options.longCallTimeoutMs : m_options.callTimeoutMs;
    const QString method = route.method;
    m_client->call(method, route.params, timeout,
                   [this, id, key, method](const ControlClient::Outcome& outcome) {
                       m_inFlight.remove(key);
                       // remove() both tests for the cancellation and clears it. The id has
                       // already left m_inFlight, so a withheld answer leaves nothing behind.
                       if (m_closed || m_cancelled.remove(key))
                           return;
                       QJsonObject result = toolResult(outcome, method);
                       // The user took control while this call was running. Its outcome is still
                       // reported, with the notice placed first; each branch of toolResult()
                       // supplies a content array to prepend to.
                       if (!m_unreportedTakeover.isEmpty()) {
                           QJsonArray content = result.value(QStringLiteral("content")).toArray();
                           content.prepend(textContent(takeNotice(false, QString())));
                           result.insert(QStringLiteral("content"), content);
                       }
                       reply(id, result);
                   });
}

QJsonObject McpBridge::toolResult(const ControlClient::Outcome& outcome, const QString& method) const
{
    using Kind = ControlClient::Outcome::Kind;
    if (outcome.kind == Kind::Failure)
        return errorToolResult(outcome.message);
    if (outcome.kind == Kind::RpcError) {
        QString text = outcome.code == kMethodNotFound
                           ? QStringLiteral("O app não oferece %1: %2 (código %3).")
                           : QStringLiteral("O app recusou %1: %2 (código %3).");
        // The form with several arguments fills all places in one pass, so a "%3" inside the app's
        // message is left as it is.
        text = text.arg(method, outcome.message, QString::number(outcome.code));
        if (!outcome.data.isUndefined() && !outcome.data.isNull())
            text += QStringLiteral(" Detalhes: ") + compact(outcome.data);
        return errorToolResult(text);
    }

    const QJsonObject& r = outcome.result;
    QJsonArray content;
    const QJsonValue items = r.value(QStringLiteral("content"));
    if (items.isArray()) {
        const QJsonArray list = items.toArray();
        for (const QJsonValue& item : list)
            content.append(contentItem(item));
    } else {
        // Without a content array the whole result is shown as text: {"ok":true} becomes one text
        // item holding that JSON.
        content.append(textContent(compact(r)));
    }
    const QJsonValue isError = r.value(QStringLiteral("isError"));
    // Only a JSON true marks an error; a missing value or the string "true" gives false.
    return {{QStringLiteral("content"), content},
            {QStringLiteral("isError"), isError.isBool() && isError.toBool()}};
}

void McpBridge::onNotice(const QString& event, const QString& reason)
{
    if (event != QLatin1String("user.tookControl")) {
        BridgeLog::note(QStringLiteral("aviso do app ignorado: %1").arg(event.left(100)));
        return;
    }
    BridgeLog::note(QStringLiteral("o usuário assumiu o controle (%1)").arg(reason.left(100)));
    // An empty string means there is nothing to report, so a notice without a reason needs a
    // filler text to be noticed at all. A second notice before the first is told replaces its
    // reason.
    m_unreportedTakeover = reason.isEmpty() ? QStringLiteral("sem motivo informado") : reason.left(100);
}

// Reading the notice also clears it, so the agent is told of it once. The text has to be built
// before the clearing.
QString McpBridge::takeNotice(bool callBlocked, const QString& tool)
{
    QString text =
        QStringLiteral("⚠️ O usuário assumiu o controle (motivo: %1). Pare de agir no computador e "
                       "aguarde novas instruções do usuário.")
            .arg(m_unreportedTakeover);
    if (callBlocked)
        text += QStringLiteral(" Esta chamada de %1 não foi executada.").arg(tool);
    m_unreportedTakeover.clear();
    return text;
}

void McpBridge::shutdown()
{
    if (m_closed)
        return;
    // Set before abortAll(), whose failures run the callbacks: they see the flag and return
    // without building a reply. It also makes a second shutdown, such as the destructor's after
    // finishInput(), do nothing.
    m_closed = true;
    m_client->abortAll(QStringLiteral("A bridge foi encerrada."));
}

void McpBridge::reply(const QJsonValue& id, const QJsonObject& result)
{
    write({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
           {QStringLiteral("id"), id},
           {QStringLiteral("result"), result}});
}

void McpBridge::replyError(const QJsonValue& id, int code, const QString& message)
{
    write({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
           {QStringLiteral("id"), id},
           {QStringLiteral("error"),
            QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

void McpBridge::write(const QJsonObject& message)
{
    // Compact JSON escapes line feeds inside strings, so each message stays on one line. The check
    // on m_writer matters because calling an empty std::function throws.
    if (!m_closed && m_writer)
        m_writer(QJsonDocument(message).toJson(QJsonDocument::Compact));
}
