/*
 * Drives the screen towards a goal by looping over three moves: capture the display, post the
 * image to a remote step service, and perform the one action it answers with. run holds the loop
 * and the ids that chain one request to the next, callStep does the HTTP exchange with its
 * retries, and planAction turns a remote action into a local input name with parameters for
 * execute to send. Each round adds a line to a trace, which summary folds into the text handed
 * back. A change of m_stops during a run makes it end at its next check.
 */
#include "ComputerUseAgent.h"

#include "CapabilityError.h"
#include "InputSynth.h"
#include "KeychainStore.h"
#include "NetworkFailure.h"
#include "RpcRouterError.h"
#include "ScreenCapture.h"
#include "ServiceEndpoints.h"
#include "TextCut.h"
#include "ToolResult.h"
#include "VuskLog.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QImageReader>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Appended to m_apiUrl both where run checks the address and where callStep posts, so the address
// checked and the address used stay the same.
const char kStepPath[] = "/v1/cua/step";

// Spells the kind in camelCase for the trace, unlike CapabilityError::errorCode, which gives the
// snake_case wire code.
QString caseName(CapabilityError::Kind kind)
{
    switch (kind) {
    case CapabilityError::Kind::NotImplemented:
        return QStringLiteral("notImplemented");
    case CapabilityError::Kind::PermissionMissing:
        return QStringLiteral("permissionMissing");
    case CapabilityError::Kind::OutOfBounds:
        return QStringLiteral("outOfBounds");
    case CapabilityError::Kind::TargetNotFound:
        return QStringLiteral("targetNotFound");
    case CapabilityError::Kind::Timeout:
        return QStringLiteral("timeout");
    case CapabilityError::Kind::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString quoted(QString text)
{
    // Backslashes go first: done after the quotes, this would double the backslashes just added.
    // The text a"b comes out as "a\"b".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A failure as the trace shows it: the capability error's case and its quoted message.
QString errorText(const std::exception_ptr& error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. The CapabilityError
    // handler must stay above std::exception, its base, or the case name would be lost.
    try {
        std::rethrow_exception(error);
    } catch (const CapabilityError& e) {
        return caseName(e.kind()) + QLatin1Char('(') + quoted(e.message()) + QLatin1Char(')');
    } catch (const RpcRouterError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erro desconhecido");
    }
}

// Tells a missing or non-string value (nullopt) from an empty string that is really there; callers
// rely on that difference.
std::optional<QString> stringField(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// A number written as a JSON string, such as "12", is not converted and counts as missing.
std::optional<double> numberField(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

// An array counts only when every element is an object.
QList<QJsonObject> objectArray(const QJsonValue& value)
{
    QList<QJsonObject> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue& element : value.toArray()) {
        // One element of another type voids the whole list, including the objects already
        // gathered.
        if (!element.isObject())
            return {};
        out.append(element.toObject());
    }
    return out;
}

// JSON numbers are doubles here, so 3.0 passes as an integer while 3.5 does not.
bool isInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d;
}

// Bytes the decoder flags as invalid give an empty string instead of text with replacement
// characters.
QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// Finds the most readable text for a safety check: a non-blank string as it is, then the first
// non-blank of message, code and id, then the raw JSON, so that the user is shown something for
// odd shapes too.
QString checkMessage(const QJsonValue& value)
{
    if (value.isString() && !value.toString().trimmed().isEmpty())
        return value.toString().trimmed();
    const QJsonObject check = value.toObject();
    for (const char* key : {"message", "code", "id"}) {
        const std::optional<QString> s = stringField(check, key);
        if (s && !s->trimmed().isEmpty())
            return s->trimmed();
    }
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(check).toJson(QJsonDocument::Compact));
    // A QJsonDocument holds only an array or object at the top, so a bare value is wrapped and the
    // brackets cut off again: 42 becomes [42], then 42.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

const char kTransientFinal[] = "Parei por um erro transiente do computer-use (tentei de novo e persistiu). O "
                               "progresso está acima — peça para eu continuar de onde parei.";

} // namespace

// The loop reaches the screen, the input and the clock only through the three callables set here.
// The null checks run at call time, so an agent without a screen or input can be built and fails
// when that part is first used.
ComputerUseAgent::ComputerUseAgent(ScreenCapture* screen, InputSynth* input)
    : m_screen(screen), m_input(input), m_apiUrl(ServiceEndpoints::apiBaseUrl())
{
    m_capture = [this]() -> QCoro::Task<Shot> {
        if (!m_screen)
            throw CapabilityError::failed(QStringLiteral("operate: sem captura de tela"));
        ScreenCapture::AgentCapture capture = co_await m_screen->captureForAgent();
        co_return Shot{std::move(capture.base64), capture.size.toSize(), capture.meta};
    };
    m_perform = [this](QString action, QJsonObject params,
                       std::optional<CaptureMetadata> meta) -> QCoro::Task<QJsonObject> {
        if (!m_input)
            throw CapabilityError::failed(QStringLiteral("operate: sem síntese de entrada"));
        co_return co_await m_input->perform(std::move(action), std::move(params), std::move(meta));
    };
    m_pause = [](std::chrono::milliseconds pause) -> QCoro::Task<> { co_await QCoro::sleepFor(pause); };
}

ComputerUseAgent::~ComputerUseAgent() = default;

// Serves the single operation "run"; another name is reported back with its "operate." prefix.
QCoro::Task<QJsonObject> ComputerUseAgent::handle(QString op, QJsonObject params)
{
    if (op == QLatin1String("run"))
        co_return co_await run(std::move(params));
    throw RpcRouterError::methodNotFound(QStringLiteral("operate.") + op);
}

// Translates a key name from the service, ignoring case, into the name the input side is given.
// DELETE becomes "forwarddelete", while BACKSPACE keeps its own name. Names without a rule are
// just lowercased, so "F5" gives "f5" and "C" gives "c".
QString ComputerUseAgent::mapKey(const QString& remoteName)
{
    const QString upper = remoteName.toUpper();
    if (upper == QLatin1String("ENTER") || upper == QLatin1String("RETURN"))
        return QStringLiteral("return");
    if (upper == QLatin1String("ESC") || upper == QLatin1String("ESCAPE"))
        return QStringLiteral("escape");
    if (upper == QLatin1String("SPACE") || upper == QLatin1String("SPACEBAR"))
        return QStringLiteral("space");
    if (upper == QLatin1String("TAB"))
        return QStringLiteral("tab");
    if (upper == QLatin1String("BACKSPACE"))
        return QStringLiteral("backspace");
    if (upper == QLatin1String("DELETE"))
        return QStringLiteral("forwarddelete");
    if (upper == QLatin1String("CMD") || upper == QLatin1String("COMMAND") ||
        upper == QLatin1String("META") || upper == QLatin1String("SUPER"))
        return QStringLiteral("cmd");
    if (upper == QLatin1String("CTRL") || upper == QLatin1String("CONTROL"))
        return QStringLiteral("ctrl");
    if (upper == QLatin1String("ALT") || upper == QLatin1String("OPTION"))
        return QStringLiteral("alt");
    if (upper == QLatin1String("SHIFT"))
        return QStringLiteral("shift");
    if (upper == QLatin1String("UP") || upper == QLatin1String("DOWN") || upper == QLatin1String("LEFT") ||
        upper == QLatin1String("RIGHT"))
        return upper.toLower();
    return remoteName.toLower();
}

// Sent along with a screenshot when there is no earlier call to answer; later rounds lean on
// previous_response_id for the context.
QString ComputerUseAgent::goalPrompt(const QString& goal)
{
    return QStringLiteral("You are operating this macOS screen directly with mouse and keyboard. Task: ") +
           goal + QStringLiteral(". ") +
           QStringLiteral(
               "Work step by step: read the screenshot, then take the single next UI action to make "
               "progress. ") +
           QString::fromUtf8(
               "When the task is done — or if you genuinely cannot proceed — stop and briefly say "
               "what happened.");
}

// Puts the goal first, then one trace line per step, then the result. An empty finalText drops the
// result section altogether.
QString ComputerUseAgent::summary(const QString& goal, const QStringList& trace, const QString& finalText)
{
    QString text =
        QStringLiteral("Operei a tela para: ") + goal + QLatin1Char('\n') + trace.join(QLatin1Char('\n'));
    if (!finalText.isEmpty())
        text += QStringLiteral("\n\nResultado: ") + finalText;
    return text;
}

// Ends in one of two ways: bad setup (no goal, unfit address, failed capture) throws, while a
// stop, a missing login, a failed request, a pending check, the step limit or a finished task
// answers with text. The texts built by summary keep the trace, so the caller learns what was
// already done on the screen.
QCoro::Task<QJsonObject> ComputerUseAgent::run(QJsonObject params)
{
    const QString goal = params.value(QStringLiteral("goal")).toString().trimmed();
    if (goal.isEmpty())
        throw CapabilityError::failed(
            QString::fromUtf8("operate.run: 'goal' (o que fazer na tela) é obrigatório."));

    // A stop (the user took control) ends this run at its next look, request or action: the
    // engine that asked for it is gone, and the screen is the user's again.
    const quint64 stops = m_stops;
    const auto stopped = [this, stops] { return stops != m_stops; };
    const QString stoppedText = QString::fromUtf8("parado — o usuário assumiu o controle.");

    const std::optional<QString> stored = KeychainStore::shared().oauthToken();
    // Checked before the login test, so a stop that arrives during the token read is reported as a
    // stop.
    if (stopped())
        co_return ToolResult::text(summary(goal, {}, stoppedText));
    if (!stored || stored->isEmpty())
        co_return ToolResult::text(QString::fromUtf8("Não autenticado — faça login para operar a tela."));
    const QString token = *stored;

    const QUrl stepUrl(m_apiUrl.toString() + QLatin1String(kStepPath));
    // Tested before the first capture, so an unfit address ends the run before a screenshot is
    // taken.
    if (!ServiceEndpoints::mayCarryToken(stepUrl))
        throw CapabilityError::failed(
            QString::fromUtf8("operate: o endereço do computer-use (%1) não é https; "
                              "o token não foi enviado.")
                .arg(stepUrl.toString()));

    const QJsonValue maxValue = params.value(QStringLiteral("max_steps"));
    // A missing or fractional max_steps falls back to m_maxSteps. The clamp works on doubles
    // before the cast, since converting something like 1e12 straight to int would be undefined; 0
    // or -5 becomes 1.
    double requested = isInteger(maxValue) ? maxValue.toDouble() : double(m_maxSteps);
    const int limit = int(std::clamp(requested, 1.0, double(kStepLimitCeiling)));

    // These carry over between rounds: the id of the last response, the call that the next
    // screenshot answers, and the checks acknowledged with it.
    std::optional<QString> previousId;
    std::optional<QString> callId;
    QJsonArray checksToAcknowledge;
    QStringList trace;

    for (int step = 1; step <= limit; ++step) {
        if (stopped())
            co_return ToolResult::text(summary(goal, trace, stoppedText));
        // Suspends, so the stop test is repeated right after it. An exception from the capture is
        // not caught here and leaves run.
        const Shot shot = co_await m_capture();
        if (stopped())
            co_return ToolResult::text(summary(goal, trace, stoppedText));
        const QString dataUrl = QStringLiteral("data:image/png;base64,") + shot.base64Png;
        QJsonObject input;
        // With a call to answer, the fresh screenshot is sent as that call's output. Without one,
        // in the first round or after an action that had no call_id, the goal is stated again
        // beside the image.
        if (callId) {
            input = QJsonObject{{QStringLiteral("type"), QStringLiteral("computer_call_output")},
                                {QStringLiteral("call_id"), *callId},
                                {QStringLiteral("acknowledged_safety_checks"), checksToAcknowledge},
                                {QStringLiteral("output"),
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("computer_screenshot")},
                                             {QStringLiteral("image_url"), dataUrl}}}};
        } else {
            input =
                QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                            {QStringLiteral("content"),
                             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                                    {QStringLiteral("text"), goalPrompt(goal)}},
                                        QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                                                    {QStringLiteral("image_url"), dataUrl}}}}};
        }

        const QString prefix = QStringLiteral("passo %1: ").arg(step);
        QJsonObject response;
        std::exception_ptr stepError;
        try {
            response = co_await callStep(token, input, previousId, shot.size.width(), shot.size.height());
        } catch (...) {
            stepError = std::current_exception();
        }
        // callStep has already used up its retries, so the run ends here. It answers with text
        // instead of throwing, which keeps the trace of the steps already performed.
        if (stepError) {
            trace << prefix + errorText(stepError);
            co_return ToolResult::text(summary(goal, trace, QString::fromUtf8(kTransientFinal)));
        }

        // The request may have taken long; without this test an action could still be performed
        // after the user took control.
        if (stopped())
            co_return ToolResult::text(summary(goal, trace, stoppedText));
        // Replaced in every round, even by nullopt: a response without a string id makes the next
        // request go out without previous_response_id.
        previousId = stringField(response, "id");

        // If the output holds several computer calls, the last one wins. Message texts are
        // gathered too but used only when there is no action to perform.
        std::optional<QJsonObject> computerCall;
        QStringList texts;
        for (const QJsonObject& item : objectArray(response.value(QStringLiteral("output")))) {
            const std::optional<QString> type = stringField(item, "type");
            if (type == QLatin1String("computer_call")) {
                computerCall = item;
            } else if (type == QLatin1String("message")) {
                for (const QJsonObject& part : objectArray(item.value(QStringLiteral("content")))) {
                    if (const std::optional<QString> t = stringField(part, "text"))
                        texts << *t;
                }
            }
        }

        // A call without an action object is treated like no call at all and ends the run below.
        if (computerCall && computerCall->value(QStringLiteral("action")).isObject()) {
            const QJsonObject action = computerCall->value(QStringLiteral("action")).toObject();
            // The service wants a person to confirm this action: nothing is performed, and the
            // checks go back to the agent so that it asks the user. A malformed list still holds
            // checks nobody has seen, so it stops the run too.
            const QJsonValue checksValue = computerCall->value(QStringLiteral("pending_safety_checks"));
            const QJsonArray checks = checksValue.isArray() ? checksValue.toArray() : QJsonArray();
            if (!checks.isEmpty()) {
                trace << prefix +
                             QString::fromUtf8("verificação de segurança pendente — nenhuma ação executada");
                QString finalText = QString::fromUtf8(
                    "O computer-use pediu confirmação de segurança antes de agir; parei sem executar a ação. "
                    "Pergunte ao usuário antes de continuar:");
                // The elements may be any JSON value, since checkMessage copes with strings,
                // objects and the rest.
                for (const QJsonValue& check : checks)
                    finalText += QStringLiteral("\n- ") + checkMessage(check);
                co_return ToolResult::text(summary(goal, trace, finalText));
            }
            callId = stringField(*computerCall, "call_id");
            // A round with entries in checks has already returned above, so the next output
            // acknowledges none.
            checksToAcknowledge = QJsonArray();

            QString line;
            std::exception_ptr actionError;
            try {
                line = prefix + co_await execute(action, shot.meta);
            } catch (...) {
                actionError = std::current_exception();
            }
            // A failed action does not end the run: the line goes into the trace and the next
            // screenshot shows the service where things stand. The line reads like: passo 3: falha
            // ao executar (click): outOfBounds("...").
            if (actionError) {
                const QString type = stringField(action, "type").value_or(QStringLiteral("?"));
                line = prefix + QStringLiteral("falha ao executar (") + type + QStringLiteral("): ") +
                       errorText(actionError);
            }
            trace << line;
            continue;
        }

        // A response without an action means the service is finished, and its words become the
        // result. With no words, the trace gets a stock phrase and the summary has no result
        // section.
        const QString finalText = texts.join(QLatin1Char(' ')).trimmed();
        trace << prefix + QString::fromUtf8("fim — ") +
                     (finalText.isEmpty() ? QString::fromUtf8("sem mais ações") : finalText);
        co_return ToolResult::text(summary(goal, trace, finalText));
    }

    // Reached only when each permitted step asked for an action. The last action was attempted,
    // but no later capture shows its effect.
    co_return ToolResult::text(
        summary(goal, trace, QStringLiteral("(teto de %1 passos atingido)").arg(limit)));
}

// Posts one step and returns the first 200 answer whose body is a JSON object, trying up to three
// times; otherwise throws with the last error. The arguments are taken by value so that they live
// in the coroutine frame across the suspensions.
QCoro::Task<QJsonObject> ComputerUseAgent::callStep(QString token, QJsonObject input,
                                                    std::optional<QString> prevId, int width, int height)
{
    // The service's coordinates refer to this size, and planAction later clamps them to
    // meta.sentSize, so both must describe the same image or clicks land in the wrong place.
    QJsonObject body{{QStringLiteral("input"), QJsonArray{input}},
                     {QStringLiteral("display_width"), width},
                     {QStringLiteral("display_height"), height}};
    if (prevId)
        body.insert(QStringLiteral("previous_response_id"), *prevId);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QUrl url(m_apiUrl.toString() + QLatin1String(kStepPath));
    if (!url.isValid() || payload.isEmpty() || !ServiceEndpoints::mayCarryToken(url))
        throw CapabilityError::failed(QStringLiteral("operate: falha ao montar o request"));

    // Created on first use and kept for later steps; the parent deletes it along with the agent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    QString lastError = QStringLiteral("desconhecido");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader(QByteArrayLiteral("authorization"),
                             QByteArrayLiteral("Bearer ") + token.toUtf8());
        // In milliseconds, so 60 seconds for each attempt. A timeout aborts the reply, which then
        // counts as a transport failure below and is retried.
        request.setTransferTimeout(60000);
        // A redirect would carry the token to a place nobody chose.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Released with deleteLater because the coroutine may resume from within the reply's own
        // finished signal, where a direct delete is not allowed. The deleter runs on each way out
        // of the attempt.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
            m_network->post(request, payload), [](QNetworkReply* r) { r->deleteLater(); });
        co_await reply.get();

        bool retry = true;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int errorCode = int(reply->error());
        // Qt's codes below 200 are network and proxy errors, and the 300s are protocol errors.
        // HTTP statuses map outside these ranges (404 is error 203), so they go to the status
        // branch with their body.
        const bool transportFailed =
            (errorCode > 0 && errorCode < 200) || (errorCode >= 300 && errorCode < 400);
        if (!statusAttribute.isValid() || transportFailed) {
            VuskLog::log(QStringLiteral("erro"), QStringLiteral("operate: ") + NetworkFailure::technical(*reply));
            lastError = QStringLiteral("rede: ") + NetworkFailure::describe(*reply);
        } else {
            const int status = statusAttribute.toInt();
            const QByteArray bytes = reply->readAll();
            if (status == 200) {
                QJsonParseError parseError;
                const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
                if (parseError.error == QJsonParseError::NoError && doc.isObject())
                    co_return doc.object();
                lastError = QString::fromUtf8("resposta inválida");
            } else {
                // The body is filled in last, so a "%1" inside it is not taken for a placeholder.
                lastError = QStringLiteral("HTTP %1: %2")
                                .arg(status)
                                .arg(TextCut::leftGraphemes(decodeUtf8(bytes), 160));
                // Server errors may pass, so they are tried again; a 401 or an unfollowed 302
                // would only repeat and ends the loop at once. A 200 with an unreadable body keeps
                // retry true.
                retry = status >= 500;
            }
        }
        if (!retry)
            break;
        // Waits 800 ms after the first attempt and 1600 ms after the second; after the third there
        // is nothing left to wait for.
        if (attempt < 3)
            co_await m_pause(std::chrono::milliseconds(800 * attempt));
    }
    throw CapabilityError::failed(QStringLiteral("operate: computer-use falhou (") + lastError +
                                  QLatin1Char(')'));
}

namespace {

// What one remote action comes to: the input to send, if any, and how the trace describes it.
struct PlannedAction
{
    QString description;
    // Empty when there is nothing to send; execute then only reports the description.
    std::optional<QString> name;
    QJsonObject params;
    // Set for actions with screen coordinates, which need the capture to be placed on the display;
    // typing, keys and waiting go without.
    std::optional<CaptureMetadata> meta;
};

// Only translates and performs nothing. An incomplete or unknown action gives a plan with a
// description alone, so the run goes on and the trace tells why nothing happened.
PlannedAction planAction(const QJsonObject& action, const CaptureMetadata& meta)
{
    const QString type = stringField(action, "type").value_or(QString());
    const double width = meta.sentSize.width();
    const double height = meta.sentSize.height();
    auto clampedCoord = [&]() -> std::optional<QPointF> {
        const std::optional<double> x = numberField(action, "x");
        const std::optional<double> y = numberField(action, "y");
        if (!x || !y)
            return std::nullopt;
        // Keeps the point on the image: at 1280 by 800, (1300, -5) becomes (1279, 0). The lower
        // bound is applied last, so an empty size still gives 0, where std::clamp would be
        // undefined because its bounds cross.
        return QPointF(std::max(0.0, std::min(*x, width - 1)), std::max(0.0, std::min(*y, height - 1)));
    };
    auto coordinate = [](QPointF p) { return QJsonArray{p.x(), p.y()}; };
    // Whole numbers for the trace only; the parameters keep the fractions, so 12.7 is shown as 12
    // but sent as 12.7.
    auto described = [](QPointF p) {
        return QStringLiteral(" (%1,%2)").arg(qint64(std::trunc(p.x()))).arg(qint64(std::trunc(p.y())));
    };
    const QString coordKey = QStringLiteral("coordinate");

    if (type == QLatin1String("click") || type == QLatin1String("double_click")) {
        const std::optional<QPointF> point = clampedCoord();
        if (!point)
            return PlannedAction{type + QStringLiteral(" sem coordenada")};
        QString name = QStringLiteral("double_click");
        if (type == QLatin1String("click")) {
            // An absent or unrecognised button counts as left. A double click does not look at the
            // button.
            const QString button = stringField(action, "button").value_or(QStringLiteral("left"));
            if (button == QLatin1String("right"))
                name = QStringLiteral("right_click");
            else if (button == QLatin1String("wheel") || button == QLatin1String("middle"))
                name = QStringLiteral("middle_click");
            else
                name = QStringLiteral("left_click");
        }
        return PlannedAction{name + described(*point), name, QJsonObject{{coordKey, coordinate(*point)}},
                             meta};
    }
    if (type == QLatin1String("move")) {
        const std::optional<QPointF> point = clampedCoord();
        if (!point)
            return PlannedAction{QStringLiteral("move sem coordenada")};
        return PlannedAction{QStringLiteral("move") + described(*point), QStringLiteral("mouse_move"),
                             QJsonObject{{coordKey, coordinate(*point)}}, meta};
    }
    if (type == QLatin1String("scroll")) {
        // Without a full coordinate pair the scroll happens at the centre of the image.
        const QPointF point = clampedCoord().value_or(QPointF(width / 2, height / 2));
        const double dx = numberField(action, "scroll_x").value_or(0);
        const double dy = numberField(action, "scroll_y").value_or(0);
        // Only the larger axis is used and the other is dropped; a tie goes to vertical, so a
        // scroll without distances becomes one step down.
        const bool vertical = std::abs(dx) <= std::abs(dy);
        const QString direction = vertical ? (dy >= 0 ? QStringLiteral("down") : QStringLiteral("up"))
                                           : (dx >= 0 ? QStringLiteral("right") : QStringLiteral("left"));
        // One step per full 100 units, held between 1 and 10: -350 on y gives "up" with 3, 40
        // gives 1 and 2500 gives 10. Clamping before the cast keeps huge values within int.
        const double amount = std::clamp(std::trunc(std::abs(vertical ? dy : dx) / 100.0), 1.0, 10.0);
        const int steps = int(amount);
        return PlannedAction{QStringLiteral("scroll %1 x%2").arg(direction).arg(steps),
                             QStringLiteral("scroll"),
                             QJsonObject{{coordKey, coordinate(point)},
                                         {QStringLiteral("scroll_direction"), direction},
                                         {QStringLiteral("scroll_amount"), steps}},
                             meta};
    }
    if (type == QLatin1String("type")) {
        const QString text = stringField(action, "text").value_or(QString());
        // The trace shows a shortened text while the parameters carry all of it. A missing text is
        // still sent, as an empty string.
        return PlannedAction{QStringLiteral("type \"") + TextCut::leftGraphemes(text, 30) + QLatin1Char('"'),
                             QStringLiteral("type"), QJsonObject{{QStringLiteral("text"), text}},
                             std::nullopt};
    }
    if (type == QLatin1String("keypress")) {
        QStringList keys;
        const QJsonValue keysValue = action.value(QStringLiteral("keys"));
        if (keysValue.isArray()) {
            for (const QJsonValue& k : keysValue.toArray()) {
                // One bad entry discards the whole chord, since the remaining keys could form a
                // different shortcut. A good list such as CTRL, C becomes "ctrl+c".
                if (!k.isString()) {
                    keys.clear();
                    break;
                }
                keys << ComputerUseAgent::mapKey(k.toString());
            }
        }
        const QString chord = keys.join(QLatin1Char('+'));
        if (chord.isEmpty())
            return PlannedAction{QStringLiteral("key ")};
        return PlannedAction{QStringLiteral("key ") + chord, QStringLiteral("key"),
                             QJsonObject{{QStringLiteral("text"), chord}}, std::nullopt};
    }
    if (type == QLatin1String("drag")) {
        QList<QPointF> path;
        const QJsonValue pathValue = action.value(QStringLiteral("path"));
        if (pathValue.isArray()) {
            for (const QJsonValue& p : pathValue.toArray()) {
                const QJsonObject o = p.toObject();
                const std::optional<double> x = numberField(o, "x");
                const std::optional<double> y = numberField(o, "y");
                // A single unusable point voids the path, so that the drag does not begin or end
                // somewhere the service did not ask for.
                if (!p.isObject() || !x || !y) {
                    path.clear();
                    break;
                }
                path << QPointF(*x, *y);
            }
        }
        if (path.isEmpty())
            return PlannedAction{QStringLiteral("drag sem path")};
        // Only the ends of the path matter here; the points between are not passed on. With a
        // single point, start and end are the same.
        return PlannedAction{QStringLiteral("drag"), QStringLiteral("left_click_drag"),
                             QJsonObject{{QStringLiteral("start_coordinate"), coordinate(path.first())},
                                         {coordKey, coordinate(path.last())}},
                             meta};
    }
    if (type == QLatin1String("wait")) {
        // The duration is fixed; fields of the action are not consulted.
        return PlannedAction{QStringLiteral("wait"), QStringLiteral("wait"),
                             QJsonObject{{QStringLiteral("duration"), 1.0}}, std::nullopt};
    }
    // Nothing to send, because the next round begins with a fresh capture anyway.
    if (type == QLatin1String("screenshot"))
        return PlannedAction{QStringLiteral("screenshot")};
    return PlannedAction{QString::fromUtf8("ação não suportada: ") + type};
}

} // namespace

// Returns the description only after the input has gone through. If m_perform throws, the
// description is lost and run writes a failure line from the exception instead.
QCoro::Task<QString> ComputerUseAgent::execute(QJsonObject action, CaptureMetadata meta)
{
    PlannedAction planned = planAction(action, meta);
    if (planned.name)
        co_await m_perform(*planned.name, planned.params, planned.meta);
    co_return planned.description;
}
