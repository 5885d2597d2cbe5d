#include "ModelClient.h"

#include "ReplyLimit.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

namespace {

// Far above any real answer; a server that sends more is not answering.
constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

ModelClient::Reply failure(const QString& text)
{
    ModelClient::Reply reply;
    reply.error = text;
    return reply;
}

QString shortened(QString text, int max = 300)
{
    text = text.simplified();
    return text.size() > max ? text.left(max) + QStringLiteral("…") : text;
}

// The service's own explanation in an error body, when it gives one.
QString errorMessageOf(const QByteArray& body)
{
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
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<ModelClient::Reply> ModelClient::complete(QJsonArray messages, QJsonArray tools)
{
    QJsonObject body{{QStringLiteral("model"), m_config.model},
                     {QStringLiteral("messages"), messages},
                     {QStringLiteral("stream"), false}};
    if (!tools.isEmpty())
        body.insert(QStringLiteral("tools"), tools);

    QNetworkRequest request(m_config.chatCompletionsUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    for (const auto& [name, value] : m_config.extraHeaders)
        request.setRawHeader(name, value);
    // The token only travels over https or to this machine; a plain-http host elsewhere (a model
    // server on the local network) is asked without it.
    if (!m_config.apiToken.isEmpty() && m_config.mayCarryToken())
        request.setRawHeader("Authorization", "Bearer " + m_config.apiToken.toUtf8());

    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    bool tooLarge = false;
    limitReplySize(reply, kMaxReplyBytes, &tooLarge);
    const bool finished =
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(m_config.modelTimeoutMs));
    const bool timedOut = !finished || !reply->isFinished();
    if (timedOut)
        reply->abort();
    reply->disconnect();
    reply->deleteLater();

    if (tooLarge) {
        co_return failure(QStringLiteral("resposta do modelo grande demais (mais de %1 MB).")
                              .arg(kMaxReplyBytes / (1024 * 1024)));
    }
    if (timedOut) {
        co_return failure(QStringLiteral("o modelo não respondeu em %1 s.")
                              .arg(QString::number(m_config.modelTimeoutMs / 1000.0, 'g', 3)));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray payload = reply->readAll();
    if (status == 0) {
        co_return failure(
            QStringLiteral("falha de rede ao falar com o modelo (%1).").arg(reply->errorString()));
    }
    if (status < 200 || status >= 300) {
        co_return failure(QStringLiteral("o modelo respondeu com erro HTTP %1: %2")
                              .arg(status)
                              .arg(shortened(errorMessageOf(payload))));
    }
    co_return parseResponse(payload);
}

ModelClient::Reply ModelClient::parseResponse(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("resposta inválida do modelo (não é JSON)."));
    const QJsonObject root = document.object();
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
