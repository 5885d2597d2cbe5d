/*
 * Posts one chat-completions request and turns whatever comes back into a single Reply. complete()
 * calls send(), which sorts the arriving bytes by status and content type: a successful event
 * stream goes to a StreamParser at once, the rest into a buffer that is judged when the transfer
 * ends. The parser works from bytes to lines, from lines to events and from events to deltas,
 * until finish() builds the Reply. Failures are returned as Reply values with ok left false. A
 * refusal to stream is remembered in m_streamRefused for later requests.
 */
#include "ModelClient.h"

#include "NetworkFailure.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

namespace {

// Far above any real answer; a server that sends more is not answering.
constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

// `ok` stays false by default. `partial` is text that arrived before the failure, so that the
// caller does not lose it.
ModelClient::Reply failure(const QString& text, const QString& partial = QString())
{
    ModelClient::Reply reply;
    reply.error = text;
    reply.text = partial;
    return reply;
}

// simplified() folds line breaks and runs of spaces, so an indented JSON body fits on one line.
// The ellipsis comes on top of the limit: 400 characters become 300 plus the sign.
QString shortened(QString text, int max = 300)
{
    text = text.simplified();
    return text.size() > max ? text.left(max) + QStringLiteral("…") : text;
}

// The service's own explanation in an error body, when it gives one.
QString errorMessageOf(const QByteArray& body)
{
    // A body that is not JSON gives an empty object, so all lookups miss and the raw body is
    // returned. The shapes tried, in order, are {"error":{"message":"x"}}, {"error":"x"} and
    // {"message":"x"}.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
        return error.toObject().value(QStringLiteral("message")).toString();
    if (error.isString())
        return error.toString();
    if (object.value(QStringLiteral("message")).isString())
        return object.value(QStringLiteral("message")).toString();
    return QString::fromUtf8(body);
}

} // namespace

ModelClient::ModelClient(const EngineConfig& config, QObject* parent) : QObject(parent), m_config(config)
{
    // Redirects are not followed, so the messages and the token go only to the configured URL. A
    // 3xx answer ends up in send() as an HTTP error.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<ModelClient::Reply> ModelClient::complete(QJsonArray messages, QJsonArray tools, TextSink onText)
{
    // The arguments are passed as copies because the second attempt below needs them again.
    Reply reply = co_await send(messages, tools, onText, !m_streamRefused);
    if (!reply.ok && reply.streamingRefused && !m_streamRefused) {
        m_streamRefused = true;
        // Asking again cannot show text twice: streamingRefused is set only for a 400 or 422,
        // whose body never reaches the parser or the sink.
        reply = co_await send(messages, tools, onText, false);
    }
    co_return reply;
}

QCoro::Task<ModelClient::Reply> ModelClient::send(QJsonArray messages, QJsonArray tools, TextSink onText,
                                                  bool streamed)
{
    QJsonObject body{{QStringLiteral("model"), m_config.model},
                     {QStringLiteral("messages"), messages},
                     {QStringLiteral("stream"), streamed}};
    if (!tools.isEmpty())
        body.insert(QStringLiteral("tools"), tools);

    QNetworkRequest request(m_config.chatCompletionsUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Both types are accepted whatever `streamed` says, since the branches at the end can read
    // either form.
    request.setRawHeader("Accept", "text/event-stream, application/json");
    for (const auto& [name, value] : m_config.extraHeaders)
        request.setRawHeader(name, value);
    // The token only travels over https or to this machine; a plain-http host elsewhere (a model
    // server on the local network) is asked without it.
    if (!m_config.apiToken.isEmpty() && m_config.mayCarryToken())
        request.setRawHeader("Authorization", "Bearer " + m_config.apiToken.toUtf8());

    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The parser, the flags and the buffer live in this coroutine's frame, and the lambdas below
    // hold references to them. They must be disconnected before the frame ends.
    StreamParser stream(std::move(onText));
    QByteArray plain; // a body that is not a stream
    bool streaming = false;
    bool tooLarge = false;
    bool timedOut = false;
    qint64 received = 0;
    // The time limit counts from the last bytes received: a long answer may stream for longer.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(m_config.modelTimeoutMs);
    // The flag is set before abort(), because abort() can emit signals that run read() at once. It
    // also ends the wait below, which tells this case from a network failure by the flag.
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    // Runs on new headers, on new bytes and once more after the end. After a limit has been hit it
    // does nothing, so the buffers stay as they were.
    const auto read = [&] {
        if (tooLarge || timedOut)
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // Without a Content-Length this is 0 and only the bytes received count. With one of 40 MB
        // the request is dropped as soon as the headers are in.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (received > kMaxReplyBytes || announced > kMaxReplyBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (streaming)
            stream.feed(chunk);
        else
            plain += chunk;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        // Decided before body bytes are stored, so that they go to the right place. Searching
        // within the type also accepts "text/event-stream; charset=utf-8". Error bodies go to
        // `plain`, where errorMessageOf() can read them.
        streaming = status >= 200 && status < 300 && type.contains("text/event-stream");
        read();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Starting a running timer restarts it. Only body data does this; headers alone do not
        // extend the limit.
        idle.start();
        read();
    });
    // Started before the wait, so that a server that never sends anything is cut off too.
    idle.start();
    co_await qCoro(reply).waitForFinished();
    // Picks up bytes still in the reply's buffer when it finished.
    read();
    idle.stop();
    // The reply outlives this frame until the event loop deletes it, so its links to the lambdas
    // are cut here. Nothing below suspends, so its status and error can still be read.
    reply->disconnect();
    reply->deleteLater();

    // The two limits are checked first because abort() leaves an error on the reply, which the
    // later checks would report as a network fault.
    if (tooLarge) {
        co_return failure(QStringLiteral("resposta do modelo grande demais (mais de %1 MB).")
                              .arg(kMaxReplyBytes / (1024 * 1024)),
                          stream.text());
    }
    if (timedOut) {
        co_return failure(QStringLiteral("o modelo não respondeu em %1 s.")
                              .arg(QString::number(m_config.modelTimeoutMs / 1000.0, 'g', 3)),
                          stream.text());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no HTTP response came at all, as when the host is not found or the
    // connection is refused.
    if (status == 0) {
        qWarning("vandrelis: model request: %s", qPrintable(NetworkFailure::technical(*reply)));
        co_return failure(
            QStringLiteral("falha de rede ao falar com o modelo: %1.").arg(NetworkFailure::describe(*reply)));
    }
    // Comes before the check of error(), because Qt reports 4xx and 5xx there too and the server's
    // own explanation would be lost.
    if (status < 200 || status >= 300) {
        Reply refused = failure(QStringLiteral("o modelo respondeu com erro HTTP %1: %2")
                                    .arg(status)
                                    .arg(shortened(errorMessageOf(plain))));
        refused.contextTooLong = isContextTooLong(status, plain);
        // A request that is too long stays so without streaming, so that case is ruled out first.
        // Requiring `streamed` means that the plain attempt can never report this refusal.
        refused.streamingRefused =
            streamed && !refused.contextTooLong && (status == 400 || status == 422) &&
            errorMessageOf(plain).contains(QLatin1String("stream"), Qt::CaseInsensitive);
        co_return refused;
    }
    // The status was a success, so the break came during the body. Text that was already streamed
    // goes along with the error.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("vandrelis: model reply: %s", qPrintable(NetworkFailure::technical(*reply)));
        co_return failure(QStringLiteral("a conexão com o modelo caiu no meio da resposta: %1.")
                              .arg(NetworkFailure::describe(*reply)),
                          stream.text());
    }
    if (streaming)
        co_return stream.finish();
    // A stream sent without its content type.
    if (plain.trimmed().startsWith("data:")) {
        // This parser has no sink: as with a plain JSON body, the text reaches the caller only in
        // the Reply.
        StreamParser late;
        late.feed(plain);
        co_return late.finish();
    }
    co_return parseResponse(plain);
}

bool ModelClient::isContextTooLong(int status, const QByteArray& body)
{
    // 413: the request itself is too large for the server.
    if (status == 413)
        return true;
    if (status != 400 && status != 422)
        return false;
    // The whole body is searched, not just its message, so a 400 with
    // {"error":{"code":"context_length_exceeded"}} counts. The signs must be in lower case to
    // match.
    const QString text = QString::fromUtf8(body).toLower();
    static const char* const kSigns[] = {
        "context_length_exceeded", "maximum context length", "context length",
        "context window",          "context size",           "too many tokens",
        "prompt is too long",      "input is too long",      "too long for the model",
        "reduce the length"};
    for (const char* sign : kSigns) {
        if (text.contains(QLatin1String(sign)))
            return true;
    }
    return false;
}

void ModelClient::StreamParser::feed(const QByteArray& bytes)
{
    // Chunks may break anywhere, even inside a UTF-8 character, so only complete lines are taken
    // and the rest waits here. "data: {" followed by "}\n\n" gives one event, "{}".
    m_pending += bytes;
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // A blank line ends the event. Further blank lines find m_data empty and dispatch nothing.
        if (line.isEmpty()) {
            if (!m_data.isEmpty())
                dispatch(m_data);
            m_data.clear();
        } else if (line.startsWith("data:")) {
            QByteArray value = line.mid(5);
            // Only one space belongs to the format; "data: x" and "data:x" both give "x".
            if (value.startsWith(' '))
                value.remove(0, 1);
            if (!m_data.isEmpty())
                m_data += '\n';
            m_data += value;
        }
        // Comments (":"), "event:", "id:" and "retry:" lines carry nothing for us.
    }
}

void ModelClient::StreamParser::dispatch(const QByteArray& data)
{
    // Nothing counts after "[DONE]" or after the first error, so a later event cannot replace that
    // error.
    if (m_done || !m_error.isEmpty())
        return;
    // "[DONE]" is not JSON and would be taken for a broken chunk if parsed.
    if (data.trimmed() == "[DONE]") {
        m_done = true;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        m_error = QStringLiteral("resposta inválida do modelo (trecho do fluxo não é JSON).");
        return;
    }
    const QJsonObject chunk = document.object();
    // An error in mid-stream comes under a successful HTTP status, so it can only be noticed here.
    // "error": null passes.
    const QJsonValue error = chunk.value(QStringLiteral("error"));
    if (error.isObject() || error.isString()) {
        m_error = QStringLiteral("o modelo respondeu com erro: %1").arg(shortened(errorMessageOf(data)));
        return;
    }
    // An empty "choices" list gives an empty object, so such a chunk has no effect.
    const QJsonObject choice = chunk.value(QStringLiteral("choices")).toArray().first().toObject();
    // Some servers close a stream with a whole "message" rather than a "delta".
    const QJsonValue delta = choice.contains(QStringLiteral("delta"))
                                 ? choice.value(QStringLiteral("delta"))
                                 : choice.value(QStringLiteral("message"));
    if (delta.isObject())
        takeDelta(delta.toObject());
}

void ModelClient::StreamParser::takeDelta(const QJsonObject& delta)
{
    const QJsonValue content = delta.value(QStringLiteral("content"));
    QString piece;
    if (content.isString()) {
        piece = content.toString();
    } else if (content.isArray()) {
        for (const QJsonValue& part : content.toArray()) {
            if (part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("text"))
                piece += part.toObject().value(QStringLiteral("text")).toString();
        }
    }
    // Empty pieces, as in a delta that only names the role, do not reach the sink.
    if (!piece.isEmpty()) {
        m_text += piece;
        if (m_sink)
            m_sink(piece);
    }

    // A call may be spread over many deltas. With index 0, a piece with id, name and arguments
    // "{\"x\"" and then one with only ":1}" make one call with {"x":1}.
    for (const QJsonValue& value : delta.value(QStringLiteral("tool_calls")).toArray()) {
        const QJsonObject part = value.toObject();
        const QString id = part.value(QStringLiteral("id")).toString();
        const QJsonValue index = part.value(QStringLiteral("index"));
        qsizetype at = -1;
        if (index.isDouble()) {
            // The index is looked up rather than used as a position, so gaps do no harm: indexes 1
            // and 3 land at places 0 and 1.
            at = m_callAt.value(index.toInt(), -1);
            if (at < 0) {
                m_calls.append(ToolCall());
                at = m_calls.size() - 1;
                m_callAt.insert(index.toInt(), at);
            }
        } else if (m_calls.isEmpty() || (!id.isEmpty() && m_calls.last().id != id)) {
            // Without an index, the first piece or one with a new id opens a call; other pieces
            // continue the last call.
            m_calls.append(ToolCall());
            at = m_calls.size() - 1;
        } else {
            at = m_calls.size() - 1;
        }
        ToolCall& call = m_calls[at];
        if (!id.isEmpty())
            call.id = id;
        const QJsonObject function = part.value(QStringLiteral("function")).toObject();
        const QString name = function.value(QStringLiteral("name")).toString();
        if (!name.isEmpty() && call.name.isEmpty())
            call.name = name;
        // Text is a fragment and is appended; an object is already whole and replaces what was
        // there.
        const QJsonValue arguments = function.value(QStringLiteral("arguments"));
        if (arguments.isString())
            call.arguments += arguments.toString();
        else if (arguments.isObject())
            call.arguments =
                QString::fromUtf8(QJsonDocument(arguments.toObject()).toJson(QJsonDocument::Compact));
    }
}

ModelClient::Reply ModelClient::StreamParser::finish()
{
    // The added newline completes a last line that came without one, so that feed() reads it.
    if (!m_pending.isEmpty())
        feed(QByteArrayLiteral("\n"));
    if (!m_data.isEmpty())
        dispatch(m_data);
    m_data.clear();
    if (!m_error.isEmpty())
        return failure(m_error, m_text);
    // Checked only at the end, since a name may come in any piece of its call.
    for (const ToolCall& call : std::as_const(m_calls)) {
        if (call.name.isEmpty())
            return failure(QStringLiteral("resposta inválida do modelo (chamada de ferramenta sem nome)."),
                           m_text);
    }
    Reply reply;
    reply.ok = true;
    reply.text = m_text;
    reply.toolCalls = m_calls;
    return reply;
}

ModelClient::Reply ModelClient::parseResponse(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("resposta inválida do modelo (não é JSON)."));
    const QJsonObject root = document.object();
    // Checked before "choices", so that the service's explanation wins over a complaint about the
    // missing list.
    if (root.value(QStringLiteral("error")).isObject() || root.value(QStringLiteral("error")).isString())
        return failure(
            QStringLiteral("o modelo respondeu com erro: %1").arg(shortened(errorMessageOf(body))));
    const QJsonArray choices = root.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty() || !choices.first().isObject())
        return failure(QStringLiteral("resposta inválida do modelo (sem \"choices\")."));
    const QJsonValue messageValue = choices.first().toObject().value(QStringLiteral("message"));
    if (!messageValue.isObject())
        return failure(QStringLiteral("resposta inválida do modelo (sem \"message\")."));
    const QJsonObject message = messageValue.toObject();

    Reply reply;
    reply.ok = true;
    // Null or absent content is accepted with empty text, as an answer may consist of tool calls
    // alone. A number, boolean or object fails.
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (content.isString()) {
        reply.text = content.toString();
    } else if (content.isArray()) {
        for (const QJsonValue& part : content.toArray()) {
            if (part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("text"))
                reply.text += part.toObject().value(QStringLiteral("text")).toString();
        }
    } else if (!content.isNull() && !content.isUndefined()) {
        return failure(QStringLiteral("resposta inválida do modelo (\"content\" de tipo inesperado)."));
    }

    const QJsonValue calls = message.value(QStringLiteral("tool_calls"));
    if (!calls.isNull() && !calls.isUndefined() && !calls.isArray())
        return failure(QStringLiteral("resposta inválida do modelo (\"tool_calls\" não é uma lista)."));
    for (const QJsonValue& value : calls.toArray()) {
        const QJsonObject function = value.toObject().value(QStringLiteral("function")).toObject();
        const QString name = function.value(QStringLiteral("name")).toString();
        // One call without a name rejects the whole answer, including calls already read.
        if (name.isEmpty())
            return failure(QStringLiteral("resposta inválida do modelo (chamada de ferramenta sem nome)."));
        ToolCall call;
        call.id = value.toObject().value(QStringLiteral("id")).toString();
        call.name = name;
        const QJsonValue arguments = function.value(QStringLiteral("arguments"));
        // Some servers send the arguments as an object rather than as JSON text.
        call.arguments =
            arguments.isObject()
                ? QString::fromUtf8(QJsonDocument(arguments.toObject()).toJson(QJsonDocument::Compact))
                : arguments.toString();
        reply.toolCalls.append(call);
    }
    return reply;
}
