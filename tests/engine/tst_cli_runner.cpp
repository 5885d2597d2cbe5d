/*
 * Runs the runner against a real child process, the fake engine, and checks both directions of
 * their line protocol, the engine's environment, its end and what is logged. A test picks the
 * engine's behaviour through environment variables, spawns it, then waits for the runner's
 * signals, with kEventWaitMs as the limit. The variables belong to the test process and reach the
 * engine by inheritance, so they must be set before spawn; init() clears some of them between
 * tests. Files the tests write go to one temporary folder shared by the whole run, which is also
 * the engine's working folder.
 */
#include "CliRunner.h"
#include "EventWait.h"
#include "VuskLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <csignal>

static const QString kEngine = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine");
// Passed to spawn() as the engine's token and searched for in the error text and the log. Its
// length of 35 characters matters to summaryCutLeavesNoPieceOfAToken, where the cut must fall
// inside it.
static const QString kToken = QStringLiteral("at-0123456789abcdef0123456789abcdef");

// Qt Test calls the private slots in the order declared here. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row, with init() called before
// each row.
class TestCliRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void argumentsAndEnvironment_data();
    void argumentsAndEnvironment();
    void linesWrittenToTheEngine();
    void splitAndGarbageOutput();
    void allOutputBeforeExit();
    void longLinesKeepTheirPlace_data();
    void longLinesKeepTheirPlace();
    void killReportsTheSignal();
    void killThenFastRespawn();
    void launchFailure();
    void writesToClosedInputAreHarmless();
    void stderrIsRedactedAndLenient();
    void eventsAreLoggedWithoutTokens();
    void summaryCutLeavesNoPieceOfAToken();
    void releasedRunnerEndsItsEngineWithGrace_data();
    void releasedRunnerEndsItsEngineWithGrace();

private:
    // Created once for the test object and not emptied between tests, so a test that reads back a
    // file must use a name of its own or remove the old one first.
    QTemporaryDir m_dir;
};

// Changes this process's own environment, so it affects the next engine spawned and not one
// already running. The mode stays set until the next call, as init() does not clear it.
static void setMode(const char* mode)
{
    qputenv("FAKE_ENGINE_MODE", mode);
}

// Takes the first signal argument as the event object. An event without a string "type" gives an
// empty entry instead of being skipped, so the list is as long as the spy.
static QStringList eventTypes(const QSignalSpy& spy)
{
    QStringList types;
    for (const QList<QVariant>& args : spy)
        types << args.at(0).toJsonObject().value(QLatin1String("type")).toString();
    return types;
}

// Without this, a dump path, exit status or count left by one test would be inherited by the next
// engine. FAKE_ENGINE_MARK is not in the list; the test that sets it unsets it itself.
void TestCliRunner::init()
{
    for (const char* name : {"FAKE_ENGINE_DUMP", "FAKE_ENGINE_STATUS", "FAKE_ENGINE_STDERR",
                             "FAKE_ENGINE_COUNT", "FAKE_ENGINE_TEXT"})
        qunsetenv(name);
}

void TestCliRunner::argumentsAndEnvironment_data()
{
    QTest::addColumn<QString>("mcpConfig");
    QTest::addColumn<QString>("nodeOptions"); // null: not set
    QTest::addColumn<QString>("expectedNodeOptions");

    // A null QString is this table's way to say that the variable does not exist; the expected
    // value then has no leading space.
    QTest::newRow("no config, NODE_OPTIONS absent")
        << QString() << QString() << "--dns-result-order=ipv4first";
    // A variable that is set but empty still counts as inherited: the empty text, a space and the
    // flag give a value that starts with a space. The path holds a space to show that it stays one
    // argument.
    QTest::newRow("config, NODE_OPTIONS empty") << "/tmp/a b/vusk.mcp.json"
                                                << ""
                                                << " --dns-result-order=ipv4first";
    QTest::newRow("config, NODE_OPTIONS inherited")
        << "/tmp/c.json"
        << "--max-old-space-size=512"
        << "--max-old-space-size=512 --dns-result-order=ipv4first";
}

// Fills the environment with values the runner must drop, replace or keep, lets the engine write
// what it really received to a JSON file, and compares that file with the expected arguments,
// variables and folder.
void TestCliRunner::argumentsAndEnvironment()
{
    QFETCH(QString, mcpConfig);
    QFETCH(QString, nodeOptions);
    QFETCH(QString, expectedNodeOptions);

    const QString dumpPath = m_dir.filePath(QStringLiteral("dump.json"));
    // The rows share this path. A dump left by the previous row would otherwise be read as the
    // result of an engine that wrote none.
    QFile::remove(dumpPath);
    // This mode ends at once, after the dump. init() has unset FAKE_ENGINE_STATUS, which the
    // engine reads as 0, so a clean exit with status 0 is expected below.
    setMode("exit");
    qputenv("FAKE_ENGINE_DUMP", QFile::encodeName(dumpPath));
    // The two keys and the sandbox switch must be gone in the engine, CI must change from 0 to 1,
    // the pairing token must become the one given to the runner, and the unrelated variable must
    // pass through.
    qputenv("KORVO_API_KEY", "inherited-key");
    qputenv("KORVO_AUTH_TOKEN", "inherited-auth");
    qputenv("VANDRELIS_CODE_FORCE_SANDBOX", "1");
    qputenv("CI", "0");
    qputenv("UNRELATED_VAR", "kept");
    qputenv("QX_VUSK_PAIRING_TOKEN", "inherited-pairing");
    // isNull() and not isEmpty(): the row with an empty string has to set the variable to nothing,
    // which is a different case from not setting it.
    if (nodeOptions.isNull())
        qunsetenv("NODE_OPTIONS");
    else
        qputenv("NODE_OPTIONS", nodeOptions.toUtf8());

    CliRunner runner(kEngine);
    runner.setPairingToken(QStringLiteral("pt-given"));
    QSignalSpy exited(&runner, &CliRunner::exited);
    QVERIFY(runner.spawn(kToken, QStringLiteral("https://api.example.test"), m_dir.path(), mcpConfig));
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QCOMPARE(exited.at(0).at(0).toInt(), 0);
    // The engine has its own copy by now. Clearing these before the checks below keeps them out of
    // later tests even when a check fails and returns early.
    for (const char* name : {"KORVO_API_KEY", "KORVO_AUTH_TOKEN", "VANDRELIS_CODE_FORCE_SANDBOX", "CI",
                             "UNRELATED_VAR", "NODE_OPTIONS", "QX_VUSK_PAIRING_TOKEN"})
        qunsetenv(name);

    QFile file(dumpPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject dump = QJsonDocument::fromJson(file.readAll()).object();

    QStringList args;
    for (const QJsonValue& v : dump.value("args").toArray())
        args << v.toString();
    // The order counts, as the lists are compared element by element: options that take a value
    // are followed directly by it.
    QStringList expected{"--print",
                         "--output-format",
                         "stream-json",
                         "--verbose",
                         "--input-format",
                         "stream-json",
                         "--permission-prompt-tool",
                         "stdio",
                         "--append-system-prompt",
                         CliRunner::systemPrompt()};
    if (!mcpConfig.isEmpty())
        expected << "--mcp-config" << mcpConfig;
    // Checked before the lists so that a missing or extra argument shows up as a plain count: 10
    // without a configuration, and 12 with the option and its path.
    QCOMPARE(args.size(), mcpConfig.isEmpty() ? 10 : 12);
    QCOMPARE(args, expected);

    const QJsonObject env = dump.value("env").toObject();
    const QList<QPair<const char*, QString>> set{
        {"VANDRELIS_CODE_OAUTH_TOKEN", kToken},
        {"KORVO_BASE_URL", "https://api.example.test"},
        {"VANDRELIS_CODE_ENVIRONMENT_KIND", "bridge"},
        {"VANDRELIS_CLIENT_SOURCE", "vusk"},
        {"KORVO_CUSTOM_HEADERS", "x-qx-client: vusk"},
        {"CI", "1"},
        {"TERM", "dumb"},
        {"NO_COLOR", "1"},
        {"VANDRELIS_CODE_DISABLE_AUTO_MEMORY", "1"},
        {"VANDRELIS_CODE_DISABLE_FILE_CHECKPOINTING", "1"},
        {"VANDRELIS_CODE_DISABLE_BACKGROUND_TASKS", "1"},
        {"VANDRELIS_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
        {"NODE_OPTIONS", expectedNodeOptions},
        {"UNRELATED_VAR", "kept"},
        // The bridge's token travels in the engine's environment, not in a file.
        {"QX_VUSK_PAIRING_TOKEN", "pt-given"},
    };
    for (const auto& [name, value] : set)
        QCOMPARE(env.value(QLatin1String(name)).toString(), value);
    // Asks for absence, not for an empty value: a variable set to nothing would still be visible
    // to the engine.
    for (const char* gone : {"KORVO_API_KEY", "KORVO_AUTH_TOKEN", "VANDRELIS_CODE_FORCE_SANDBOX"})
        QVERIFY2(!env.contains(QLatin1String(gone)), gone);
    // The engine reports its folder with symbolic links resolved, so the temporary path must be
    // resolved too before the two can be equal.
    QCOMPARE(dump.value("cwd").toString(), QDir(m_dir.path()).canonicalPath());
    // The engine dies with the app.
    QCOMPARE(dump.value("deathSignal").toInt(), int(SIGTERM));
}

// The echo engine wraps each line it reads in an event, under "raw", so the exact bytes the runner
// wrote can be checked. Six calls must give six lines in the order of the calls.
void TestCliRunner::linesWrittenToTheEngine()
{
    setMode("echo");
    CliRunner runner(kEngine);
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));

    runner.sendUserMessage(QStringLiteral("abra a pasta \"Fotos\""));
    runner.sendControlResponse("req-1", "tu-1", true);
    // A denial without a message must carry the runner's default text; the next call gives its
    // own. Likewise an approval without input sends an empty "updatedInput", while req-4 sends the
    // object it was given.
    runner.sendControlResponse("req-2", "tu-2", false);
    runner.sendControlResponse("req-3", "tu-3", false, QStringLiteral("não"));
    runner.sendControlResponse("req-4", "tu-4", true, std::nullopt, QJsonObject{{"a", 1}});
    // The extra fields win over the first argument: the line must carry the subtype "override",
    // not "interrupt".
    runner.sendControlRequest("interrupt", QJsonObject{{"subtype", "override"}, {"x", 1}});
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 6, kEventWaitMs);

    QList<QJsonObject> lines;
    for (const QList<QVariant>& args : events) {
        const QByteArray raw = args.at(0).toJsonObject().value("raw").toString().toUtf8();
        const QJsonObject object = QJsonDocument::fromJson(raw).object();
        // A line that is not a JSON object parses to an empty one, so this also catches two
        // messages run together or one cut in half.
        QVERIFY(!object.isEmpty());
        QCOMPARE(raw, QJsonDocument(object).toJson(QJsonDocument::Compact)); // compact, one line
        lines << object;
    }
    auto parse = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    const QJsonObject userLine{
        {"type", "user"},
        {"message", QJsonObject{{"role", "user"}, {"content", QStringLiteral("abra a pasta \"Fotos\"")}}}};
    QCOMPARE(lines[0], userLine);
    const char* answers[] = {
        R"({"request_id":"req-1","response":{"behavior":"allow","updatedInput":{},"toolUseID":"tu-1"}})",
        R"({"request_id":"req-2","response":{"behavior":"deny","message":"Negado pelo usuário","toolUseID":"tu-2"}})",
        R"({"request_id":"req-3","response":{"behavior":"deny","message":"não","toolUseID":"tu-3"}})",
        R"({"request_id":"req-4","response":{"behavior":"allow","updatedInput":{"a":1},"toolUseID":"tu-4"}})",
    };
    for (int i = 0; i < 4; ++i) {
        QJsonObject response = parse(answers[i]);
        response.insert("subtype", "success");
        const QJsonObject expected{{"type", "control_response"}, {"response", response}};
        QCOMPARE(lines[i + 1], expected);
    }

    const QJsonObject request = lines[5];
    QCOMPARE(request.value("type").toString(), "control_request");
    QCOMPARE(request.value("request").toObject(), parse(R"({"subtype":"override","x":1})"));
    const QString id = request.value("request_id").toString();
    // 36 characters is a UUID in its dashed form without braces; the next two checks ask for upper
    // case and for a value that parses as a real UUID.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toUpper());
    QVERIFY(!QUuid::fromString(id).isNull());
    runner.kill();
}

// The engine writes one object in two pieces, then an empty line, plain text, an array, a string,
// a number and null, then an object ending in a carriage return and line feed. Only the two
// complete objects may become events, and the rest must not stop the reading.
void TestCliRunner::splitAndGarbageOutput()
{
    setMode("split");
    CliRunner runner(kEngine);
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QSignalSpy exited(&runner, &CliRunner::exited);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    // The unterminated last object is never delivered, also not at exit.
    QCOMPARE(eventTypes(events), (QStringList{"system", "result"}));
    QCOMPARE(events.at(0).at(0).toJsonObject().value("subtype").toString(), "a");
}

// The exit signal must come after the last event, even when the engine writes 3000 lines and ends
// immediately.
void TestCliRunner::allOutputBeforeExit()
{
    setMode("flood");
    qputenv("FAKE_ENGINE_COUNT", "3000");
    CliRunner runner(kEngine);
    // -1 means that no exit was seen, which keeps it apart from an exit that came before any
    // event.
    int eventsAtExit = -1;
    int count = 0;
    connect(&runner, &CliRunner::eventReceived, this, [&] { ++count; });
    connect(&runner, &CliRunner::exited, this, [&] { eventsAtExit = count; });
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(eventsAtExit >= 0, kEventWaitMs);
    QCOMPARE(eventsAtExit, 3000);
}

void TestCliRunner::longLinesKeepTheirPlace_data()
{
    // What happens while the long lines are still waiting to be parsed: nothing, a kill, a second
    // spawn, or the end of the runner.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("kill") << "kill";
    QTest::newRow("a new engine") << "respawn";
    QTest::newRow("the runner goes") << "release";
}

void TestCliRunner::longLinesKeepTheirPlace()
{
    // A long line is parsed on a worker; nothing written after it, the engine's exit included, may
    // overtake it. What comes back for a replaced engine or a released runner is dropped.
    QFETCH(QString, meanwhile);
    setMode("long");
    // The text alone is 1000 bytes over kLongLine, so both long lines, the valid and the broken
    // one, are above it whatever their JSON frame adds.
    qputenv("FAKE_ENGINE_COUNT", QByteArray::number(CliRunner::kLongLine + 1000));
    // The pool's only worker is held, so the long lines stay unparsed until it is let go.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore worker;
    pool->setMaxThreadCount(1);
    // With one thread allowed, this task blocks on an empty semaphore and any later task queues
    // behind it.
    pool->start([&worker] { worker.acquire(); });
    bool held = true;
    // A failed check returns from the middle of the test. The guard then frees the worker before
    // waiting, as waitForDone() would otherwise block for good, and gives the pool back its old
    // size. It is declared after the semaphore, so it runs while the semaphore still exists.
    const auto restore = qScopeGuard([&] {
        if (held)
            worker.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    auto letGo = [&] {
        // Cleared first so that the guard does not release a second time.
        held = false;
        worker.release();
        pool->waitForDone();
        // Whatever the worker sent back is handled here.
        QCoreApplication::sendPostedEvents();
    };

    auto runner = std::make_unique<CliRunner>(kEngine);
    QStringList seen;
    connect(runner.get(), &CliRunner::eventReceived, this,
            [&](const QJsonObject& event) { seen << event.value("type").toString(); });
    connect(runner.get(), &CliRunner::exited, this,
            [&](int status, const QString&) { seen << QStringLiteral("exited %1").arg(status); });
    QVERIFY(runner->spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    // The runner's own signals are held back here, so the test watches the process object itself
    // to learn that the engine has ended.
    auto* process = runner->findChild<QProcess*>();
    QVERIFY(process);
    // Heard after the runner's own handler: the engine has ended and all it wrote has been read.
    QSignalSpy ended(process, &QProcess::finished);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kEventWaitMs);
    // Only the line before the first long one has been delivered. The short lines after it and the
    // exit wait their turn, and the runner still counts the ended engine as live until its exit
    // has been reported.
    QCOMPARE(seen, QStringList{"first"});
    QVERIFY(runner->hasLiveProcesses());

    QStringList expected;
    // Killing an engine that has already ended must change nothing: its waiting lines still
    // arrive, and the status stays 0 instead of becoming that of a signal.
    if (meanwhile == "nothing" || meanwhile == "kill") {
        if (meanwhile == "kill")
            runner->kill();
        letGo();
        // The broken long line is dropped without a word, like a short one.
        expected = QStringList{"first", "long", "after", "last", "exited 0"};
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), expected.size(), kEventWaitMs);
        QVERIFY(!runner->hasLiveProcesses());
    } else if (meanwhile == "respawn") {
        // The second engine's "system" event must follow "first" directly, since the first
        // engine's waiting lines and its exit are dropped. The final status 15 is that of the
        // second engine, ended by SIGTERM.
        setMode("hello");
        QVERIFY(runner->spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
        letGo();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, kEventWaitMs);
        runner->kill();
        expected = QStringList{"first", "system", "exited 15"};
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), expected.size(), kEventWaitMs);
    } else {
        // Destroyed while its lines are still queued: the worker then finishes with no runner left
        // to receive the result.
        runner.reset();
        letGo();
        expected = QStringList{"first"};
    }
    // Nothing comes late.
    pool->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(seen, expected);
}

// 15 is the number of SIGTERM. The runner counts as stopped from the moment of kill(), before the
// process has ended, and a second kill() must not cause a second exit signal.
void TestCliRunner::killReportsTheSignal()
{
    setMode("hang");
    CliRunner runner(kEngine);
    QSignalSpy exited(&runner, &CliRunner::exited);
    runner.kill(); // idle: nothing happens
    QVERIFY(!runner.isRunning());

    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QVERIFY(runner.isRunning());
    // Starts as true so that the check below also fails if the callback never runs.
    bool runningInCallback = true;
    connect(&runner, &CliRunner::exited, this, [&] { runningInCallback = runner.isRunning(); });
    runner.kill();
    QVERIFY(!runner.isRunning());
    runner.kill();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QCOMPARE(exited.at(0).at(0).toInt(), 15);
    QVERIFY(!runningInCallback);
    // Leaves time for a second, unwanted exit signal to show up.
    QTest::qWait(50);
    QCOMPARE(exited.size(), 1);
}

// Replaces an engine before its exit has been reported. The new one must start with an empty line
// buffer, and the exit of the old one must not be taken for its own.
void TestCliRunner::killThenFastRespawn()
{
    // The old engine leaves half a line behind; the new engine's first event must arrive intact.
    setMode("partial");
    CliRunner runner(kEngine);
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QSignalSpy exited(&runner, &CliRunner::exited);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QTest::qWait(100); // let the partial line reach the app
    runner.kill();
    setMode("hello");
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kEventWaitMs);
    QCOMPARE(events.at(0).at(0).toJsonObject().value("subtype").toString(), "init");
    QTest::qWait(300); // the old engine's exit arrives and is ignored
    QCOMPARE(exited.size(), 0);
    QVERIFY(runner.isRunning());
    runner.kill();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QCOMPARE(events.size(), 1);
}

// Nothing is waited for here: the signal must already have been sent when spawn() returns false,
// once and with the same text as the error argument.
void TestCliRunner::launchFailure()
{
    CliRunner runner(m_dir.filePath("missing-engine"));
    QSignalSpy failed(&runner, &CliRunner::launchFailed);
    QString error;
    QVERIFY(!runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QVERIFY(!runner.isRunning());
    // Writers on an idle runner return normally.
    runner.sendUserMessage(QStringLiteral("x"));
    runner.sendControlResponse("r", "t", true);
    runner.sendControlRequest("s");
}

void TestCliRunner::writesToClosedInputAreHarmless()
{
    setMode("closestdin");
    CliRunner runner(kEngine);
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QSignalSpy exited(&runner, &CliRunner::exited);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    // The engine sends this event after closing its input, so the writes that follow are sure to
    // meet a closed pipe.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kEventWaitMs);
    for (int i = 0; i < 50; ++i)
        runner.sendUserMessage(QString(1000, QLatin1Char('x')));
    QTest::qWait(100);
    // The engine itself is still alive; a failed write must not be taken for its end.
    QVERIFY(runner.isRunning());
    runner.kill();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
}

// The engine prints its token, two bytes that are not valid UTF-8 and the content of its
// configuration file. The token is known to the runner from spawn(), the pairing token only
// through setSecrets(), and both must be gone from the text that comes with the exit.
void TestCliRunner::stderrIsRedactedAndLenient()
{
    const QString pairing = QStringLiteral("pt-fedcba9876543210fedcba9876543210");
    const QString config = m_dir.filePath("leak.json");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"QX_VUSK_PAIRING_TOKEN\":\"" + pairing.toUtf8() + "\"}\n");
    file.close();

    setMode("leak");
    CliRunner runner(kEngine);
    runner.setSecrets({pairing});
    QSignalSpy exited(&runner, &CliRunner::exited);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), config));
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QCOMPARE(exited.at(0).at(0).toInt(), 1);
    const QString text = exited.at(0).at(1).toString();
    QVERIFY2(!text.contains(kToken), qPrintable(text));
    QVERIFY2(!text.contains(pairing), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("token=[token omitido]")));
    // One bad byte does not blank the text.
    QVERIFY(text.contains(QChar(0xFFFD)));
    // The last words the engine writes before it exits, so their presence shows that the end of
    // the output was read too.
    QVERIFY(text.endsWith(QStringLiteral("fim do stderr")));

    // The kept error output spans every engine of the runner: a restart with a refreshed token
    // still hides the one the earlier engine printed.
    const QString refreshed = QStringLiteral("at-refreshed-0123456789abcdef0123456789");
    QVERIFY(runner.spawn(refreshed, "https://api.example.test", m_dir.path(), config));
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 2, kEventWaitMs);
    const QString both = exited.at(1).at(1).toString();
    QVERIFY2(!both.contains(kToken) && !both.contains(refreshed), qPrintable(both));
    // One mark from each engine: the first engine's output is still there, with its token hidden,
    // after the second one was started with another.
    QCOMPARE(both.count(QStringLiteral("token=[token omitido]")), 2);
}

// The mirror engine sends the runner's own request back unchanged, which is a simple way to
// receive an event with both tokens inside.
void TestCliRunner::eventsAreLoggedWithoutTokens()
{
    const QString pairing = QStringLiteral("pt-fedcba9876543210fedcba9876543210");
    setMode("mirror");
    CliRunner runner(kEngine);
    runner.setSecrets({pairing});
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    runner.sendControlRequest("can_use_tool", QJsonObject{{"tool_name", kToken + " e " + pairing}});
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kEventWaitMs);
    // The event itself is handed on unchanged; only the log line is cleaned.
    QCOMPARE(events.at(0).at(0).toJsonObject()["request"].toObject()["tool_name"].toString(),
             kToken + " e " + pairing);
    runner.kill();
    // The log is read from its file, so what has been logged must be written out first.
    VuskLog::flush();
    QFile log(VuskLog::path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("[engine] control_request tool=[token omitido] e [token omitido]")));
    QVERIFY(!text.contains(kToken));
    QVERIFY(!text.contains(pairing));
}

// The order is what counts: tokens are replaced first and the text is cut afterwards. Cutting
// first would leave the token's first ten characters, a piece that no longer matches the whole
// token and would stay in the log.
void TestCliRunner::summaryCutLeavesNoPieceOfAToken()
{
    // The 140-character cut of the logged text falls inside the token.
    const QString text = QString(130, QLatin1Char('x')) + kToken;
    setMode("say");
    qputenv("FAKE_ENGINE_TEXT", text.toUtf8());
    CliRunner runner(kEngine);
    QSignalSpy events(&runner, &CliRunner::eventReceived);
    QVERIFY(runner.spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kEventWaitMs);
    runner.kill();
    VuskLog::flush();
    QFile log(VuskLog::path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // 130 characters of filler leave room for 10 more, which are the first ten of the 15-character
    // replacement mark.
    QVERIFY(logged.contains(QStringLiteral("[engine] assistant · txt=\"") + QString(130, QLatin1Char('x')) +
                            QStringLiteral("[token omi\"")));
    // Six characters are fewer than the ten a wrong order would leave, so even that piece would be
    // found.
    QVERIFY(!logged.contains(kToken.left(6)));
}

void TestCliRunner::releasedRunnerEndsItsEngineWithGrace_data()
{
    QTest::addColumn<bool>("killFirst");
    QTest::newRow("killed, then released") << true;
    QTest::newRow("released while running") << false;
}

void TestCliRunner::releasedRunnerEndsItsEngineWithGrace()
{
    // An engine ends its own children on SIGTERM; releasing its runner must give it the time.
    QFETCH(bool, killFirst);
    // Each row gets its own file, named after the flag, so the mark left by the first row cannot
    // satisfy the second.
    const QString mark = m_dir.filePath(QStringLiteral("ended-%1").arg(killFirst));
    setMode("graceful");
    qputenv("FAKE_ENGINE_MARK", QFile::encodeName(mark));
    auto runner = std::make_unique<CliRunner>(kEngine);
    QCOMPARE(CliRunner::kDefaultStopGrace, std::chrono::milliseconds(2000));
    // However slowly a busy machine lets the engine end, it ends within the grace.
    runner->setStopGrace(std::chrono::milliseconds(kEventWaitMs));
    QSignalSpy events(runner.get(), &CliRunner::eventReceived);
    QVERIFY(runner->spawn(kToken, "https://api.example.test", m_dir.path(), QString()));
    // The engine installs its SIGTERM handler before it sends this event. A signal sent earlier
    // could end it at once, with no mark.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kEventWaitMs);
    if (killFirst)
        runner->kill();
    // The engine waits 200 ms after SIGTERM before it creates the mark. The file is checked right
    // after this line, so the destructor itself has to wait for the engine, also when kill() has
    // already sent the signal.
    runner.reset();
    qunsetenv("FAKE_ENGINE_MARK");
    QVERIFY(QFile::exists(mark));
}

// Provides a main() with a QCoreApplication, which gives the tests an event loop for processes and
// signals without needing a display.
QTEST_GUILESS_MAIN(TestCliRunner)
#include "tst_cli_runner.moc"
