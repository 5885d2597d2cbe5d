#include "HeadlessRunner.h"

#include "CliRunner.h"
#include "KeychainStore.h"
#include "McpConfig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <optional>

namespace {

// The one-shot hand-over of a run's result to the suspended run().
struct RunResult
{
    std::optional<QString> text;
    std::coroutine_handle<> waiting;
};

struct RunResultAwaiter
{
    std::shared_ptr<RunResult> result;

    bool await_ready() const noexcept { return result->text.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { result->waiting = handle; }
    QString await_resume() const { return *result->text; }
};

QString stringOrEmpty(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

// One run: its own engine, the collected text and the time limit.
class HeadlessSession : public QObject, public std::enable_shared_from_this<HeadlessSession>
{
public:
    HeadlessSession(std::shared_ptr<RunResult> cont, std::function<void(HeadlessSession*)> onDone,
                    const QString& enginePath, const QString& pairingToken, HeadlessRunner::CallCheck check,
                    QObject* runnerOwner)
        : m_runner(new CliRunner(enginePath, runnerOwner)), m_onDone(std::move(onDone)),
          m_check(std::move(check)), m_cont(std::move(cont))
    {
        m_runner->setPairingToken(pairingToken);
    }

    ~HeadlessSession() override
    {
        // The engine had SIGTERM; let it end before its runner goes (which would SIGKILL it).
        CliRunner* runner = m_runner;
        if (!runner)
            return;
        runner->disconnect(this);
        if (!runner->hasLiveProcesses()) {
            runner->deleteLater();
            return;
        }
        connect(runner, &CliRunner::exited, runner, &QObject::deleteLater);
        QTimer::singleShot(5000, runner, &QObject::deleteLater);
    }

    void start(const QString& token, const QString& apiUrl, const QString& cwd, const QString& mcpPath,
               const QString& prompt, std::chrono::milliseconds timeLimit,
               const HeadlessRunner::TimeLimitScheduler& scheduleTimeLimit)
    {
        connect(m_runner, &CliRunner::eventReceived, this,
                [this](const QJsonObject& event) { handle(event); });
        connect(m_runner, &CliRunner::exited, this,
                [this](int, const QString&) { finish(collected(QStringLiteral("Encerrado."))); });
        QString error;
        if (!m_runner->spawn(token, apiUrl, cwd, mcpPath, &error)) {
            finish(QStringLiteral("Falha ao iniciar a tarefa agendada: ") + error);
            return;
        }
        m_runner->sendUserMessage(prompt);
        m_timeLimitGuard = new QObject(this);
        scheduleTimeLimit(timeLimit, m_timeLimitGuard, [this] {
            finish(collected(QStringLiteral("Tempo esgotado na tarefa agendada.")));
        });
    }

    void handle(const QJsonObject& event)
    {
        const QString type = stringOrEmpty(event, QLatin1String("type"));
        if (type == QLatin1String("control_request")) {
            const QJsonValue request = event.value(QLatin1String("request"));
            if (!request.isObject())
                return;
            const QJsonObject asked = request.toObject();
            const QJsonValue subtype = asked.value(QLatin1String("subtype"));
            if (subtype.isString() && subtype.toString() != QLatin1String("can_use_tool"))
                return;
            const QString requestId = stringOrEmpty(event, QLatin1String("request_id"));
            const QString toolUseId = stringOrEmpty(asked, QLatin1String("tool_use_id"));
            if (!m_check) {
                m_runner->sendControlResponse(requestId, toolUseId, true);
                return;
            }
            const QJsonValue input = asked.value(QLatin1String("input"));
            m_checks.append(Call{requestId, toolUseId, stringOrEmpty(asked, QLatin1String("tool_name")),
                                 input.isObject() ? std::optional(input.toObject()) : std::nullopt});
            nextCheck();
        } else if (type == QLatin1String("assistant")) {
            const QJsonValue message = event.value(QLatin1String("message"));
            const QJsonValue content = message.toObject().value(QLatin1String("content"));
            if (!message.isObject() || !content.isArray())
                return;
            const QJsonArray blocks = content.toArray();
            for (const QJsonValue& block : blocks) {
                if (!block.isObject())
                    return;
            }
            for (const QJsonValue& block : blocks) {
                const QJsonObject object = block.toObject();
                const QJsonValue text = object.value(QLatin1String("text"));
                if (stringOrEmpty(object, QLatin1String("type")) == QLatin1String("text") && text.isString())
                    m_assistant += text.toString();
            }
        } else if (type == QLatin1String("result")) {
            finish(collected(QStringLiteral("Concluído.")));
        }
    }

    void finish(const QString& text)
    {
        if (!m_cont)
            return;
        const std::shared_ptr<HeadlessSession> keep = shared_from_this();
        const std::shared_ptr<RunResult> cont = std::move(m_cont);
        m_cont.reset();
        // Without its context the time limit never fires.
        if (m_timeLimitGuard) {
            m_timeLimitGuard->deleteLater();
            m_timeLimitGuard = nullptr;
        }
        if (m_runner) {
            m_runner->disconnect(this);
            m_runner->kill();
        }
        m_onDone(this);
        cont->text = text;
        if (const std::coroutine_handle<> waiting = std::exchange(cont->waiting, {}))
            waiting.resume();
    }

    void cancel() { finish(QStringLiteral("Tarefa agendada abortada (pânico).")); }

private:
    struct Call
    {
        QString requestId;
        QString toolUseId;
        QString toolName;
        std::optional<QJsonObject> input;
    };

    // The check reads a call's whole input, which may be megabytes: it runs on a worker, one call
    // at a time in the order the engine asked, so the answers keep that order and the app's
    // thread stays free. The engine waits for each answer meanwhile.
    void nextCheck()
    {
        if (m_checking || m_checks.isEmpty())
            return;
        m_checking = true;
        const Call call = m_checks.first();
        std::weak_ptr<HeadlessSession> self = weak_from_this();
        QThreadPool::globalInstance()->start([self, check = m_check, call] {
            std::optional<QString> why = check(call.toolName, call.input);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, why = std::move(why)] {
                    if (const std::shared_ptr<HeadlessSession> session = self.lock())
                        session->checked(why);
                },
                Qt::QueuedConnection);
        });
    }

    void checked(const std::optional<QString>& why)
    {
        m_checking = false;
        if (m_checks.isEmpty())
            return;
        const Call call = m_checks.takeFirst();
        // A run that ended meanwhile has no engine left to answer.
        if (!m_cont || !m_runner) {
            m_checks.clear();
            return;
        }
        if (why) {
            if (!m_refused)
                m_refused = *why;
            m_runner->sendControlResponse(call.requestId, call.toolUseId, false, *why);
        } else {
            m_runner->sendControlResponse(call.requestId, call.toolUseId, true);
        }
        nextCheck();
    }

    // The run's text at its end: a refusal first, then what the assistant said; `silent` when
    // there is neither.
    QString collected(const QString& silent) const
    {
        if (!m_refused)
            return m_assistant.isEmpty() ? silent : m_assistant;
        const QString refusal = QStringLiteral("Recusado: ") + *m_refused;
        return m_assistant.isEmpty() ? refusal : refusal + u'\n' + m_assistant;
    }

    QPointer<CliRunner> m_runner;
    std::function<void(HeadlessSession*)> m_onDone;
    HeadlessRunner::CallCheck m_check;
    QString m_assistant;
    std::optional<QString> m_refused;
    std::shared_ptr<RunResult> m_cont;
    QObject* m_timeLimitGuard = nullptr;
    QList<Call> m_checks;
    bool m_checking = false;
};

HeadlessRunner::HeadlessRunner(const QString& socketPath, const QString& pairingToken, const QString& apiUrl,
                               QObject* parent)
    : QObject(parent), m_socketPath(socketPath), m_pairingToken(pairingToken), m_apiUrl(apiUrl),
      m_enginePath(CliRunner::defaultEnginePath()), m_bridgePath(McpConfig::defaultBridgePath())
{
    setTimeLimitScheduler({});
}

void HeadlessRunner::setTimeLimitScheduler(TimeLimitScheduler scheduler)
{
    if (!scheduler) {
        scheduler = [](std::chrono::milliseconds limit, QObject* context, std::function<void()> expire) {
            QTimer::singleShot(limit, context, std::move(expire));
        };
    }
    m_timeLimitScheduler = std::move(scheduler);
}

HeadlessRunner::~HeadlessRunner()
{
    cancelAll();
}

QString HeadlessRunner::writeMcpConfig(QString* error)
{
    return McpConfig::write(QString::fromLatin1(McpConfig::kHeadlessFileName), m_bridgePath, m_socketPath,
                            error);
}

QCoro::Task<QString> HeadlessRunner::run(QString prompt)
{
    // Reading the secret store waits on the event loop: a panic (or the runner's end) can come
    // in meanwhile, before this run has an engine to stop.
    const quint64 generation = m_cancelGeneration;
    QPointer<HeadlessRunner> alive(this);
    const std::optional<QString> token = KeychainStore::shared().oauthToken();
    if (!alive || generation != m_cancelGeneration)
        co_return QStringLiteral("Tarefa agendada abortada (pânico).");
    if (!token || token->isEmpty())
        co_return QStringLiteral("Não autenticado — entre na sua conta para as tarefas agendadas rodarem.");

    QString error;
    const QString configPath = writeMcpConfig(&error);
    if (configPath.isEmpty())
        co_return QStringLiteral("Falha ao preparar a tarefa: ") + error;

    auto result = std::make_shared<RunResult>();
    QPointer<HeadlessRunner> self(this);
    // Sessions are deleted from the event loop: a run often ends inside one of its own signals.
    auto session = std::shared_ptr<HeadlessSession>(
        new HeadlessSession(
            result,
            [self](HeadlessSession* done) {
                if (!self)
                    return;
                std::erase_if(self->m_sessions, [done](const auto& s) { return s.get() == done; });
            },
            m_enginePath, m_pairingToken, m_callCheck, this),
        [](HeadlessSession* s) { s->deleteLater(); });
    m_sessions.push_back(session);
    session->start(*token, m_apiUrl, QDir::homePath(), configPath, prompt, m_timeLimit, m_timeLimitScheduler);
    session.reset();
    // A named awaiter: g++ 12 mishandles temporaries inside a co_await expression.
    RunResultAwaiter awaiter{result};
    const QString text = co_await awaiter;
    co_return text;
}

void HeadlessRunner::cancelAll()
{
    ++m_cancelGeneration;
    const std::vector<std::shared_ptr<HeadlessSession>> taken = std::exchange(m_sessions, {});
    for (const auto& session : taken)
        session->cancel();
}
