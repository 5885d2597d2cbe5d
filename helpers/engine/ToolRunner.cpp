/*
 * Carries out the tool calls of an agent and gives back a ToolOutcome for each. The definitions
 * built here tell the model what it may call; run() then picks a handler by name, or passes the
 * call to the McpClient that addMcpServer() recorded for that name. Bad input and failures come
 * back as error outcomes with a Portuguese message the model can act on. Bash and web search are
 * coroutines that suspend while they wait, whereas the file and plan tools finish in one go.
 * Processes are tracked in m_running while a command runs, and its group moves to m_lingering if
 * background jobs survive it, so that terminateAll() can reach both.
 */
#include "ToolRunner.h"

#include "ChildProcess.h"
#include "McpClient.h"
#include "NetworkFailure.h"
#include "ReplyLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcoroprocess.h>

#include <csignal>
#include <memory>

namespace {

// Applies when the call gives no numeric "timeout", or one that is not a whole number.
constexpr int kDefaultBashTimeoutMs = 120000;
// The same limit is written out in the Bash tool's "timeout" description below; change both
// together.
constexpr int kMaxBashTimeoutMs = 600000;
constexpr int kSearchTimeoutMs = 30000;
constexpr qint64 kMaxSearchBytes = 8 * 1024 * 1024;
// Shared by runRead() and runEdit(): 4194304 bytes are accepted, one more is refused.
constexpr qint64 kMaxReadBytes = 4 * 1024 * 1024;
const QString kMcpPrefix = QStringLiteral("mcp__");

// Wraps the properties in a JSON Schema object. With two empty arguments it describes a tool that
// takes no parameters, which addMcpServer() relies on.
QJsonObject schema(const QJsonObject& properties, const QStringList& required)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

// The description is decoded as UTF-8 because the Portuguese texts hold accented letters; the type
// is a plain ASCII schema word.
QJsonObject prop(const char* type, const char* description)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("description"), QString::fromUtf8(description)}};
}

QJsonObject function(const QString& name, const QString& description, const QJsonObject& parameters)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), parameters}}}};
}

// Shortens by characters, keeping the start and the end, where a command's first messages and
// final errors tend to be. The marker comes on top of the limit, so a shortened text is slightly
// longer than kMaxOutputChars.
QString capped(const QString& text)
{
    if (text.size() <= ToolRunner::kMaxOutputChars)
        return text;
    // With a limit of 30000, half is 15000: a text of 30001 characters keeps 15000 at each end and
    // reports 1 omitted.
    const int half = ToolRunner::kMaxOutputChars / 2;
    return text.left(half) + QStringLiteral("\n… (%1 caracteres omitidos) …\n").arg(text.size() - 2 * half) +
           text.right(half);
}

// Keeps the first and the last bytes of a command's output, so that a command that writes without
// end costs bounded memory.
class BoundedOutput
{
public:
    // Fills the head first and sends the rest to the tail, so that as long as nothing is dropped,
    // head followed by tail is the output without a gap.
    void append(const QByteArray& chunk)
    {
        // The head never exceeds kPartBytes, so the room left is zero or more; once it is full,
        // toHead is 0 and the whole chunk goes to the tail.
        const qsizetype toHead = std::min<qsizetype>(chunk.size(), kPartBytes - m_head.size());
        m_head.append(chunk.constData(), toHead);
        m_tail.append(chunk.constData() + toHead, chunk.size() - toHead);
        // The tail may grow to twice its share before it is cut back, so that bytes are not moved
        // on every small chunk. A single first chunk of 200000 bytes puts 60000 in the head and
        // 140000 in the tail; 80000 are then dropped and 60000 stay.
        if (m_tail.size() > 2 * kPartBytes) {
            const qsizetype drop = m_tail.size() - kPartBytes;
            m_tail.remove(0, drop);
            m_dropped += drop;
        }
    }

    // Joins the parts before decoding when nothing was dropped, so that a character split between
    // head and tail stays whole; capped() then applies the limit in characters.
    QString text() const
    {
        if (m_dropped == 0)
            return capped(QString::fromUtf8(m_head + m_tail));
        // Each part holds at least 60000 bytes here, which decode to more than 15000 characters.
        // Taking the outer 15000 therefore also discards a character cut in half at the inner
        // edge.
        const int half = ToolRunner::kMaxOutputChars / 2;
        const QString head = QString::fromUtf8(m_head).left(half);
        const QString tail = QString::fromUtf8(m_tail).right(half);
        // Counts what was dropped earlier plus what the two cuts above leave out. For 200000 ASCII
        // bytes that is 60000 + 80000 + 60000 - 15000 - 15000 = 170000.
        const qint64 omitted =
            m_head.size() + m_dropped + m_tail.size() - head.toUtf8().size() - tail.toUtf8().size();
        return head + QStringLiteral("\n… (%1 bytes omitidos) …\n").arg(omitted) + tail;
    }

private:
    // Room for half of the kept characters, each up to four bytes of UTF-8.
    static constexpr qsizetype kPartBytes = ToolRunner::kMaxOutputChars / 2 * 4;
    // The first bytes of the output, at most kPartBytes; never changed once full.
    QByteArray m_head;
    // The latest bytes after the head, up to twice kPartBytes between two cuts.
    QByteArray m_tail;
    // Bytes removed between head and tail; zero means that the two parts still join up.
    qint64 m_dropped = 0;
};

// The names here must match kBuiltins and the branches of run(), and the parameter names must
// match what the handlers look up; nothing ties them together at compile time.
QJsonArray builtinDefinitions()
{
    // The three status values and the three required fields are checked again in runTodoWrite(),
    // since a model may send input that does not follow the schema.
    const QJsonObject todoItem{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("content"), prop("string", "O que fazer, no imperativo.")},
             {QStringLiteral("activeForm"), prop("string", "O mesmo, no gerúndio (\"Abrindo o Excel\").")},
             {QStringLiteral("status"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("enum"),
                           QJsonArray{QStringLiteral("pending"), QStringLiteral("in_progress"),
                                      QStringLiteral("completed")}}}}}},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("content"), QStringLiteral("activeForm"), QStringLiteral("status")}}};
    return QJsonArray{
        function(
            QStringLiteral("Bash"),
            QStringLiteral("Executa um comando no bash, na pasta de trabalho, e devolve a saída e o código "
                           "de saída. Use `open <caminho ou URL>` para abrir arquivos, pastas e endereços "
                           "e `open -a <Aplicativo>` para abrir um aplicativo."),
            schema(
                {{QStringLiteral("command"), prop("string", "O comando.")},
                 {QStringLiteral("timeout"), prop("integer", "Tempo limite em milissegundos (até 600000).")}},
                {QStringLiteral("command")})),
        function(QStringLiteral("Read"),
                 QStringLiteral("Lê um arquivo de texto e devolve o conteúdo como está."),
                 schema({{QStringLiteral("file_path"), prop("string", "Caminho do arquivo.")}},
                        {QStringLiteral("file_path")})),
        function(QStringLiteral("Write"),
                 QStringLiteral("Grava um arquivo com o conteúdo dado, substituindo o que houver."),
                 schema({{QStringLiteral("file_path"), prop("string", "Caminho do arquivo.")},
                         {QStringLiteral("content"), prop("string", "Conteúdo completo.")}},
                        {QStringLiteral("file_path"), QStringLiteral("content")})),
        function(
            QStringLiteral("Edit"),
            QStringLiteral("Substitui um trecho exato de um arquivo. old_string deve aparecer uma só vez, "
                           "a menos que replace_all seja true."),
            schema(
                {{QStringLiteral("file_path"), prop("string", "Caminho do arquivo.")},
                 {QStringLiteral("old_string"), prop("string", "Trecho atual, exato.")},
                 {QStringLiteral("new_string"), prop("string", "Trecho novo.")},
                 {QStringLiteral("replace_all"), prop("boolean", "Substituir todas as ocorrências.")}},
                {QStringLiteral("file_path"), QStringLiteral("old_string"), QStringLiteral("new_string")})),
        function(
            QStringLiteral("TodoWrite"),
            QStringLiteral(
                "Substitui o plano de tarefas que o usuário vê. Envie a lista inteira a cada vez."),
            schema({{QStringLiteral("todos"), QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                                          {QStringLiteral("items"), todoItem}}}},
                   {QStringLiteral("todos")})),
        function(
            QStringLiteral("WebSearch"),
            QStringLiteral("Busca na web e devolve títulos, endereços e trechos."),
            schema({{QStringLiteral("query"), prop("string", "O que buscar.")}}, {QStringLiteral("query")})),
    };
}

// Lets has() and names() answer without building the definitions. A tool added here also needs a
// definition above and a branch in run().
const QStringList kBuiltins = {QStringLiteral("Bash"),      QStringLiteral("Read"),
                               QStringLiteral("Write"),     QStringLiteral("Edit"),
                               QStringLiteral("TodoWrite"), QStringLiteral("WebSearch")};

QString notRegular(const QString& path)
{
    return QStringLiteral("%1 não é um arquivo comum.").arg(path);
}

QString tooLarge(const QString& path)
{
    return QStringLiteral("%1 é grande demais para ler de uma vez (mais de %2 bytes).")
        .arg(path)
        .arg(kMaxReadBytes);
}

} // namespace

// The tools' environment is worked out once, here, so every Bash command starts from the same
// variables and one command's exports do not reach the next.
ToolRunner::ToolRunner(const EngineConfig& config, QObject* parent)
    : QObject(parent), m_config(config),
      m_environment(ChildProcess::environment(config.baseEnvironment, config.toolsBinDir))
{
    // An empty scheduler installs the default timer, so m_timeLimitScheduler can be called from
    // the start.
    setTimeLimitScheduler({});
}

void ToolRunner::setTimeLimitScheduler(TimeLimitScheduler scheduler)
{
    if (!scheduler) {
        // The process is the timer's context object: if it is destroyed first, Qt drops the call
        // and `expire` never runs.
        scheduler = [](std::chrono::milliseconds limit, QProcess* command, std::function<void()> expire) {
            QTimer::singleShot(limit, command, std::move(expire));
        };
    }
    m_timeLimitScheduler = std::move(scheduler);
}

// Kills what still runs before the QObject base class deletes the QProcess children.
ToolRunner::~ToolRunner()
{
    terminateAll();
}

// Reads the tool list once, so the server must already have reported its tools. The client pointer
// is kept for later calls and has to stay valid as long as run() may use it.
void ToolRunner::addMcpServer(McpClient* client)
{
    for (const QJsonValue& value : client->tools()) {
        const QJsonObject tool = value.toObject();
        const QString name = tool.value(QStringLiteral("name")).toString();
        // The server's name keeps equal tool names of two servers apart: tool "find" of server
        // "docs" is offered as "mcp__docs__find".
        const QString offered = kMcpPrefix + client->name() + QStringLiteral("__") + name;
        QJsonObject parameters = tool.value(QStringLiteral("inputSchema")).toObject();
        // A tool without an input schema still gets a valid one, an object with no properties.
        if (parameters.isEmpty())
            parameters = schema({}, {});
        // The server knows the tool by its own name, so that is stored next to the client and used
        // in run() in place of the offered one.
        m_mcpTools.insert(offered, {client, name});
        m_mcpDefinitions.append(
            function(offered, tool.value(QStringLiteral("description")).toString(), parameters));
    }
}

bool ToolRunner::has(const QString& name) const
{
    return kBuiltins.contains(name) || m_mcpTools.contains(name);
}

// Lists the built-in tools first and then the servers' tools in the order they were added, as
// definitions() does.
QStringList ToolRunner::names() const
{
    QStringList all = kBuiltins;
    for (const QJsonValue& definition : m_mcpDefinitions)
        all.append(definition[QStringLiteral("function")][QStringLiteral("name")].toString());
    return all;
}

QJsonArray ToolRunner::definitions() const
{
    QJsonArray all = builtinDefinitions();
    for (const QJsonValue& definition : m_mcpDefinitions)
        all.append(definition);
    return all;
}

// Takes its arguments by value because a coroutine may outlive the caller's variables while it is
// suspended; runBash() and runWebSearch() do so for the same reason.
QCoro::Task<ToolOutcome> ToolRunner::run(QString name, QJsonObject input)
{
    if (name == QLatin1String("Bash"))
        co_return co_await runBash(input);
    if (name == QLatin1String("Read"))
        co_return runRead(input);
    if (name == QLatin1String("Write"))
        co_return runWrite(input);
    if (name == QLatin1String("Edit"))
        co_return runEdit(input);
    if (name == QLatin1String("TodoWrite"))
        co_return runTodoWrite(input);
    if (name == QLatin1String("WebSearch"))
        co_return co_await runWebSearch(input);
    // An unknown name yields a default pair whose client is null, which leads to the error below.
    const auto mcp = m_mcpTools.value(name);
    if (mcp.first)
        co_return co_await mcp.first->callTool(mcp.second, input);
    co_return ToolOutcome::error(QStringLiteral("Ferramenta desconhecida: %1").arg(name));
}

// Leaves m_running alone: a suspended runBash() wakes when its process ends and removes the entry
// itself.
void ToolRunner::terminateAll()
{
    for (QProcess* process : std::as_const(m_running)) {
        ChildProcess::signalGroup(process, SIGKILL);
        process->kill();
    }
    // A negative id addresses the whole process group; the command that led it has already ended,
    // so there is no QProcess left to go through.
    for (const qint64 group : std::as_const(m_lingering))
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    // A killed group is forgotten at once, since the system may later give its id to unrelated
    // processes.
    m_lingering.clear();
}

// Runs the command to its end and reports its output together with how it ended. The process is
// registered before it starts, so that terminateAll() can end it at any point of the wait.
QCoro::Task<ToolOutcome> ToolRunner::runBash(QJsonObject input)
{
    const QString command = input.value(QStringLiteral("command")).toString();
    if (command.trimmed().isEmpty())
        co_return ToolOutcome::error(QStringLiteral("Informe o comando em \"command\"."));
    int timeoutMs = kDefaultBashTimeoutMs;
    // Values outside the range are moved to its edge: 50 becomes 1000 ms and 900000 becomes 600000
    // ms.
    if (input.value(QStringLiteral("timeout")).isDouble())
        timeoutMs = std::clamp(input.value(QStringLiteral("timeout")).toInt(kDefaultBashTimeoutMs), 1000,
                               kMaxBashTimeoutMs);

    // Forget the groups that have emptied, so that a group id is never kept once it may be reused.
    m_lingering.removeIf([](qint64 group) { return ::kill(-static_cast<pid_t>(group), 0) != 0; });

    QProcess* process = new QProcess(this);
    m_running.insert(process);
    const QString shell = QFileInfo::exists(QStringLiteral("/bin/bash")) ? QStringLiteral("/bin/bash")
                                                                         : QStringLiteral("/bin/sh");
    process->setProgram(shell);
    process->setArguments({QStringLiteral("-c"), command});
    process->setWorkingDirectory(m_config.workingDirectory);
    process->setProcessEnvironment(m_environment);
    // Standard error joins standard output, so one drain collects both in the order they were
    // written.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A command that reads standard input gets end of file at once instead of waiting for input
    // until the time limit.
    process->setStandardInputFile(QProcess::nullDevice());
    ChildProcess::prepare(process);
    BoundedOutput collected;
    const auto drain = [process, &collected] { collected.append(process->readAllStandardOutput()); };
    // The slot writes to `collected`, which lives in this coroutine's frame, so every way out from
    // here on must disconnect it first.
    const QMetaObject::Connection reading =
        connect(process, &QProcess::readyReadStandardOutput, process, drain);
    process->start();
    // Shared with the time limit, which may still be pending once this call has ended.
    const auto timedOut = std::make_shared<bool>(false);
    // The callback may fire after this coroutine has ended, so it holds a QPointer and a shared
    // flag rather than references to local variables.
    m_timeLimitScheduler(std::chrono::milliseconds(timeoutMs), process,
                         [command = QPointer<QProcess>(process), timedOut] {
                             // A command that ended by itself must not be marked as timed out,
                             // even if the timer fires before the process object is deleted.
                             if (!command || command->state() == QProcess::NotRunning)
                                 return;
                             *timedOut = true;
                             ChildProcess::signalGroup(command, SIGKILL);
                             command->kill();
                         });

    // The time limit can be as short as one second, so it may strike during this wait; the code
    // then goes on and reports the limit rather than a failed start.
    if (!co_await ChildProcess::started(process, 10000) && !*timedOut) {
        const QString why = process->errorString();
        disconnect(reading);
        m_running.remove(process);
        process->deleteLater();
        co_return ToolOutcome::error(QStringLiteral("Não foi possível executar o comando: %1").arg(why));
    }
    // Read now because QProcess reports 0 once the process has ended, and the group id is still
    // needed after that.
    const qint64 group = process->processId(); // the command leads a group of its own
    // Ends by itself, by the time limit or by terminateAll(): each of them ends the process.
    co_await qCoro(process).waitForFinished(-1);
    // Picks up output that arrived without a readyRead signal having been handled yet.
    drain();
    disconnect(reading);
    m_running.remove(process);
    // Signal 0 delivers nothing and only tests whether the group still has members, such as a job
    // started with "&". The check on `group` matters because id 0 would address the engine's own
    // group. After a time limit the group has already been sent SIGKILL.
    if (!*timedOut && group > 0 && ::kill(-static_cast<pid_t>(group), 0) == 0)
        m_lingering.insert(group);
    // Deletion waits for the event loop, and nothing below suspends, so the exit status and code
    // can still be read.
    process->deleteLater();

    QString output = collected.text();
    bool failed = *timedOut;
    // Tested first because a command killed for its time limit also counts as ended by a signal.
    if (*timedOut) {
        output +=
            QStringLiteral("\n[comando interrompido: passou do tempo limite de %1 s]").arg(timeoutMs / 1000);
    } else if (process->exitStatus() == QProcess::CrashExit) {
        failed = true;
        output += QStringLiteral("\n[comando encerrado por um sinal]");
    } else if (process->exitCode() != 0) {
        failed = true;
        output += QStringLiteral("\n[código de saída %1]").arg(process->exitCode());
    }
    // A silent success still gives the model something to read; failures have had a note added by
    // now.
    if (output.trimmed().isEmpty())
        output = QStringLiteral("(sem saída)");
    co_return ToolOutcome{QJsonValue(output), failed};
}

// "~" and "~/x" expand to the home folder, while "~name" is taken literally. Relative paths start
// at the working directory and absolute ones keep their root. ".." is resolved in the text alone,
// without looking at symbolic links.
QString ToolRunner::resolvePath(const QString& path) const
{
    QString p = path;
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
        p = QDir::homePath() + p.mid(1);
    return QDir::cleanPath(QDir(m_config.workingDirectory).absoluteFilePath(p));
}

ToolOutcome ToolRunner::runRead(const QJsonObject& input) const
{
    const QString given = input.value(QStringLiteral("file_path")).toString();
    if (given.isEmpty())
        return ToolOutcome::error(QStringLiteral("Informe o caminho em \"file_path\"."));
    const QString path = resolvePath(given);
    const QFileInfo info(path);
    if (!info.exists())
        return ToolOutcome::error(QStringLiteral("Arquivo não encontrado: %1").arg(path));
    if (info.isDir())
        return ToolOutcome::error(QStringLiteral("%1 é uma pasta; use Bash com ls para listá-la.").arg(path));
    // Pipes and devices are refused before opening, because opening or reading one could block the
    // engine.
    if (!info.isFile())
        return ToolOutcome::error(notRegular(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ToolOutcome::error(
            QStringLiteral("Não foi possível ler %1: %2").arg(path, file.errorString()));
    // The size on disk may be stale or zero (files under /proc): read at most one byte past the cap.
    const QByteArray bytes = file.read(kMaxReadBytes + 1);
    if (bytes.size() > kMaxReadBytes)
        return ToolOutcome::error(tooLarge(path));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString does the decoding, so hasError() has a meaning only after this
    // line.
    const QString text = decoder(bytes);
    // A zero byte is valid UTF-8 but a sign of binary data, so it is checked separately.
    if (decoder.hasError() || bytes.contains('\0'))
        return ToolOutcome::error(QStringLiteral("%1 não é um arquivo de texto.").arg(path));
    return ToolOutcome::text(text);
}

ToolOutcome ToolRunner::runWrite(const QJsonObject& input) const
{
    const QString given = input.value(QStringLiteral("file_path")).toString();
    if (given.isEmpty())
        return ToolOutcome::error(QStringLiteral("Informe o caminho em \"file_path\"."));
    // Tests the type rather than emptiness: an empty string is accepted and produces an empty
    // file, while a missing field is an error.
    if (!input.value(QStringLiteral("content")).isString())
        return ToolOutcome::error(QStringLiteral("Informe o conteúdo em \"content\"."));
    const QString path = resolvePath(given);
    const QFileInfo info(path);
    if (info.isDir())
        return ToolOutcome::error(QStringLiteral("%1 é uma pasta.").arg(path));
    if (info.exists() && !info.isFile())
        return ToolOutcome::error(notRegular(path));
    // Creates missing parent folders. The result is not checked because a failure shows up when
    // the file is opened below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = input.value(QStringLiteral("content")).toString().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return ToolOutcome::error(
            QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()));
    return ToolOutcome::text(QStringLiteral("Arquivo gravado: %1 (%2 bytes)").arg(path).arg(bytes.size()));
}

// Does all its checks on text in memory and opens the file for writing only at the end, so a
// refused edit leaves the file untouched.
ToolOutcome ToolRunner::runEdit(const QJsonObject& input) const
{
    const QString given = input.value(QStringLiteral("file_path")).toString();
    const QString oldString = input.value(QStringLiteral("old_string")).toString();
    if (given.isEmpty())
        return ToolOutcome::error(QStringLiteral("Informe o caminho em \"file_path\"."));
    // An empty old_string would match at every position. An empty new_string is allowed and
    // deletes the passage.
    if (oldString.isEmpty() || !input.value(QStringLiteral("new_string")).isString())
        return ToolOutcome::error(QStringLiteral("Informe \"old_string\" (não vazio) e \"new_string\"."));
    const QString newString = input.value(QStringLiteral("new_string")).toString();
    if (oldString == newString)
        return ToolOutcome::error(QStringLiteral("\"old_string\" e \"new_string\" são iguais."));
    const QString path = resolvePath(given);
    // A missing file passes this test and is reported by open() below.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        return ToolOutcome::error(notRegular(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ToolOutcome::error(
            QStringLiteral("Não foi possível ler %1: %2").arg(path, file.errorString()));
    const QByteArray original = file.read(kMaxReadBytes + 1);
    // Closed so that the same QFile can be opened again for writing.
    file.close();
    if (original.size() > kMaxReadBytes)
        return ToolOutcome::error(tooLarge(path));
    // Bytes that are not UTF-8 would come back changed: such a file is left alone.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(original);
    if (decoder.hasError())
        return ToolOutcome::error(QStringLiteral("%1 não é um arquivo de texto em UTF-8.").arg(path));
    // Overlapping matches count as well: "aa" is found twice in "aaa", so without replace_all that
    // edit is refused as ambiguous.
    const qsizetype count = text.count(oldString);
    if (count == 0)
        return ToolOutcome::error(QStringLiteral("\"old_string\" não aparece em %1.").arg(path));
    const bool all = input.value(QStringLiteral("replace_all")).toBool();
    if (count > 1 && !all)
        return ToolOutcome::error(
            QStringLiteral("\"old_string\" aparece %1 vezes em %2; dê mais contexto ou use replace_all.")
                .arg(count)
                .arg(path));
    if (all)
        text.replace(oldString, newString);
    else
        text.replace(text.indexOf(oldString), oldString.size(), newString);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return ToolOutcome::error(
            QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()));
    return ToolOutcome::text(
        QStringLiteral("Arquivo editado: %1 (%2 substituição(ões))").arg(path).arg(all ? count : 1));
}

// Checks every item before touching m_todos, so one bad item leaves the previous plan in place. An
// empty list is valid and clears the plan.
ToolOutcome ToolRunner::runTodoWrite(const QJsonObject& input)
{
    const QJsonValue todos = input.value(QStringLiteral("todos"));
    if (!todos.isArray())
        return ToolOutcome::error(QStringLiteral("Informe a lista em \"todos\"."));
    const QStringList statuses = {QStringLiteral("pending"), QStringLiteral("in_progress"),
                                  QStringLiteral("completed")};
    for (const QJsonValue& value : todos.toArray()) {
        const QJsonObject item = value.toObject();
        if (!value.isObject() || item.value(QStringLiteral("content")).toString().isEmpty() ||
            !item.value(QStringLiteral("activeForm")).isString() ||
            !statuses.contains(item.value(QStringLiteral("status")).toString()))
            return ToolOutcome::error(QStringLiteral("Cada item de \"todos\" precisa de \"content\", "
                                                     "\"activeForm\" e \"status\" (pending, in_progress "
                                                     "ou completed)."));
    }
    m_todos = todos.toArray();
    return ToolOutcome::text(QStringLiteral("Plano atualizado (%1 itens).").arg(m_todos.size()));
}

// Asks the configured search address for JSON and turns the first usable results into numbered
// lines. The checks on the reply run from the most specific cause to the most general, so their
// order decides which message the model sees.
QCoro::Task<ToolOutcome> ToolRunner::runWebSearch(QJsonObject input)
{
    const QString query = input.value(QStringLiteral("query")).toString().trimmed();
    if (query.isEmpty())
        co_return ToolOutcome::error(QStringLiteral("Informe o que buscar em \"query\"."));
    if (!m_config.searchUrl.isValid() || m_config.searchUrl.host().isEmpty())
        co_return ToolOutcome::error(
            QStringLiteral("A busca na web não está configurada: defina VANDRELIS_SEARCH_URL com o endereço "
                           "de busca JSON de um "
                           "servidor SearXNG (por exemplo http://127.0.0.1:8888/search)."));

    QUrl url = m_config.searchUrl;
    QUrlQuery params(url);
    // Other parameters of the configured address are kept, and only these two are replaced. An
    // address ending in "?language=pt&q=x" searched for "qt" ends in
    // "?language=pt&q=qt&format=json".
    params.removeAllQueryItems(QStringLiteral("q"));
    params.removeAllQueryItems(QStringLiteral("format"));
    params.addQueryItem(QStringLiteral("q"), query);
    params.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(params);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = m_network.get(request);
    // Lives in the coroutine frame, which the reply's signal handlers write to, and hides the
    // helper function of the same name within this method.
    bool tooLarge = false;
    // Nothing reads from the reply until it has finished, so the bytes waiting in it are the whole
    // body received so far.
    limitReplySize(reply, kMaxSearchBytes, &tooLarge);
    const bool finished = co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(kSearchTimeoutMs));
    // Cuts the handlers off before `tooLarge` goes away, and before the abort() below can emit
    // further signals.
    reply->disconnect();
    // Exceeding the size aborts the reply, which would otherwise look like a network failure
    // further down.
    if (tooLarge) {
        reply->deleteLater();
        co_return ToolOutcome::error(QStringLiteral("A busca na web devolveu uma resposta grande demais."));
    }
    if (!finished || !reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        co_return ToolOutcome::error(QStringLiteral("A busca na web não respondeu a tempo."));
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no HTTP response arrived, for instance because the connection was
    // refused.
    if (status == 0) {
        qWarning("vandrelis: web search: %s", qPrintable(NetworkFailure::technical(*reply)));
        co_return ToolOutcome::error(QStringLiteral("A busca na web falhou: %1.").arg(NetworkFailure::describe(*reply)));
    }
    // Qt also sets error() for HTTP error codes, so the status is tested first in order to name
    // the code.
    if (status != 200)
        co_return ToolOutcome::error(QStringLiteral("A busca na web respondeu com erro HTTP %1.").arg(status));
    // Catches a reply that began with status 200 but failed afterwards, such as a connection lost
    // in the middle of the body.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("vandrelis: web search: %s", qPrintable(NetworkFailure::technical(*reply)));
        co_return ToolOutcome::error(QStringLiteral("A busca na web falhou: %1.").arg(NetworkFailure::describe(*reply)));
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject() || !document.object().value(QStringLiteral("results")).isArray())
        co_return ToolOutcome::error(QStringLiteral("A busca na web devolveu uma resposta inválida."));

    QStringList lines;
    // Counts the results kept, not those received, so the numbering has no gaps where an entry is
    // skipped.
    int n = 0;
    for (const QJsonValue& value : document.object().value(QStringLiteral("results")).toArray()) {
        const QJsonObject result = value.toObject();
        const QString address = result.value(QStringLiteral("url")).toString();
        if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
            continue;
        // Collapsing white space keeps a title with line breaks on its numbered line; the snippet
        // gets the same treatment.
        const QString title = result.value(QStringLiteral("title")).toString().simplified();
        // Title and address are filled in by a single arg() call, so a "%3" inside a title is not
        // taken for a placeholder.
        lines.append(QStringLiteral("%1. %2 — %3").arg(++n).arg(title.isEmpty() ? address : title, address));
        const QString snippet = result.value(QStringLiteral("content")).toString().simplified();
        if (!snippet.isEmpty())
            lines.append(snippet);
        if (n == 10)
            break;
    }
    // Finding nothing is a normal answer, not an error of the tool.
    if (lines.isEmpty())
        co_return ToolOutcome::text(QStringLiteral("Nenhum resultado para \"%1\".").arg(query));
    co_return ToolOutcome::text(lines.join(QLatin1Char('\n')));
}
