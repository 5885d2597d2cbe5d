/*
 * Runs the engine as a child process and exchanges JSON lines with it. spawn() gives each launch a
 * new generation number; output passes through the child's assembler into its waiting queue, and
 * deliver() hands it out one event at a time. A long line is parsed on a pool thread and returns
 * through the application's event loop, holding the queue meanwhile. An exit status is kept until
 * the queue is empty, so the last events come before exited(). Log summaries and the
 * standard-error text pass through redact() before they leave.
 */
#include "CliRunner.h"

#include "DataBox.h"
#include "EngineProcessGroups.h"
#include "NDJSONAssembler.h"
#include "SystemPrompt.h"
#include "TextCut.h"
#include "VuskLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QUuid>

#include <csignal>
#include <deque>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kRedacted = QStringLiteral("[token omitido]");

// A missing key and a value of another type both give the fallback.
QString stringField(const QJsonObject& object, QLatin1String key, const QString& fallback = QString())
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// `clean` runs on the assistant's text before it is cut, so that a secret the cut would split
// can still be recognised.
QString summarizeEvent(const QJsonObject& event, const std::function<QString(QString)>& clean)
{
    const QString type = stringField(event, QLatin1String("type"), QStringLiteral("?"));
    if (type == QLatin1String("assistant")) {
        const QJsonValue message = event.value(QLatin1String("message"));
        const QJsonValue content = message.toObject().value(QLatin1String("content"));
        if (!message.isObject() || !content.isArray())
            return type;
        const QJsonArray blocks = content.toArray();
        QString texts;
        QStringList names;
        // Checked before anything is collected: one block that is not an object reduces the
        // summary to the bare type.
        for (const QJsonValue& value : blocks) {
            if (!value.isObject())
                return type;
        }
        for (const QJsonValue& value : blocks) {
            const QJsonObject block = value.toObject();
            const QString blockType = stringField(block, QLatin1String("type"));
            const QJsonValue text = block.value(QLatin1String("text"));
            const QJsonValue name = block.value(QLatin1String("name"));
            if (blockType == QLatin1String("text") && text.isString())
                texts += text.toString();
            else if (blockType == QLatin1String("tool_use") && name.isString())
                names << name.toString();
        }
        // Text "Oi" with the tools Read and Bash gives: assistant · txt="Oi" · tool_use=Read,Bash.
        // Several text blocks are joined without a separator.
        QString summary = type;
        if (!texts.isEmpty()) {
            if (clean)
                texts = clean(std::move(texts));
            summary += QStringLiteral(" · txt=\"") + TextCut::leftGraphemes(texts, 140) + QLatin1Char('"');
        }
        if (!names.isEmpty())
            summary += QStringLiteral(" · tool_use=") + names.join(QLatin1Char(','));
        return summary;
    }
    if (type == QLatin1String("control_request")) {
        return QStringLiteral("control_request tool=") +
               stringField(event.value(QLatin1String("request")).toObject(), QLatin1String("tool_name"),
                           QStringLiteral("?"));
    }
    if (type == QLatin1String("result")) {
        // Anything but a JSON true, a missing field included, is logged as false.
        const QJsonValue isError = event.value(QLatin1String("is_error"));
        return QStringLiteral("result ") + stringField(event, QLatin1String("subtype")) +
               QStringLiteral(" isError=") +
               ((isError.isBool() && isError.toBool()) ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (type == QLatin1String("system"))
        return QStringLiteral("system ") + stringField(event, QLatin1String("subtype"));
    return type;
}

} // namespace

// One launched process with its own line buffer.
struct CliRunner::Child : QObject
{
    explicit Child(QObject* parent) : QObject(parent), process(new QProcess(this)) {}

    QProcess* process;
    NDJSONAssembler assembler;
    // Equal to the runner's m_generation only for the engine launched last.
    quint64 generation = 0;
    // Kept here because QProcess gives no process id once the process has ended.
    pid_t pid = 0;
    QElapsedTimer terminated; // since SIGTERM was sent; invalid before
    // Complete lines not delivered yet, in the order they were written: they wait behind a long
    // line that is being parsed.
    std::deque<NDJSONAssembler::Line> waiting;
    bool parsing = false;          // the first waiting line is on a worker
    std::optional<int> exitStatus; // the process has ended; reported once `waiting` is empty
};

QString CliRunner::defaultEnginePath()
{
    // An app in /opt/x/bin gives /opt/x/libexec/vandrelis-vusk/vandrelis; cleanPath() resolves the
    // ".." in the text without looking at the disk.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QLatin1String("/../libexec/vandrelis-vusk/vandrelis"));
}

const QString& CliRunner::systemPrompt()
{
    return SystemPrompt::text();
}

CliRunner::CliRunner(QObject* parent) : CliRunner(defaultEnginePath(), parent) {}

CliRunner::CliRunner(const QString& enginePath, QObject* parent)
    : QObject(parent), m_enginePath(enginePath), m_stderr(std::make_unique<DataBox>())
{
}

CliRunner::~CliRunner()
{
    // Nothing is reported from here on; engines still running are ended, not left behind. They
    // get SIGTERM and a short grace to end their own children; only then SIGKILL.
    for (Child* child : m_children) {
        // Cut before any waiting, since waitForFinished() can emit signals that would run the
        // handlers of a runner being destroyed.
        child->process->disconnect(this);
        // An engine that kill() already signalled keeps its running timer, so its grace counts
        // from that moment.
        if (child->process->state() != QProcess::NotRunning && !child->terminated.isValid()) {
            child->process->terminate();
            child->terminated.start();
        }
    }
    for (Child* child : m_children) {
        if (child->process->state() == QProcess::NotRunning)
            continue;
        // Every engine was signalled before the first wait, so the graces overlap instead of
        // adding up. With a grace of 2000 ms and a signal sent 500 ms ago, 1500 ms are left. The
        // test for a positive rest also matters because waitForFinished(-1) would wait without
        // limit.
        const qint64 left = m_stopGrace.count() - child->terminated.elapsed();
        if (left > 0 && child->process->waitForFinished(int(left)))
            continue;
        child->process->kill();
        child->process->waitForFinished(5000);
    }
    // Only the process groups are forgotten here; the Child objects are QObject children of this
    // runner and are deleted with it.
    for (Child* child : m_children)
        EngineProcessGroups::remove(child->pid);
}

QStringList CliRunner::arguments(const QString& mcpConfigPath)
{
    QStringList args{QStringLiteral("--print"),
                     QStringLiteral("--output-format"),
                     QStringLiteral("stream-json"),
                     QStringLiteral("--verbose"),
                     QStringLiteral("--input-format"),
                     QStringLiteral("stream-json"),
                     QStringLiteral("--permission-prompt-tool"),
                     QStringLiteral("stdio"),
                     QStringLiteral("--append-system-prompt"),
                     systemPrompt()};
    if (!mcpConfigPath.isEmpty())
        args << QStringLiteral("--mcp-config") << mcpConfigPath;
    return args;
}

QProcessEnvironment CliRunner::environment(const QProcessEnvironment& inherited, const QString& accessToken,
                                           const QString& apiUrl, const QString& pairingToken)
{
    QProcessEnvironment env = inherited;
    const QString pairing = QStringLiteral("QX_VUSK_PAIRING_TOKEN");
    // Removed even when no token was given, so that an inherited one does not reach the engine.
    env.remove(pairing);
    if (!pairingToken.isEmpty())
        env.insert(pairing, pairingToken);
    const QString one = QStringLiteral("1");
    env.insert(QStringLiteral("VANDRELIS_CODE_OAUTH_TOKEN"), accessToken);
    env.insert(QStringLiteral("KORVO_BASE_URL"), apiUrl);
    env.insert(QStringLiteral("VANDRELIS_CODE_ENVIRONMENT_KIND"), QStringLiteral("bridge"));
    env.insert(QStringLiteral("VANDRELIS_CLIENT_SOURCE"), QStringLiteral("vusk"));
    env.insert(QStringLiteral("KORVO_CUSTOM_HEADERS"), QStringLiteral("x-qx-client: vusk"));
    env.insert(QStringLiteral("CI"), one);
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("NO_COLOR"), one);
    // These may come from the inherited environment; the engine is to see the access token set
    // above and not them.
    env.remove(QStringLiteral("KORVO_API_KEY"));
    env.remove(QStringLiteral("KORVO_AUTH_TOKEN"));
    env.remove(QStringLiteral("VANDRELIS_CODE_FORCE_SANDBOX"));
    env.insert(QStringLiteral("VANDRELIS_CODE_DISABLE_AUTO_MEMORY"), one);
    env.insert(QStringLiteral("VANDRELIS_CODE_DISABLE_FILE_CHECKPOINTING"), one);
    env.insert(QStringLiteral("VANDRELIS_CODE_DISABLE_BACKGROUND_TASKS"), one);
    env.insert(QStringLiteral("VANDRELIS_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), one);
    // An existing value is extended, not replaced: "--no-warnings" becomes "--no-warnings
    // --dns-result-order=ipv4first".
    const QString nodeOptions = QStringLiteral("NODE_OPTIONS");
    const QString dnsOrder = QStringLiteral("--dns-result-order=ipv4first");
    if (env.contains(nodeOptions))
        env.insert(nodeOptions, env.value(nodeOptions) + QLatin1Char(' ') + dnsOrder);
    else
        env.insert(nodeOptions, dnsOrder);
    return env;
}

bool CliRunner::spawn(const QString& accessToken, const QString& apiUrl, const QString& cwd,
                      const QString& mcpConfigPath, QString* error)
{
    // This only sends the signal. The old engine stays in m_children until its end is seen, and
    // the new generation number below silences it.
    if (m_running)
        kill();

    auto* child = new Child(this);
    QProcess* process = child->process;
    process->setProgram(m_enginePath);
    process->setArguments(arguments(mcpConfigPath));
    process->setWorkingDirectory(cwd);
    process->setProcessEnvironment(
        environment(QProcessEnvironment::systemEnvironment(), accessToken, apiUrl, m_pairingToken));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const pid_t appPid = ::getpid();
    // The modifier runs in the forked child before the engine's program is loaded, where only
    // plain system calls are suitable; hence the parent's id is fetched beforehand.
    process->setChildProcessModifier([appPid] {
        // No engine outlives the app, also when the app is killed. Its own process group lets a
        // forced end of the app reach whatever the engine leaves in it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The app may have died between the fork and prctl(). No signal would come then, so the
        // child ends itself.
        if (::getppid() != appPid)
            ::_exit(127);
        ::setpgid(0, 0);
    });

    connect(process, &QProcess::readyReadStandardOutput, this, [this, child] { readOutput(child); });
    connect(process, &QProcess::readyReadStandardError, this, [this, child] { readError(child); });
    connect(process, &QProcess::finished, this, [this, child](int code, QProcess::ExitStatus) {
        // A crash reports the number of the signal that ended the process as its code.
        onFinished(child, code);
    });

    process->start(QIODevice::ReadWrite);
    // Waits without a time limit until the process runs or the launch has failed, so a process id
    // is available below.
    if (!process->waitForStarted(-1)) {
        const QString message = process->errorString();
        process->disconnect(this);
        child->deleteLater();
        // The generation number is not raised on this path, so an engine killed above still has
        // its remaining events and its exit reported.
        m_running = false;
        if (error)
            *error = message;
        Q_EMIT launchFailed(message);
        return false;
    }

    if (!accessToken.isEmpty() && !m_accessTokens.contains(accessToken))
        m_accessTokens.append(accessToken);
    // From here on older engines are outdated. After a second launch the first child still holds 1
    // while m_generation is 2, so deliver() clears its queue.
    child->generation = ++m_generation;
    child->pid = pid_t(process->processId());
    EngineProcessGroups::add(child->pid);
    m_children.push_back(child);
    m_process = child;
    m_running = true;
    return true;
}

// Lets go of the current engine without waiting for it. Clearing m_process stops the writers at
// once and makes a second call do nothing, while the child keeps its place in m_children and its
// generation, so its last output and its exit still get through.
void CliRunner::kill()
{
    if (!m_process)
        return;
    Child* child = m_process;
    m_process = nullptr;
    m_running = false;
    child->process->terminate();
    // The destructor measures the rest of the grace from this timer.
    child->terminated.start();
}

void CliRunner::readOutput(Child* child)
{
    const QByteArray chunk = child->process->readAllStandardOutput();
    if (!chunk.isEmpty()) {
        for (NDJSONAssembler::Line& line : child->assembler.take(chunk, kLongLine))
            child->waiting.push_back(std::move(line));
    }
    // Called for an empty chunk too, because onFinished() relies on this pass to report the exit.
    deliver(child);
}

void CliRunner::readError(Child* child)
{
    m_stderr->append(child->process->readAllStandardError());
}

void CliRunner::onFinished(Child* child, int status)
{
    // Dropped at once, since the system may give the id of an ended process to another one.
    EngineProcessGroups::remove(child->pid);
    // Must be set before the last read: the deliver() at its end reports the exit as soon as
    // nothing is waiting.
    child->exitStatus = status;
    readOutput(child);
}

// Hands out waiting lines until the queue is empty, a long line blocks it or the runner is gone.
// New output, the end of the process and a finished long line each lead here and resume where the
// last pass stopped.
void CliRunner::deliver(Child* child)
{
    QPointer<CliRunner> self(this);
    while (!child->parsing && !child->waiting.empty()) {
        // A replaced engine is no longer heard.
        if (child->generation != m_generation) {
            child->waiting.clear();
            break;
        }
        if (!child->waiting.front().unparsed.isEmpty()) {
            parseLongLine(child);
            return;
        }
        // Taken off the queue before the handlers run, so a nested call, for instance from a
        // handler that runs an event loop, cannot deliver the same event twice.
        const QJsonObject event = std::move(child->waiting.front().event);
        child->waiting.pop_front();
        dispatchEvent(event);
        // A handler may kill, respawn or drop this runner.
        if (!self)
            return;
    }
    // A replaced engine gets here as well, with its queue cleared, so that reportExit() can free
    // it.
    if (!child->parsing && child->exitStatus)
        reportExit(child);
}

void CliRunner::parseLongLine(Child* child)
{
    // Parsing megabytes would freeze the window: a worker does it while the lines after it wait.
    // The bytes go with the worker and are freed as soon as they are read.
    child->parsing = true;
    // Only the bytes are taken; the emptied entry stays at the front and holds the place. If a
    // long line A is followed by a short line B, B stays second until A is back.
    QByteArray line = std::exchange(child->waiting.front().unparsed, QByteArray());
    QPointer<CliRunner> self(this);
    QPointer<Child> target(child);
    // The worker touches only its own bytes and passes the two guarded pointers on; they are
    // tested in the application's thread. The result is posted to the application object because
    // the runner may be destroyed while the worker is busy.
    QThreadPool::globalInstance()->start([self, target, line = std::move(line)]() mutable {
        const std::optional<QJsonObject> event = NDJSONAssembler::parse(std::exchange(line, QByteArray()));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, target, event] {
                // The runner, or this engine, may be gone by now.
                if (self && target)
                    self->longLineParsed(target, event);
            },
            Qt::QueuedConnection);
    });
}

void CliRunner::longLineParsed(Child* child, std::optional<QJsonObject> event)
{
    child->parsing = false;
    // The front entry is still the one sent to the worker, as deliver() leaves the queue alone
    // while parsing is set. A line that did not parse is dropped; otherwise the event fills the
    // entry, which now passes as an ordinary line.
    if (event)
        child->waiting.front().event = std::move(*event);
    else
        child->waiting.pop_front();
    deliver(child);
}

void CliRunner::reportExit(Child* child)
{
    // Taken out of the child, so the same exit cannot be reported twice.
    const int status = *std::exchange(child->exitStatus, std::nullopt);
    // Picks up what the engine wrote just before its end, in time for the snapshot below.
    readError(child);
    std::erase(m_children, child);
    child->process->disconnect(this);
    // Deletion is deferred because this can run inside a signal of the process that the child
    // owns.
    child->deleteLater();
    // For a replaced engine the cleanup is all there is to do: m_process and m_running already
    // describe its successor.
    if (child->generation != m_generation)
        return;
    if (m_process == child)
        m_process = nullptr;
    m_running = false;
    Q_EMIT exited(status, redact(m_stderr->snapshotString()));
}

void CliRunner::dispatchEvent(const QJsonObject& event)
{
    // The assistant's text is redacted before the cut and the finished summary once more, which
    // also covers tool names and subtypes.
    const QString summary = summarizeEvent(event, [this](QString text) { return redact(std::move(text)); });
    VuskLog::log(QStringLiteral("engine"), redact(summary));
    // Comes last because a handler may destroy this runner. Listeners get the event as it was
    // received; redaction applies to the log line only.
    Q_EMIT eventReceived(event);
}

QString CliRunner::redact(QString text) const
{
    for (const QString& token : m_accessTokens)
        text.replace(token, kRedacted);
    if (!m_pairingToken.isEmpty())
        text.replace(m_pairingToken, kRedacted);
    for (const QString& secret : m_secrets) {
        // Replacing an empty string would insert the marker at every position of the text. spawn()
        // likewise keeps empty access tokens out of its list.
        if (!secret.isEmpty())
            text.replace(secret, kRedacted);
    }
    return text;
}

void CliRunner::writeLine(const QJsonObject& object)
{
    if (!m_running || !m_process)
        return;
    // The compact form contains no line breaks, and one inside a string is escaped as \n, so the
    // byte added below is the only line end and each object stays one line.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    // A write to an engine that has gone away fails quietly: SIGPIPE is ignored by QProcess.
    m_process->process->write(line);
}

// The content may be any JSON value. The text "Oi" is sent as
// {"message":{"content":"Oi","role":"user"},"type":"user"}.
void CliRunner::sendUserMessage(const QJsonValue& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), content}};
    writeLine(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("user")}, {QStringLiteral("message"), message}});
}

void CliRunner::sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve,
                                    const std::optional<QString>& denyMessage,
                                    const QJsonObject& updatedInput)
{
    QJsonObject decision;
    if (approve) {
        decision.insert(QStringLiteral("behavior"), QStringLiteral("allow"));
        decision.insert(QStringLiteral("updatedInput"), updatedInput);
    } else {
        decision.insert(QStringLiteral("behavior"), QStringLiteral("deny"));
        // The default stands in only when no message was passed; an empty one is sent as it is.
        decision.insert(QStringLiteral("message"),
                        denyMessage.value_or(QStringLiteral("Negado pelo usuário")));
    }
    decision.insert(QStringLiteral("toolUseID"), toolUseId);
    // The subtype says that the request was answered, and is "success" for a denial too; the
    // decision itself is in "behavior".
    const QJsonObject response{{QStringLiteral("request_id"), requestId},
                               {QStringLiteral("subtype"), QStringLiteral("success")},
                               {QStringLiteral("response"), decision}};
    writeLine(QJsonObject{{QStringLiteral("type"), QStringLiteral("control_response")},
                          {QStringLiteral("response"), response}});
}

void CliRunner::sendControlRequest(const QString& subtype, const QJsonObject& params)
{
    QJsonObject request{{QStringLiteral("subtype"), subtype}};
    // Parameters are laid beside the subtype, not nested; a key named "subtype" among them would
    // replace the one set above.
    for (auto it = params.begin(); it != params.end(); ++it)
        request.insert(it.key(), it.value());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeLine(QJsonObject{{QStringLiteral("type"), QStringLiteral("control_request")},
                          {QStringLiteral("request_id"), id},
                          {QStringLiteral("request"), request}});
}

QString CliRunner::summarize(const QJsonObject& event)
{
    // Being static, this has no tokens at hand, so the text is cut as it came and a caller that
    // logs it must redact it itself.
    return summarizeEvent(event, {});
}
