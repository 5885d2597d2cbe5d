// The engine's classes driven in process: configuration, permission answers, file and web tools,
// the MCP client against a real server process, and the `open` command.
#include "EngineConfig.h"
#include "EventWait.h"
#include "McpClient.h"
#include "ModelClient.h"
#include "PermissionGate.h"
#include "ScriptedModelServer.h"
#include "ToolRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

#include <qcoro/qcorotask.h>

namespace {

// Relative tool paths such as "f.txt" are looked up in the directory given here, so each test can
// point a runner at its own temporary folder. The environment is that of the test process, which
// lets shell commands find their programs through PATH. The remaining settings keep their
// defaults; tests that need others set them on the returned copy.
EngineConfig configIn(const QString& dir)
{
    EngineConfig config;
    config.workingDirectory = dir;
    config.baseEnvironment = QProcessEnvironment::systemEnvironment();
    return config;
}

// Spins an event loop until the coroutine finishes, so process signals, timers and network replies
// are still delivered while the test appears to block. A tool that never finishes would hang here,
// since the wait itself has no time limit.
ToolOutcome runTool(ToolRunner& runner, const QString& name, const QJsonObject& input)
{
    return QCoro::waitFor(runner.run(name, input));
}

// Replaces what the file held. The bytes are flushed and the file closed when the local QFile is
// destroyed, so a caller can read or run the file as soon as this returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only. A failed open is recorded as a test failure, but the
    // calling test carries on without the file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns "<missing>" for a file that cannot be opened, so tests can compare an absent file like
// any other content. The same text marks "no file" in the rows of fileTools_data and is checked by
// the record reader in openCommand.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Tells whether a process has ended but has not been reaped yet. Such a process still has a pid,
// so kill with signal 0 goes on succeeding for it.
bool zombie(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one. In "42 (a) b) Z 1" the state letter is two characters after it.
    // If the process is gone, the text is "<missing>", no parenthesis is found and the answer is
    // false.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

// Describes the server program built along with the tests. The macro must expand to a string
// literal, because it is joined to the file name at compile time. mcpServerThatCannotServe starts
// from this same description and overrides its type and command.
McpClient::ServerSpec testServer()
{
    McpClient::ServerSpec spec;
    spec.name = "test";
    spec.type = "stdio";
    spec.command = VUSK_TEST_BIN_DIR "/mcp_test_server";
    return spec;
}

} // namespace

// Runs the engine's parts one by one and compares their exact results, including the Portuguese
// texts shown to the user. Qt Test calls a slot once per row of the slot named the same with
// "_data", and the rows hold both input and expected result. Tests that touch files make a
// temporary folder inside the slot, so no state passes from one row to the next and the order of
// tests does not matter. A failed check leaves the slot at once, while local objects are still
// destroyed.
class TestAgentParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty error column means that parsing must succeed; otherwise it holds the exact message.
    // The long list is extended by some rows, so an unknown flag is refused even after a list that
    // is valid by itself.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QStringList app{"--print",
                              "--output-format",
                              "stream-json",
                              "--verbose",
                              "--input-format",
                              "stream-json",
                              "--permission-prompt-tool",
                              "stdio",
                              "--append-system-prompt",
                              "P"};
        QTest::newRow("application's ten") << app << "";
        QTest::newRow("with mcp config") << (app + QStringList{"--mcp-config", "/x/vusk.mcp.json"}) << "";
        QTest::newRow("unknown flag") << (app + QStringList{"--yolo"}) << "unknown argument: --yolo";
        QTest::newRow("value missing") << QStringList{"--mcp-config"} << "missing value for --mcp-config";
        QTest::newRow("text output") << QStringList{"--output-format", "text"}
                                     << "--output-format must be stream-json";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // Stays null when parsing reports nothing. Qt treats a null and an empty string as equal,
        // so it matches the rows whose expected error is "".
        QString got;
        const auto config = EngineConfig::parse(args, QProcessEnvironment(), &got);
        QCOMPARE(got, error);
        // Ties the two results together: there is a configuration exactly when there is no error
        // message.
        QCOMPARE(config.has_value(), error.isEmpty());
        // The row that ends in a bare --mcp-config also contains the flag but yields no
        // configuration, so the first condition keeps the optional from being dereferenced while
        // empty.
        if (config && args.contains("--mcp-config")) {
            QCOMPARE(config->mcpConfigPath, "/x/vusk.mcp.json");
            QCOMPARE(config->appendedSystemPrompt, "P");
        }
    }

    // The last column states the rule for the credential: it may go to an https address, or over
    // plain http to the machine itself, but not over plain http to another host, even one on the
    // local network.
    void environment_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("carriesToken");
        // The base ends in a slash here and in no other row, which checks that the joined address
        // does not get a double slash.
        QTest::newRow("https") << "https://api.example.com/"
                               << "https://api.example.com/v1/chat/completions" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080"
                                       << "http://127.0.0.1:8080/v1/chat/completions" << true;
        QTest::newRow("localhost http") << "http://localhost:11434"
                                        << "http://localhost:11434/v1/chat/completions" << true;
        QTest::newRow("lan http") << "http://192.168.0.9:8000"
                                  << "http://192.168.0.9:8000/v1/chat/completions" << false;
        // A path in the base address is kept and /v1/chat/completions is added after it, rather
        // than replacing it.
        QTest::newRow("path prefix") << "https://h.example/api"
                                     << "https://h.example/api/v1/chat/completions" << true;
    }

    void environment()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QFETCH(bool, carriesToken);
        QProcessEnvironment env;
        env.insert("KORVO_BASE_URL", base);
        // Headers are separated by line breaks. Of these three lines one survives: Authorization
        // is refused and "broken" has no colon to split name from value. The size check below
        // therefore expects 1.
        env.insert("KORVO_CUSTOM_HEADERS", "x-qx-client: vusk\nAuthorization: Bearer other\nbroken");
        // "abc" is not a number, so the time limit falls back to 120000 without making the parse
        // fail. The step count "7" is valid and is taken over.
        env.insert("VANDRELIS_MODEL_TIMEOUT_MS", "abc");
        env.insert("VANDRELIS_MAX_STEPS", "7");
        QString error;
        const auto config = EngineConfig::parse({}, env, &error);
        QVERIFY(config);
        QCOMPARE(config->chatCompletionsUrl().toString(), endpoint);
        QCOMPARE(config->mayCarryToken(), carriesToken);
        QCOMPARE(config->model, QString::fromLatin1(EngineConfig::kDefaultModel));
        QCOMPARE(config->extraHeaders.size(), 1); // a custom header never supplies the credential
        QCOMPARE(config->extraHeaders.first().first, "x-qx-client");
        QCOMPARE(config->modelTimeoutMs, 120000);
        QCOMPARE(config->maxSteps, 7);
    }

    // Each row holds the application's answer and the decision the gate must make of it. Anything
    // other than a successful answer with the behavior "allow" ends as a denial, with the default
    // text where the answer brings none.
    void permissionAnswers_data()
    {
        QTest::addColumn<QJsonObject>("decision");
        QTest::addColumn<QString>("subtype");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QString>("message");
        const QJsonObject original{{"command", "ls"}};
        // An empty updatedInput means "unchanged": the tool must get the input it asked for, here
        // the "ls" command, and not an empty object.
        QTest::newRow("allow, empty updatedInput")
            << QJsonObject{{"behavior", "allow"}, {"updatedInput", QJsonObject{}}} << "success" << true
            << original << "";
        QTest::newRow("allow, changed input")
            << QJsonObject{{"behavior", "allow"}, {"updatedInput", QJsonObject{{"command", "pwd"}}}}
            << "success" << true << QJsonObject{{"command", "pwd"}} << "";
        QTest::newRow("deny with message")
            << QJsonObject{{"behavior", "deny"}, {"message", "Negado pelo usuário"}} << "success" << false
            << QJsonObject{} << "Negado pelo usuário";
        QTest::newRow("deny without message")
            << QJsonObject{{"behavior", "deny"}} << "success" << false << QJsonObject{}
            << QString::fromUtf8(PermissionGate::kDefaultDenial);
        QTest::newRow("unknown behavior denies")
            << QJsonObject{{"behavior", "maybe"}} << "success" << false << QJsonObject{}
            << QString::fromUtf8(PermissionGate::kDefaultDenial);
        // An answer whose subtype is "error" carries no decision, and the gate counts it as a
        // denial instead of leaving the request open.
        QTest::newRow("error response") << QJsonObject{} << "error" << false << QJsonObject{}
                                        << QString::fromUtf8(PermissionGate::kDefaultDenial);
    }

    void permissionAnswers()
    {
        QFETCH(QJsonObject, decision);
        QFETCH(QString, subtype);
        QFETCH(bool, allowed);
        QFETCH(QJsonObject, input);
        QFETCH(QString, message);
        QList<QJsonObject> written;
        // The gate hands its outgoing messages to this callback, which stores them for the test.
        // The list is declared before the gate because the callback keeps a reference to it.
        PermissionGate gate([&](const QJsonObject& line) { written.append(line); });
        auto task = gate.ask("Bash", "tu_1", QJsonObject{{"command", "ls"}});
        // The request is already written when ask returns, before any event loop runs. That lets
        // the test read the request id and answer before it waits for the task.
        QCOMPARE(written.size(), 1);
        const QString requestId = written.first()["request_id"].toString();

        // An answer that names another request is not taken, although it says "allow". The pending
        // request must stay open, which the accepted answer further down then proves.
        QVERIFY(!gate.handleResponse(
            {{"type", "control_response"},
             {"response", QJsonObject{{"request_id", "someone-else"},
                                      {"subtype", "success"},
                                      {"response", QJsonObject{{"behavior", "allow"}}}}}}));
        const QJsonObject answer{
            {"type", "control_response"},
            {"response",
             QJsonObject{{"request_id", requestId}, {"subtype", subtype}, {"response", decision}}}};
        QVERIFY(gate.handleResponse(answer));
        QVERIFY(!gate.handleResponse(answer)); // answered once only
        // The task can be moved but not copied, so it is handed over to the wait. Its answer has
        // already arrived by now, so there is nothing left to wait for from outside.
        const PermissionGate::Decision got = QCoro::waitFor(std::move(task));
        QCOMPARE(got.allow, allowed);
        // The two outcomes fill different fields: an allowed call carries the input to run with, a
        // denied one the text for the model. Only the field that belongs to the outcome is
        // compared.
        if (allowed)
            QCOMPARE(got.input, input);
        else
            QCOMPARE(got.message, message);
    }

    // Each row gives the content of f.txt before and after one tool call. In the rows that expect
    // an error both contents are the same, since a refused call must leave the file as it was.
    void fileTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("before"); // content of f.txt before, or "<missing>"
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("output"); // expected text, or a part of it
        QTest::addColumn<QByteArray>("after");

        // Mixes a Windows line end, a Unix line end, a tab and an accented letter, so a read that
        // normalised line ends, expanded tabs or misread UTF-8 would fail the comparison.
        const QByteArray text = "linha um\r\nlinha dois\n\tolá\n";
        QTest::newRow("read as it is") << "Read" << text << QJsonObject{{"file_path", "f.txt"}} << false
                                       << QString::fromUtf8(text) << text;
        QTest::newRow("read missing")
            << "Read" << QByteArray("<missing>") << QJsonObject{{"file_path", "f.txt"}} << true
            << "Arquivo não encontrado" << QByteArray("<missing>");
        // The length is given because the data contains a zero byte. Without it the array would
        // end after the first four bytes and the row would lose the part after "PNG".
        QTest::newRow("read binary") << "Read" << QByteArray("\x89PNG\0\x01", 6)
                                     << QJsonObject{{"file_path", "f.txt"}} << true
                                     << "não é um arquivo de texto" << QByteArray("\x89PNG\0\x01", 6);
        // "." resolves to the working directory, so the folder exists and the refusal is about its
        // kind. f.txt is never created in this row.
        QTest::newRow("read folder") << "Read" << QByteArray("<missing>") << QJsonObject{{"file_path", "."}}
                                     << true << "é uma pasta" << QByteArray("<missing>");
        QTest::newRow("write new") << "Write" << QByteArray("<missing>")
                                   << QJsonObject{{"file_path", "f.txt"}, {"content", "novo ✓"}} << false
                                   << "Arquivo gravado" << QByteArray("novo ✓");
        // Leaving out the content is an error and not a request for an empty file: "old" must
        // survive, and the message must name the missing field.
        QTest::newRow("write without content")
            << "Write" << QByteArray("old") << QJsonObject{{"file_path", "f.txt"}} << true << "content"
            << QByteArray("old");
        QTest::newRow("edit once") << "Edit" << QByteArray("a b a")
                                   << QJsonObject{{"file_path", "f.txt"},
                                                  {"old_string", "b"},
                                                  {"new_string", "c"}}
                                   << false << "Arquivo editado" << QByteArray("a c a");
        // "a" occurs twice in "a b a", so the edit is refused with the count instead of changing
        // the first match. The next row sends the same kind of edit with replace_all and gets "x b
        // x".
        QTest::newRow("edit ambiguous")
            << "Edit" << QByteArray("a b a")
            << QJsonObject{{"file_path", "f.txt"}, {"old_string", "a"}, {"new_string", "x"}} << true
            << "aparece 2 vezes" << QByteArray("a b a");
        QTest::newRow("edit all") << "Edit" << QByteArray("a b a")
                                  << QJsonObject{{"file_path", "f.txt"},
                                                 {"old_string", "a"},
                                                 {"new_string", "x"},
                                                 {"replace_all", true}}
                                  << false << "Arquivo editado" << QByteArray("x b x");
        QTest::newRow("edit absent") << "Edit" << QByteArray("a b a")
                                     << QJsonObject{{"file_path", "f.txt"},
                                                    {"old_string", "z"},
                                                    {"new_string", "x"}}
                                     << true << "não aparece" << QByteArray("a b a");
    }

    void fileTools()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, before);
        QFETCH(QJsonObject, input);
        QFETCH(bool, isError);
        QFETCH(QString, output);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        if (before != "<missing>")
            writeFile(dir.filePath("f.txt"), before);
        ToolRunner runner(configIn(dir.path()));
        const ToolOutcome outcome = runTool(runner, tool, input);
        // The text is checked before the error flag so that a failing row prints what the tool
        // actually answered, which says more than a mismatch of two booleans.
        QVERIFY2(outcome.content.toString().contains(output), qPrintable(outcome.content.toString()));
        QCOMPARE(outcome.isError, isError);
        QCOMPARE(readFile(dir.filePath("f.txt")), after);
    }

    // Devices and pipes never end or never open: the file tools refuse them instead of hanging.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("path");
        QTest::newRow("read device") << "Read"
                                     << "/dev/zero";
        QTest::newRow("edit device") << "Edit"
                                     << "/dev/zero";
        QTest::newRow("read fifo") << "Read"
                                   << "fifo";
        QTest::newRow("write fifo") << "Write"
                                    << "fifo";
        QTest::newRow("edit fifo") << "Edit"
                                   << "fifo";
    }

    void specialFiles()
    {
        QFETCH(QString, tool);
        QFETCH(QString, path);
        QTemporaryDir dir;
        // The pipe has no process at its other end, so an ordinary blocking open of it would wait
        // forever. It is made for the device rows too, where it goes unused.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        ToolRunner runner(configIn(dir.path()));
        // One input serves the three tools: it has the content for Write and both strings for
        // Edit. The refusal can therefore not come from a missing field, only from the kind of
        // file.
        const ToolOutcome outcome = runTool(
            runner, tool, {{"file_path", path}, {"content", "x"}, {"old_string", "a"}, {"new_string", "b"}});
        QCOMPARE(outcome.isError, true);
        QVERIFY2(outcome.content.toString().contains("não é um arquivo comum"),
                 qPrintable(outcome.content.toString()));
    }

    // Byte 0xE9 followed by a space is not valid UTF-8. The searched text " a" occurs exactly
    // once, so an ordinary edit would succeed; decoding and saving the file would, however,
    // replace the byte it could not decode. The tool must report an error and leave the bytes
    // alone.
    void editLeavesOtherEncodingsAlone()
    {
        QTemporaryDir dir;
        const QByteArray latin1 = "caf\xe9 a\n";
        writeFile(dir.filePath("f.txt"), latin1);
        ToolRunner runner(configIn(dir.path()));
        const ToolOutcome outcome =
            runTool(runner, "Edit", {{"file_path", "f.txt"}, {"old_string", " a"}, {"new_string", " b"}});
        QCOMPARE(outcome.isError, true);
        QCOMPARE(readFile(dir.filePath("f.txt")), latin1);
    }

    // The command writes 5 + 1000000 + 4 = 1000009 bytes. With 970009 reported as omitted, 30000
    // remain, 15000 from each end. Both ends matter to the model: the start shows what ran and the
    // end usually holds the result or the error.
    void bashOutputKeepsHeadAndTail()
    {
        QTemporaryDir dir;
        ToolRunner runner(configIn(dir.path()));
        const ToolOutcome outcome = runTool(
            runner, "Bash", {{"command", "printf START; head -c 1000000 /dev/zero | tr '\\0' a; echo END"}});
        QCOMPARE(outcome.isError, false);
        const QString output = outcome.content.toString();
        const int half = ToolRunner::kMaxOutputChars / 2;
        const QString marker = "\n… (970009 bytes omitidos) …\n";
        // Sizes are in QString characters, not bytes. The ellipses and the accented text in a
        // marker take several bytes in UTF-8, so the marker's length is taken from the string
        // instead of being written as a number.
        QCOMPARE(output.size(), 2 * half + marker.size());
        QVERIFY(output.startsWith("STARTaaa"));
        QCOMPARE(output.mid(half, marker.size()), marker);
        QVERIFY(output.endsWith("aaaEND\n"));
    }

    // The folders "a" and "a/b" do not exist beforehand, so the tool has to create both. The path
    // is absolute here, whereas fileTools uses relative ones.
    void writeCreatesFolders()
    {
        QTemporaryDir dir;
        ToolRunner runner(configIn(dir.path()));
        const QString path = dir.filePath("a/b/plan.csv");
        const ToolOutcome outcome =
            runTool(runner, "Write", {{"file_path", path}, {"content", "x;y\n1;2\n"}});
        QCOMPARE(outcome.isError, false);
        QCOMPARE(readFile(path), "x;y\n1;2\n");
        // One line: the application sees a created file, not a table.
        QVERIFY(!outcome.content.toString().contains('\n'));
    }

    // An item needs content, activeForm and a known status, and the status is matched with its
    // case: "completed" passes and "COMPLETED" does not. An empty list is valid and differs from a
    // missing one, which is an error.
    void todoWrite_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<bool>("isError");
        const QJsonObject item{{"content", "A"}, {"activeForm", "Fazendo A"}, {"status", "completed"}};
        QTest::newRow("valid") << QJsonObject{{"todos", QJsonArray{item}}} << false;
        QTest::newRow("empty list") << QJsonObject{{"todos", QJsonArray{}}} << false;
        QTest::newRow("no todos") << QJsonObject{} << true;
        QTest::newRow("bad status")
            << QJsonObject{{"todos", QJsonArray{QJsonObject{
                                         {"content", "A"}, {"activeForm", "x"}, {"status", "COMPLETED"}}}}}
            << true;
        QTest::newRow("text element") << QJsonObject{{"todos", QJsonArray{"A"}}} << true;
        QTest::newRow("no activeForm")
            << QJsonObject{{"todos", QJsonArray{QJsonObject{{"content", "A"}, {"status", "pending"}}}}}
            << true;
    }

    void todoWrite()
    {
        QFETCH(QJsonObject, input);
        QFETCH(bool, isError);
        QTemporaryDir dir;
        ToolRunner runner(configIn(dir.path()));
        QCOMPARE(runTool(runner, "TodoWrite", input).isError, isError);
        // A refused list is not stored, not even in part, so the runner still has the empty list
        // it started with. An accepted list is stored exactly as it was sent.
        QCOMPARE(runner.todos(), isError ? QJsonArray{} : input["todos"].toArray());
    }

    // The expected texts are complete, since the test compares them for equality. They fix how the
    // closing note is attached: the output, then a line break, then the note in brackets.
    void bashFailures_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QString>("output");
        // echo already ends its line, so "parcial\n" plus the separating line break leaves one
        // blank line before the note. The output is kept even though the command failed.
        QTest::newRow("exit status") << QJsonObject{{"command", "echo parcial; exit 3"}}
                                     << "parcial\n\n[código de saída 3]";
        // On the wall clock: only the limit can end this command.
        QTest::newRow("time limit") << QJsonObject{{"command", "sleep 30"}, {"timeout", 1000}}
                                    << "\n[comando interrompido: passou do tempo limite de 1 s]";
        // A command of nothing but spaces counts as missing and is answered with a request for
        // one, instead of being passed to the shell.
        QTest::newRow("no command") << QJsonObject{{"command", "  "}} << "Informe o comando em \"command\".";
    }

    void bashFailures()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QString, output);
        QTemporaryDir dir;
        ToolRunner runner(configIn(dir.path()));
        const ToolOutcome outcome = runTool(runner, "Bash", input);
        QCOMPARE(outcome.isError, true);
        QCOMPARE(outcome.content.toString(), output);
    }

    // A command that outlives its time limit is ended with what it wrote so far.
    void bashTimeLimitKeepsOutput()
    {
        QTemporaryDir dir;
        ToolRunner runner(configIn(dir.path()));
        std::chrono::milliseconds requested{0};
        // Replaces the runner's clock. The callback gets the limit, the running process and the
        // function that ends the command, so the test can choose the moment of expiry and does not
        // depend on how fast the shell starts.
        runner.setTimeLimitScheduler(
            [&](std::chrono::milliseconds limit, QProcess* command, std::function<void()> expire) {
                requested = limit;
                // The runner reads the output first: the limit ends the command once "antes" is read.
                QObject::connect(command, &QProcess::readyReadStandardOutput, command, expire);
            });
        const ToolOutcome outcome =
            runTool(runner, "Bash", QJsonObject{{"command", "echo antes; sleep 30"}, {"timeout", 2500}});
        // The runner must pass on the requested 2500 ms unchanged. The message below says "2 s"
        // because the limit is shown in whole seconds, with the half second cut off.
        QCOMPARE(requested, std::chrono::milliseconds(2500));
        QCOMPARE(outcome.isError, true);
        QCOMPARE(outcome.content.toString(),
                 "antes\n\n[comando interrompido: passou do tempo limite de 2 s]");
    }

    void webSearch()
    {
        QTemporaryDir dir;
        EngineConfig config = configIn(dir.path());
        {
            // No search address is set at this point, so the tool must fail with a message that
            // names the variable to set. The block ends this runner before the configuration is
            // changed for the second one.
            ToolRunner unconfigured(config);
            const ToolOutcome outcome = runTool(unconfigured, "WebSearch", {{"query", "clima"}});
            QCOMPARE(outcome.isError, true);
            QVERIFY(outcome.content.toString().contains("VANDRELIS_SEARCH_URL"));
        }

        ScriptedModelServer server({ScriptedModelServer::text("unused")});
        // Each result tests one rule. The first has a double space that must become a single one,
        // the second a javascript: address that must be dropped, and the third an empty title that
        // is replaced by its address. Numbering comes after the dropping, so the third result is
        // shown as number 2.
        server.searchResults = {
            {"results", QJsonArray{QJsonObject{{"title", "Clima hoje"},
                                               {"url", "https://tempo.example/sp"},
                                               {"content", "Sol e  calor"}},
                                   QJsonObject{{"title", "Sem endereço"}, {"url", "javascript:alert(1)"}},
                                   QJsonObject{{"title", ""}, {"url", "https://b.example/"}}}}};
        // The address already has a query of its own. The tool must add its parameters to it, so
        // "language" is checked below next to "q" and "format".
        config.searchUrl = QUrl(server.baseUrl() + "/search?language=pt-BR");
        ToolRunner runner(config);
        // An unescaped "&" would end the parameter early and the server would see "clima " alone.
        // Decoding "q" from the recorded request shows that the whole text arrived.
        const ToolOutcome outcome = runTool(runner, "WebSearch", {{"query", "clima & sp"}});
        QCOMPARE(outcome.isError, false);
        QCOMPARE(outcome.content.toString(), "1. Clima hoje — https://tempo.example/sp\nSol e calor\n2. "
                                             "https://b.example/ — https://b.example/");
        const QUrlQuery query(QUrl(QString::fromUtf8(server.requests().first().target)));
        QCOMPARE(server.requests().first().target.left(8), "/search?");
        QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded), "clima & sp");
        QCOMPARE(query.queryItemValue("format"), "json");
        QCOMPARE(query.queryItemValue("language"), "pt-BR");
        // The search server is a different party from the model server and must not receive a
        // credential header.
        QVERIFY(!server.requests().first().headers.contains("authorization"));
    }

    // A model or search server that cannot be reached is told in Portuguese, naming the server.
    void unreachableServers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("why");
        // Nothing is expected to listen on port 1, so the connection is refused at once. The
        // expected name includes the port because the address states one.
        QTest::newRow("refused") << "http://127.0.0.1:1" << "o servidor 127.0.0.1:1"
                                 << "recusou a conexão (nada atende nesse endereço e porta)";
        // The .invalid domain is reserved and never resolves, so this row gets a failed name
        // lookup rather than a refused connection.
        QTest::newRow("unknown host") << "http://nao-existe.invalid" << "o servidor nao-existe.invalid"
                                      << "não foi encontrado (confira o endereço e a conexão com a internet)";
    }

    void unreachableServers()
    {
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(QString, why);
        QTemporaryDir dir;
        EngineConfig config = configIn(dir.path());
        // Both addresses point at the same dead server, so one row checks the model client and the
        // web search. They must give the same explanation and differ only in the words before it.
        config.apiBaseUrl = QUrl(address);
        config.searchUrl = QUrl(address + "/search");
        ModelClient model(config);
        const ModelClient::Reply reply =
            QCoro::waitFor(model.complete(QJsonArray{QJsonObject{{"role", "user"}, {"content", "oi"}}}, {}));
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, "falha de rede ao falar com o modelo: " + server + " " + why + ".");

        ToolRunner runner(config);
        const ToolOutcome outcome = runTool(runner, "WebSearch", {{"query", "clima"}});
        QVERIFY(outcome.isError);
        QCOMPARE(outcome.content.toString(), "A busca na web falhou: " + server + " " + why + ".");
    }

    // Streamed answers, fed whole and one byte at a time.
    void streamedAnswer_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("calls"); // "id name arguments" per call, joined by "|"
        // The stream mixes what a server may send: an empty first piece, a comment line, an event
        // ended by Windows line breaks, a chunk without content and the closing mark. Only "Olá"
        // and ", mundo" may reach the reader; the empty piece must not be reported.
        const QByteArray text =
            "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"\"}}]}\n\n"
            "data: {\"choices\":[{\"delta\":{\"content\":\"Olá\"}}]}\n\n"
            ": keep-alive\n\n"
            "data: {\"choices\":[{\"delta\":{\"content\":\", mundo\"}}]}\r\n\r\n"
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
            "data: [DONE]\n\n";
        QTest::newRow("text") << text << true << QStringList{"Olá", ", mundo"} << "";
        // Two calls whose pieces interleave, told apart by their index.
        const QByteArray calls = "data: "
                                 "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"a\","
                                 "\"function\":{\"name\":\"Bash\",\"arguments\":\"\"}}]}}]}\n\n"
                                 "data: "
                                 "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"b\","
                                 "\"function\":{\"name\":\"Read\",\"arguments\":\"{\\\"p\"}}]}}]}\n\n"
                                 "data: "
                                 "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{"
                                 "\"arguments\":\"{\\\"c\\\":1}\"}}]}}]}\n\n"
                                 "data: "
                                 "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"function\":{"
                                 "\"arguments\":\"\\\":2}\"}}]}}]}\n\n"
                                 "data: [DONE]\n\n";
        // The later chunks bring only an index and more text. Call 0 joins "" and {"c":1}; call 1
        // joins {"p and ":2} into {"p":2}. Appending to the most recent call instead would mix the
        // two.
        QTest::newRow("tool calls") << calls << true << QStringList{} << "a Bash {\"c\":1}|b Read {\"p\":2}";
        // Without indexes a new id starts a new call.
        const QByteArray unindexed = "data: "
                                     "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"id\":\"a\",\"function\":{"
                                     "\"name\":\"Bash\",\"arguments\":\"{}\"}}]}}]}\n\n"
                                     "data: "
                                     "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"id\":\"b\",\"function\":{"
                                     "\"name\":\"Read\",\"arguments\":{\"x\":1}}}]}}]}\n\n";
        // The second call sends its arguments as a JSON object instead of a string, and they must
        // come out as compact JSON text. The stream also stops without the closing mark, which
        // still counts as a complete answer.
        QTest::newRow("no indexes, no [DONE]")
            << unindexed << true << QStringList{} << "a Bash {}|b Read {\"x\":1}";
        // The error arrives after a piece was already delivered. The reply is marked as failed but
        // keeps "ab", so its text still agrees with what the reader was shown.
        QTest::newRow("error chunk") << QByteArray(
                                            "data: {\"choices\":[{\"delta\":{\"content\":\"ab\"}}]}\n\n"
                                            "data: {\"error\":{\"message\":\"caiu\"}}\n\n")
                                     << false << QStringList{"ab"} << "";
        QTest::newRow("not JSON") << QByteArray("data: {oops\n\n") << false << QStringList{} << "";
        // A tool call that never receives a name cannot be matched to a tool, so the whole reply
        // fails instead of passing on an unusable call.
        QTest::newRow("nameless call")
            << QByteArray(
                   "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"a\"}]}}]}\n\n")
            << false << QStringList{} << "";
    }

    void streamedAnswer()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, ok);
        QFETCH(QStringList, pieces);
        QFETCH(QString, calls);
        // The second round splits multi-byte letters and "\r\n" pairs across calls to feed. The
        // result must be the same, so pieces have to follow the events in the stream and not the
        // way the bytes happened to arrive.
        for (const bool byteByByte : {false, true}) {
            QStringList seen;
            ModelClient::StreamParser parser([&seen](const QString& piece) { seen << piece; });
            if (byteByByte) {
                for (const char byte : wire)
                    parser.feed(QByteArray(1, byte));
            } else {
                parser.feed(wire);
            }
            const ModelClient::Reply reply = parser.finish();
            QCOMPARE(reply.ok, ok);
            QCOMPARE(seen, pieces);
            // The reply's text must be the delivered pieces joined together, for failed streams as
            // well.
            QCOMPARE(reply.text, pieces.join(QString()));
            QStringList got;
            for (const ModelClient::ToolCall& call : reply.toolCalls)
                got << call.id + " " + call.name + " " + call.arguments;
            // The calls of a failed reply are not compared, as the rows with an error leave that
            // column empty.
            if (ok)
                QCOMPARE(got.join("|"), calls);
        }
    }

    // Servers word this error differently, so it is recognised by status and body together. Status
    // 400 needs a telling code or phrase, 413 is enough even with an empty body, and 500 does not
    // count although its text has the same phrase.
    void contextTooLongAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("tooLong");
        // The message is just "x", so the code field alone must be enough to recognise the error.
        QTest::newRow("openai") << 400
                                << QByteArray(R"({"error":{"code":"context_length_exceeded","message":"x"}})")
                                << true;
        QTest::newRow("vllm") << 400 << QByteArray("This model's maximum context length is 4096 tokens")
                              << true;
        QTest::newRow("llama.cpp") << 400 << QByteArray("the request exceeds the available context size")
                                   << true;
        QTest::newRow("anthropic") << 400 << QByteArray("prompt is too long: 201000 tokens > 200000 maximum")
                                   << true;
        QTest::newRow("too many tokens") << 400 << QByteArray("Too many tokens in the input") << true;
        QTest::newRow("413") << 413 << QByteArray() << true;
        QTest::newRow("other 400") << 400 << QByteArray(R"({"error":{"message":"model not found"}})")
                                   << false;
        QTest::newRow("500 naming the context") << 500 << QByteArray("maximum context length") << false;
    }

    void contextTooLongAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, tooLong);
        QCOMPARE(ModelClient::isContextTooLong(status, body), tooLong);
    }

    // One server process is used for the whole sequence, and the order matters: "crash" ends the
    // server, so it must come after the calls that need a living one.
    void mcpClient()
    {
        McpClient client(testServer(), QProcessEnvironment::systemEnvironment(), 500);
        QVERIFY(QCoro::waitFor(client.start(5000)));
        QCOMPARE(client.tools().size(), 8); // both pages

        ToolOutcome outcome = QCoro::waitFor(client.callTool("echo", {{"text", "olá"}}));
        QCOMPARE(outcome.isError, false);
        // A result from a tool is an array of content blocks, passed on as the server sent it.
        QCOMPARE(outcome.content.toArray(),
                 QJsonArray({QJsonObject{{"type", "text"}, {"text", "eco: olá"}}}));

        // The tool ran and reported a failure itself. Its content blocks are kept, and only the
        // error flag tells it from a success.
        outcome = QCoro::waitFor(client.callTool("fail", {}));
        QCOMPARE(outcome.isError, true);
        QCOMPARE(outcome.content.toArray().first()["text"].toString(), "falhou");

        outcome = QCoro::waitFor(client.callTool("nope", {}));
        QCOMPARE(outcome.isError, true);
        // Here the content is plain text instead of an array of blocks. toString gives an empty
        // string for an array, so this check also fixes the form.
        QVERIFY(outcome.content.toString().contains("unknown tool"));

        // A call the server never answers must end with an error instead of waiting forever. The
        // client goes on serving afterwards: the next call reaches the server, which is what makes
        // it crash.
        outcome = QCoro::waitFor(client.callTool("hang", {}));
        QCOMPARE(outcome.isError, true);
        QVERIFY2(outcome.content.toString().contains("sem resposta"), qPrintable(outcome.content.toString()));

        outcome = QCoro::waitFor(client.callTool("crash", {}));
        QCOMPARE(outcome.isError, true);
        QVERIFY2(outcome.content.toString().contains("encerrou"), qPrintable(outcome.content.toString()));
        // Once the server has ended, the client no longer reports itself as ready, and a further
        // call gives an error result rather than waiting for an answer.
        QVERIFY(!client.isReady());
        QCOMPARE(QCoro::waitFor(client.callTool("echo", {})).isError, true);
    }

    // The "spawn" tool answers with the pid of a process that the server started. Stopping the
    // client has to end that process too, not just the server it started directly.
    void mcpServerEndsWithItsChildren()
    {
        McpClient client(testServer(), QProcessEnvironment::systemEnvironment(), 5000);
        QVERIFY(QCoro::waitFor(client.start(5000)));
        const ToolOutcome outcome = QCoro::waitFor(client.callTool("spawn", {}));
        const qint64 child = outcome.content.toArray().first()["text"].toString().toLongLong();
        // Text that is not a number converts to 0, and kill with pid 0 addresses the test's own
        // process group and would succeed. Without this check a bad answer could pass as a living
        // child.
        QVERIFY(child > 0);
        // Signal 0 sends nothing and only asks whether the process exists. It shows the child was
        // alive before the stop, so its later absence means something.
        QCOMPARE(::kill(static_cast<pid_t>(child), 0), 0);
        client.stop();
        // The child is the server's: once the server is gone it is reaped by someone else.
        QTRY_VERIFY(::kill(static_cast<pid_t>(child), 0) != 0 || zombie(child));
    }

    // The rows fail at different stages: an unsupported transport, an empty command, a program
    // that cannot be started, and one that starts but exits without speaking the protocol. Each
    // must give a message of its own.
    void mcpServerThatCannotServe_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("other transport") << "http" << VUSK_TEST_BIN_DIR "/mcp_test_server"
                                         << "transporte MCP não suportado";
        QTest::newRow("no command") << "stdio"
                                    << ""
                                    << "sem \"command\"";
        QTest::newRow("missing program") << "stdio"
                                         << "/nonexistent/server"
                                         << "não foi possível iniciar /nonexistent/server: execve:";
        // /bin/true starts without trouble and exits at once, so the failure has to be noticed
        // through the end of the process.
        QTest::newRow("not an MCP server") << "stdio"
                                           << "/bin/true"
                                           << "o servidor encerrou";
    }

    void mcpServerThatCannotServe()
    {
        QFETCH(QString, type);
        QFETCH(QString, command);
        QFETCH(QString, error);
        McpClient::ServerSpec spec = testServer();
        spec.type = type;
        spec.command = command;
        McpClient client(spec, QProcessEnvironment::systemEnvironment(), 1000);
        // Only a server that held the start until its time limit would reach it; the error names
        // what ended the start.
        QVERIFY(!QCoro::waitFor(client.start(kEventWaitMs)));
        QVERIFY2(client.errorText().contains(error), qPrintable(client.errorText()));
    }

    void mcpConfigFile()
    {
        QTemporaryDir dir;
        // The path contains a space and must stay one command, not be split into a program and an
        // argument. The server's name is not in this object; it comes from its key under
        // "mcpServers".
        const QJsonObject server{
            {"type", "stdio"},
            {"command", "/a b/qx-vusk-mcp"},
            {"args", QJsonArray{}},
            {"env", QJsonObject{{"QX_VUSK_SOCKET", "/s"}, {"QX_VUSK_PAIRING_TOKEN", "t"}}}};
        writeFile(dir.filePath("ok.json"),
                  QJsonDocument(QJsonObject{{"mcpServers", QJsonObject{{"qx-vusk", server}}}}).toJson());
        // This is valid JSON but a list, so the reader must complain about the missing
        // "mcpServers" entry and not about the syntax.
        writeFile(dir.filePath("bad.json"), "[1,2]");
        QString error;
        const auto specs = McpClient::readConfig(dir.filePath("ok.json"), &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(specs.size(), 1);
        QCOMPARE(specs.first().name, "qx-vusk");
        QCOMPARE(specs.first().command, "/a b/qx-vusk-mcp");
        QCOMPARE(specs.first().env.value("QX_VUSK_PAIRING_TOKEN"), "t");
        // The same error string is passed to each call, and its content is checked directly after
        // the call that set it. Both failing calls return an empty list, so the error text is what
        // tells a bad file from an unreadable one.
        QVERIFY(McpClient::readConfig(dir.filePath("bad.json"), &error).isEmpty());
        QVERIFY(error.contains("mcpServers"));
        QVERIFY(McpClient::readConfig(dir.filePath("absent.json"), &error).isEmpty());
        QVERIFY(error.contains("cannot read"));
    }

    // What `open` starts leads a session of its own, so that the engine's end of a command's process
    // group leaves the user's opened applications alone.
    void openDetachesTheHandler()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + "/bin");
        writeFile(root + "/bin/xdg-open",
                  QStringLiteral("#!/bin/sh\nset -- $(cat /proc/$$/stat | sed 's/.*) //')\n"
                                 "echo \"$$ $4\" > %1/ids\n")
                      .arg(root)
                      .toUtf8());
        // writeFile creates files without the execute bit, and without it the script could not be
        // started as a program.
        QFile::setPermissions(root + "/bin/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess open;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's folder comes first so that its xdg-open is found before an installed one. The
        // system folders stay in the list because the script needs cat and sed.
        env.insert("PATH", root + "/bin:/usr/bin:/bin");
        open.setProcessEnvironment(env);
        open.start(VUSK_HELPER_DIR "/tools/open", {root});
        QVERIFY(open.waitForFinished(10000));
        QCOMPARE(open.exitCode(), 0);
        // The command may finish before the detached handler has written anything. The shell
        // creates the file empty before echo fills it, so the wait is for content and not just for
        // the file to exist.
        QTRY_VERIFY(QFile(root + "/ids").size() > 0);
        const QList<QByteArray> ids = readFile(root + "/ids").trimmed().split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[1], ids[0]); // session id == its own pid
    }

    void openCommand_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withGtkLaunch");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("recorded"); // "<program>: <argument>" lines; @ is the test folder
        // If this name ever went through a shell, the part after the semicolon would run and
        // create a file whose name starts with "pwned". openCommand looks for such a file at the
        // end.
        const QString odd = "@/a file; touch pwned $(id).txt";
        QTest::newRow("file with shell characters")
            << QStringList{odd} << true << 0 << QStringList{"xdg-open: " + odd};
        QTest::newRow("url") << QStringList{"https://example.com/?q=a&b=$(id)"} << true << 0
                             << QStringList{"xdg-open: https://example.com/?q=a&b=$(id)"};
        QTest::newRow("folder") << QStringList{"@"} << true << 0 << QStringList{"xdg-open: @"};
        QTest::newRow("missing path") << QStringList{"@/nothing-here"} << true << 1 << QStringList{};
        // The name is written in lower case while the desktop entry says "Editor de Texto", so the
        // match ignores case. gtk-launch receives the entry's file name without ".desktop",
        // followed by the target.
        QTest::newRow("app by name, gtk-launch")
            << QStringList{"-a", "editor de texto", odd} << true << 0
            << QStringList{"gtk-launch: org.example.Editor", "gtk-launch: " + odd};
        // Without the launcher the entry's Exec line is run directly: "editor --new-window %F"
        // becomes the program, its option and the target as one argument, spaces included.
        QTest::newRow("app by name, Exec line") << QStringList{"-a", "Editor de Texto", odd} << false << 0
                                                << QStringList{"editor: --new-window", "editor: " + odd};
        // The recorded --new-window shows that the entry's Exec line was used and not the bare
        // program. With no target, %F disappears and leaves no empty argument behind.
        QTest::newRow("app by program name")
            << QStringList{"-a", "editor"} << false << 0 << QStringList{"editor: --new-window"};
        QTest::newRow("unknown app") << QStringList{"-a", "Nada"} << true << 1 << QStringList{};
        // Neither an entry without a program nor an empty name may turn a target into the program.
        QTest::newRow("entry that is not an application")
            << QStringList{"-a", "Atalho", "@/bin/editor"} << false << 1 << QStringList{};
        QTest::newRow("Exec line of field codes only")
            << QStringList{"-a", "Vazio", "@/bin/editor"} << false << 1 << QStringList{};
        QTest::newRow("empty app name") << QStringList{"-a", ""} << true << 1 << QStringList{};
        QTest::newRow("no target") << QStringList{} << true << 2 << QStringList{};
        QTest::newRow("macOS-only option") << QStringList{"-R", "@"} << true << 2 << QStringList{};
        // The handler exits with 4, but the command reports its own code 1. openCommand also
        // checks that the handler's message is passed on.
        QTest::newRow("handler fails")
            << QStringList{"https://example.com/fail"} << true << 1 << QStringList{};
    }

    void openCommand()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withGtkLaunch);
        QFETCH(int, exitCode);
        QFETCH(QStringList, recorded);
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + "/bin");
        QDir().mkpath(root + "/data/applications");
        const QString record = root + "/record";
        // Creates a program that appends one line per argument, with its own name in front, to a
        // shared record. Since arguments are quoted, a name with spaces stays on one line. A run
        // without arguments leaves no trace in the record.
        const auto recorder = [&](const QString& name) {
            const QString path = root + "/bin/" + name;
            writeFile(path, QStringLiteral(
                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s: %s\\n' %1 \"$a\" >> %2; done\n")
                                .arg(name, record)
                                .toUtf8());
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        recorder("xdg-open");
        // Rewriting the file keeps the permissions that the recorder gave it, so the failing
        // script stays executable. For that reason the recorder has to come first.
        if (QByteArray(QTest::currentDataTag()) == "handler fails")
            writeFile(root + "/bin/xdg-open",
                      "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 4\n");
        recorder("editor");
        if (withGtkLaunch)
            recorder("gtk-launch");
        writeFile(root + "/data/applications/org.example.Editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Editor de Texto\nExec=editor --new-window %F\n");
        writeFile(root + "/data/applications/org.example.Link.desktop",
                  "[Desktop Entry]\nType=Link\nName=Atalho\nURL=file:///\n");
        writeFile(root + "/data/applications/org.example.Empty.desktop",
                  "[Desktop Entry]\nType=Application\nName=Vazio\nExec=%U\n");
        // The target must really exist, because the command refuses a path that is not there, as
        // the "missing path" row shows.
        writeFile(root + "/a file; touch pwned $(id).txt", "x");

        QProcess open;
        // Starts empty instead of copying the test's environment. Home and data folders point into
        // the temporary folder, and XDG_DATA_DIRS names a folder that is never created, so
        // applications installed on the machine do not appear in the lookup.
        QProcessEnvironment env;
        env.insert("PATH", root + "/bin:/usr/bin:/bin");
        env.insert("HOME", root);
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_DATA_DIRS", root + "/none");
        open.setProcessEnvironment(env);
        // A stray "touch pwned" would create its file in the working directory, so that directory
        // must be the one searched in the last check.
        open.setWorkingDirectory(root);
        QStringList resolved;
        for (const QString& arg : args)
            resolved << QString(arg).replace("@", root);
        open.start(VUSK_HELPER_DIR "/tools/open", resolved);
        QVERIFY(open.waitForFinished(10000));
        QCOMPARE(open.exitCode(), exitCode);
        const QByteArray errors = open.readAllStandardError();
        // A command that fails must say why, whatever the reason; the text itself is compared only
        // for the failing handler.
        if (exitCode != 0)
            QVERIFY(!errors.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "handler fails")
            QVERIFY2(errors.contains("no method available"), errors.constData());

        QStringList expected;
        for (const QString& line : recorded)
            expected << QString(line).replace("@", root);
        // Reads the record anew on each call, which the repeated comparison below depends on.
        // Before a handler has written, the file is absent and counts as an empty list, not as a
        // line reading "<missing>".
        const auto lines = [&] {
            const QString text = QString::fromUtf8(readFile(record));
            return text == "<missing>" ? QStringList{} : text.split('\n', Qt::SkipEmptyParts);
        };
        // That nothing happens cannot be waited for, so a wrongly started program gets 200 ms to
        // leave its trace before the record is checked.
        if (expected.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(lines(), QStringList{});
        } else {
            // The started program may still be writing when the command has ended. The comparison
            // is repeated until the whole list matches, in order, so a half-written record is not
            // taken as a failure.
            QTRY_COMPARE(lines(), expected);
        }
        QVERIFY(QDir(root).entryList({"pwned*"}).isEmpty());
    }
};

// Provides an application object with an event loop, which the coroutine waits and process signals
// need, but no display. The generated moc file is included below because the class with Q_OBJECT
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAgentParts)
#include "tst_agent_parts.moc"
