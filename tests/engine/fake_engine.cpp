// A stand-in agent engine for the engine-host tests. FAKE_ENGINE_MODE picks what it does;
// FAKE_ENGINE_DUMP names a file that receives its arguments, environment and working folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace {

void out(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(1, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void event(const QJsonObject& object)
{
    out(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void err(const QByteArray& bytes)
{
    [[maybe_unused]] const ssize_t n = ::write(2, bytes.constData(), size_t(bytes.size()));
}

// One line from standard input without its line feed; false at end of input.
bool readLine(QByteArray* line)
{
    line->clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n <= 0)
            return !line->isEmpty();
        if (c == '\n')
            return true;
        line->append(c);
    }
}

[[noreturn]] void hang()
{
    for (;;)
        ::pause();
}

void echoLine(const QByteArray& raw)
{
    event({{"type", "echo"}, {"raw", QString::fromUtf8(raw)}});
}

void dump(const char* path, int argc, char** argv)
{
    QJsonArray args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QJsonObject env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    const QJsonObject doc{{"args", args},
                          {"env", env},
                          {"cwd", QDir::currentPath()},
                          {"deathSignal", deathSignal},
                          {"pid", qint64(::getpid())}};
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(doc).toJson());
}

// Ends "like a real engine" on SIGTERM: takes a moment to end its children, leaves a mark, exits 0.
const char* g_mark = nullptr;

void endGracefully(int)
{
    const timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
    if (g_mark) {
        const int fd = ::open(g_mark, O_CREAT | O_WRONLY, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    ::_exit(0);
}

QJsonObject controlRequest(const QString& id, const QJsonObject& request)
{
    return {{"type", "control_request"}, {"request_id", id}, {"request", request}};
}

// Asks three permissions (one of another subtype, one without subtype, one for a tool), says
// which were answered, then ends as FAKE_ENGINE_END says: "result", "exit", "hang" or "texthang"
// (after its text, one more permission; once that is answered, FAKE_ENGINE_MARK is created).
void permission()
{
    QByteArray line;
    if (!readLine(&line))
        return;
    echoLine(line);
    const QString prompt =
        QJsonDocument::fromJson(line).object().value("message").toObject().value("content").toString();
    event(controlRequest("req-a", {{"subtype", "other"}, {"tool_name", "X"}, {"tool_use_id", "tu-a"}}));
    event(controlRequest("req-b", {{"tool_name", "Bash"}, {"tool_use_id", "tu-b"}}));
    event(controlRequest("req-c", {{"subtype", "can_use_tool"},
                                   {"tool_name", "Write"},
                                   {"tool_use_id", "tu-c"},
                                   {"input", QJsonObject{{"file_path", "/tmp/x"}}}}));
    QStringList answered;
    while (answered.size() < 2 && readLine(&line)) {
        echoLine(line);
        const QJsonObject response = QJsonDocument::fromJson(line).object().value("response").toObject();
        answered << response.value("request_id").toString() + QLatin1Char('/') +
                        response.value("response").toObject().value("toolUseID").toString();
    }
    const QByteArray end = qgetenv("FAKE_ENGINE_END");
    auto text = [](const QString& t) {
        return QJsonObject{
            {"type", "assistant"},
            {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", t}}}}}}};
    };
    if (end == "hang") {
        hang();
    }
    event(text(QStringLiteral("recebi: ") + prompt + QStringLiteral(" | aprovados: ") +
               answered.join(QLatin1Char(','))));
    event({{"type", "stream_event"}, {"event", QJsonObject{{"delta", QJsonObject{{"text", "ignorado"}}}}}});
    event(text(QStringLiteral(" · fim")));
    if (end == "texthang") {
        event(controlRequest("req-d",
                             {{"subtype", "can_use_tool"}, {"tool_name", "Read"}, {"tool_use_id", "tu-d"}}));
        if (readLine(&line)) {
            if (const char* mark = std::getenv("FAKE_ENGINE_MARK")) {
                const int fd = ::open(mark, O_CREAT | O_WRONLY, 0600);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        hang();
    }
    if (end == "exit")
        std::exit(0);
    event({{"type", "result"}, {"subtype", "success"}, {"is_error", false}});
    hang();
}

// Asks to write FAKE_ENGINE_CONTENT to FAKE_ENGINE_FILE, writes it only when allowed, says what
// the answer was ("escrito", or "negado: " and the denial's message), then ends with "result".
void writeFile()
{
    QByteArray line;
    if (!readLine(&line))
        return;
    const QString path = qEnvironmentVariable("FAKE_ENGINE_FILE");
    const QString content = qEnvironmentVariable("FAKE_ENGINE_CONTENT");
    event(controlRequest("req-w", {{"subtype", "can_use_tool"},
                                   {"tool_name", "Write"},
                                   {"tool_use_id", "tu-w"},
                                   {"input", QJsonObject{{"file_path", path}, {"content", content}}}}));
    if (!readLine(&line))
        return;
    const QJsonObject decision =
        QJsonDocument::fromJson(line).object().value("response").toObject().value("response").toObject();
    QString said;
    if (decision.value("behavior").toString() == QLatin1String("allow")) {
        QFile file(path);
        said = file.open(QIODevice::WriteOnly) && file.write(content.toUtf8()) == content.toUtf8().size()
                   ? QStringLiteral("escrito")
                   : QStringLiteral("falhou");
    } else {
        said = QStringLiteral("negado: ") + decision.value("message").toString();
    }
    event({{"type", "assistant"},
           {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", said}}}}}}});
    event({{"type", "result"}, {"subtype", "success"}, {"is_error", false}});
    hang();
}

} // namespace

int main(int argc, char** argv)
{
    // Before the dump, which tells the test that this engine runs.
    if (qgetenv("FAKE_ENGINE_MODE") == "ignoreterm")
        std::signal(SIGTERM, SIG_IGN);
    if (const char* path = std::getenv("FAKE_ENGINE_DUMP"))
        dump(path, argc, argv);
    const QByteArray mode = qgetenv("FAKE_ENGINE_MODE");
    QByteArray line;

    if (mode == "echo") {
        // Every line read comes back as an event; end of input ends the engine.
        while (readLine(&line))
            echoLine(line);
        return 0;
    }
    if (mode == "mirror") {
        // Every line read comes back unchanged, as the engine's own event.
        while (readLine(&line))
            out(line + '\n');
        return 0;
    }
    if (mode == "split") {
        const char* pieces[] = {"{\"type\":\"sys", "tem\",\"subtype\":\"a\"}\n\n",
                                "not json\n[1,2]\n\"text\"\n42\nnull\n{\"type\":", "\"result\"}\r\n",
                                "{\"type\":\"tail\"}"};
        for (const char* piece : pieces) {
            out(piece);
            ::usleep(20000);
        }
        return 0;
    }
    if (mode == "flood") {
        const int count = qEnvironmentVariableIntValue("FAKE_ENGINE_COUNT");
        for (int i = 0; i < count; ++i)
            event({{"type", "system"}, {"subtype", "n"}, {"n", i}});
        return 0;
    }
    if (mode == "long") {
        // Two lines of FAKE_ENGINE_COUNT bytes, the second of them broken JSON, among short ones.
        const int size = qEnvironmentVariableIntValue("FAKE_ENGINE_COUNT");
        event({{"type", "first"}});
        event({{"type", "long"}, {"text", QString(size, u'x')}});
        out("{\"type\":\"broken\",\"text\":\"" + QByteArray(size, 'y') + '\n');
        event({{"type", "after"}});
        event({{"type", "last"}});
        return 0;
    }
    if (mode == "exit") {
        if (qEnvironmentVariableIsSet("FAKE_ENGINE_STDERR"))
            err(qgetenv("FAKE_ENGINE_STDERR"));
        return qEnvironmentVariableIntValue("FAKE_ENGINE_STATUS");
    }
    if (mode == "leak") {
        // What a careless engine might print: its token and its MCP configuration.
        err("token=" + qgetenv("VANDRELIS_CODE_OAUTH_TOKEN") + "\n\xff\xfe bad bytes\n");
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) == "--mcp-config") {
                QFile file(QString::fromLocal8Bit(argv[i + 1]));
                if (file.open(QIODevice::ReadOnly))
                    err(file.readAll());
            }
        }
        err("fim do stderr");
        return 1;
    }
    if (mode == "permission") {
        permission();
        return 0;
    }
    if (mode == "write") {
        writeFile();
        return 0;
    }
    if (mode == "partial") {
        // A line that this engine never finishes.
        out("{\"type\":\"partial\",\"x\":");
        hang();
    }
    if (mode == "hello") {
        event({{"type", "system"}, {"subtype", "init"}});
        hang();
    }
    if (mode == "closestdin") {
        ::close(0);
        event({{"type", "system"}, {"subtype", "ready"}});
        hang();
    }
    if (mode == "say") {
        event({{"type", "assistant"},
               {"message",
                QJsonObject{{"content",
                             QJsonArray{QJsonObject{{"type", "text"},
                                                    {"text", qEnvironmentVariable("FAKE_ENGINE_TEXT")}}}}}}});
        hang();
    }
    if (mode == "graceful") {
        g_mark = std::getenv("FAKE_ENGINE_MARK");
        std::signal(SIGTERM, endGracefully);
        event({{"type", "system"}, {"subtype", "ready"}});
        hang();
    }
    if (mode == "ignoreterm") {
        event({{"type", "system"}, {"subtype", "ready"}});
        hang();
    }
    // "hang" and anything else: wait for a signal.
    hang();
}
