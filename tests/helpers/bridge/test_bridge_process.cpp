// The real qx-vusk-mcp executable, spoken to over its standard streams, reaching a real
// SocketServer and router whose capabilities are a small stand-in table.
#include "MethodTable.h"
#include "RpcRouter.h"
#include "RpcRouterError.h"
#include "SocketServer.h"
#include "ToolResult.h"
#include "VuskSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QCoro/QCoroTimer>

namespace {

// Given to the server in init and, by default, to the bridge; connectionFailures also searches the
// output for it.
const QString kToken = QStringLiteral("f00dfeedf00dfeedf00dfeedf00dfeedf00dfeedf00dfeed");
// The build must define VUSK_HELPER_DIR as a string literal, because it is joined to the file name
// at compile time.
const QString kBridge = QStringLiteral(VUSK_HELPER_DIR "/qx-vusk-mcp");

// Answers by method name and logs a call as soon as it arrives. `calls` therefore shows what got
// through to the table, even if the call is still waiting or ends in an exception, while
// `finished` counts those past their waits.
class StandInCapabilities : public MethodTable
{
public:
    QStringList calls;
    QStringList sessions;
    int delayMs = 0;
    bool holdCalls = false;
    QTimer* held = nullptr; // the timer a held call waits on; starting it at 0 lets the call go on
    int finished = 0;

    QCoro::Task<QJsonObject> execute(MethodName name, QJsonObject params, QString session) override
    {
        const QString method = name.text();
        calls.append(method);
        sessions.append(session);
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
        }
        if (holdCalls) {
            QTimer timer;
            timer.setSingleShot(true);
            // The timer lives in the coroutine frame, which stays alive while the call is
            // suspended. The pointer is valid only during that wait, so it is cleared straight
            // after.
            held = &timer;
            // An hour is far beyond the 30 s waits of the tests, so in practice the call goes on
            // only when a test restarts the timer.
            timer.start(std::chrono::hours(1));
            co_await timer;
            held = nullptr;
        }
        // Counted before the answer is chosen, so the call that throws below is included.
        ++finished;
        if (method == QLatin1String("computer.screenshot")) {
            // The image is just the eight-byte PNG signature, enough to compare bytes after the
            // round trip.
            QJsonObject r{
                {"content", QJsonArray{ToolResult::textItem(QStringLiteral("Screenshot da tela ativa.")),
                                       ToolResult::imageItem(QByteArray("\x89PNG\r\n\x1a\n", 8))}},
                {"meta", QJsonObject{{"action", "screenshot"}}}};
            co_return r;
        }
        // This failure is an ordinary return value, while apps.windows below throws; the two reach
        // the bridge by different routes and both must end as tool errors.
        if (method == QLatin1String("calendar.delete"))
            co_return ToolResult::error(
                QStringLiteral("calendar.delete: evento não encontrado (use o id de calendar.list)."));
        if (method == QLatin1String("apps.windows"))
            throw RpcRouterError::methodNotFound(method);
        // Echoes the method and its compact parameters, so a test can see how the bridge
        // translated a tool call: activating Safari gives apps.activate {"name":"Safari"}.
        co_return ToolResult::text(method + QLatin1Char(' ') +
                                   QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    }
};

// One bridge process; its standard output is read line by line as the event loop runs.
class Bridge
{
public:
    // The output handlers are connected before the process starts. Starting does not wait, so a
    // test calls started() before it sends anything.
    explicit Bridge(const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_stdout += m_process.readAllStandardOutput();
            qsizetype nl;
            // A read may end inside a line or hold several. With {"id":1}, a newline and then
            // {"id" in the buffer, one message is taken and the rest waits in m_stdout for the
            // next read.
            while ((nl = m_stdout.indexOf('\n')) >= 0) {
                const QByteArray line = m_stdout.left(nl);
                m_stdout.remove(0, nl + 1);
                allOutput += line + '\n';
                QJsonParseError err{};
                const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
                // Valid JSON that is not an object, and an empty line, also count as bad: the
                // protocol on standard output is one object per line.
                if (err.error != QJsonParseError::NoError || !doc.isObject())
                    badLines.append(line);
                else
                    messages.append(doc.object());
            }
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { allOutput += m_process.readAllStandardError(); });
        m_process.start(kBridge, {});
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once, so the child process has to be
    // ended here rather than at the end of each test.
    ~Bridge()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool started() { return m_process.waitForStarted(30000); }
    void send(const QJsonObject& message)
    {
        // Compact JSON holds no raw line break, since those inside strings are escaped, so the
        // added one marks the end of the message.
        m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    void request(int id, const QString& method, const QJsonObject& params = {})
    {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    void callTool(int id, const QString& tool, const QJsonObject& arguments)
    {
        request(id, QStringLiteral("tools/call"), {{"name", tool}, {"arguments", arguments}});
    }
    // The response with this id, waiting for it while the event loop (and the server) runs.
    QJsonObject response(int id, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // Messages are kept after they are found, so an id used twice on one Bridge would
            // return the first answer again. Tests need a fresh id for each request.
            for (const QJsonObject& m : std::as_const(messages))
                if (m.value(QStringLiteral("id")) == QJsonValue(id))
                    return m;
            // The server lives in this same process, so a blocking wait would keep it from
            // answering the bridge.
            QTest::qWait(10);
        }
        // On timeout the result is an empty object, which callers notice through isEmpty or a
        // failed comparison.
        return {};
    }
    QProcess& process() { return m_process; }

    QList<QJsonObject> messages;
    QList<QByteArray> badLines;
    QByteArray allOutput; // standard output and standard error together

private:
    QProcess m_process;
    QByteArray m_stdout;
};

QJsonObject toolResultOf(const QJsonObject& response)
{
    // A response without a result, such as a protocol error or a timeout, gives an empty object,
    // whose isError then reads as false.
    return response.value(QStringLiteral("result")).toObject();
}

// Reads only the first content item; a missing or empty content array gives an empty string.
QString textOf(const QJsonObject& response)
{
    return toolResultOf(response)
        .value(QStringLiteral("content"))
        .toArray()
        .first()
        .toObject()
        .value("text")
        .toString();
}

} // namespace

// Every test starts its own bridge against a server, router and table that init has just made. The
// server runs on the test's event loop, so waits that need its answer use response or the QTRY
// macros.
class TestBridgeProcess : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vusk-bridge-XXXXXX")};
    // Borrowed: the router owns the table, so this is valid only between init and cleanup.
    StandInCapabilities* m_table = nullptr;
    // Declared before m_server, which holds a plain pointer to it, so that the server is destroyed
    // first.
    std::unique_ptr<RpcRouter> m_router;
    std::unique_ptr<SocketServer> m_server;

    QString socketPath() const { return m_dir.path() + QStringLiteral("/vusk.sock"); }

    QProcessEnvironment bridgeEnv(const QString& token = kToken, const QString& socket = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Null and empty differ here: QString() selects the test server's path, while an empty
        // string is passed on as an empty variable, which one row of connectionFailures needs.
        env.insert(QStringLiteral("QX_VUSK_SOCKET"), socket.isNull() ? socketPath() : socket);
        env.insert(QStringLiteral("QX_VUSK_PAIRING_TOKEN"), token);
        return env;
    }

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so recorded calls and server state do
    // not carry over.
    void init()
    {
        // The settings object is shared by the whole process, so a value set by an earlier test
        // would otherwise still hold.
        VuskSettings::shared().setTakeoverEnabled(false);
        auto table = std::make_unique<StandInCapabilities>();
        // The pointer is taken before the move, after which `table` is empty.
        m_table = table.get();
        m_router = std::make_unique<RpcRouter>(std::move(table));
        // SocketServer is given no path as an argument, so the variable has to be set before it
        // starts. bridgeEnv hands the bridge the same path.
        qputenv("QX_VUSK_SOCKET", socketPath().toUtf8());
        m_server = std::make_unique<SocketServer>(m_router.get(), kToken);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        // The server stops and goes before the router it points to. Destroying the router also
        // destroys the table, so no call may still be suspended in it.
        m_server->stop();
        m_server.reset();
        m_router.reset();
    }

    void initializeAndListTools()
    {
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        b.request(1, "initialize",
                  {{"protocolVersion", "2025-11-25"},
                   {"capabilities", QJsonObject()},
                   {"clientInfo", QJsonObject{{"name", "test"}, {"version", "1"}}}});
        const QJsonObject init = b.response(1);
        QCOMPARE(init["result"]["protocolVersion"].toString(), QStringLiteral("2025-11-25"));
        QVERIFY(init["result"]["capabilities"]["tools"].isObject());
        // A notification has no id and must get no answer. It goes out before the second request,
        // so a wrong reply to it would be likely to show in the message count below.
        b.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
        b.request(2, "tools/list");
        const QJsonObject list = b.response(2);
        const QJsonArray tools = list["result"]["tools"].toArray();
        QStringList names;
        for (const QJsonValue& t : tools) {
            names.append(t["name"].toString());
            QCOMPARE(t["inputSchema"]["type"].toString(), QStringLiteral("object"));
            QVERIFY(!t["inputSchema"]["properties"].toObject().isEmpty());
        }
        // Sorted so that the order in which the bridge lists its tools does not matter.
        names.sort();
        QCOMPARE(names, QStringList({"computer", "vusk_applescript", "vusk_apps", "vusk_calendar",
                                     "vusk_contacts", "vusk_operate", "vusk_schedule"}));
        // Only the two answers: nothing for the notice, nothing but protocol on standard output.
        QCOMPARE(b.messages.size(), 2);
        QVERIFY(b.badLines.isEmpty());
        QVERIFY(m_table->calls.isEmpty()); // no tool call, no connection needed
    }

    void toolCallsRoundTripTextAndImage()
    {
        VuskSettings::shared().setTakeoverEnabled(true);
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        b.callTool(1, "vusk_apps", {{"op", "activate"}, {"name", "Safari"}});
        const QJsonObject text = b.response(1);
        // The op picks the method and is dropped from the parameters: vusk_apps with op "activate"
        // becomes apps.activate, and only the name remains.
        QCOMPARE(textOf(text), QStringLiteral(R"(apps.activate {"name":"Safari"})"));
        QCOMPARE(toolResultOf(text).value("isError").toBool(), false);

        b.callTool(2, "computer", {{"action", "screenshot"}});
        const QJsonObject shot = toolResultOf(b.response(2));
        const QJsonArray content = shot["content"].toArray();
        QCOMPARE(content.size(), 2);
        QCOMPARE(content[0]["text"].toString(), QStringLiteral("Screenshot da tela ativa."));
        QCOMPARE(content[1]["type"].toString(), QStringLiteral("image"));
        QCOMPARE(content[1]["mimeType"].toString(), QStringLiteral("image/png"));
        QCOMPARE(QByteArray::fromBase64(content[1]["data"].toString().toLatin1()),
                 QByteArray("\x89PNG\r\n\x1a\n", 8));

        QCOMPARE(m_table->calls, QStringList({"apps.activate", "computer.screenshot"}));
        QCOMPARE(m_table->sessions[0], m_table->sessions[1]); // one connection for the bridge's life

        // The agent's shell commands run as the same user: the token is gone from what they can read.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(b.process().processId()));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        QVERIFY(!environ.readAll().contains(kToken.toUtf8()));
        QVERIFY(m_table->sessions[0].startsWith("s_"));
        QVERIFY(b.badLines.isEmpty());
    }

    // `textStart` is compared as a prefix only. `reachedCapability` tells a refusal made before
    // the table from an error that came out of it.
    void pipelineErrorsComeBackAsToolErrors_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<bool>("reachedCapability");

        QTest::newRow("policy refusal")
            << "computer" << QJsonObject{{"action", "left_click"}, {"coordinate", QJsonArray{5, 5}}}
            << "Negado pela política de segurança: " << false;
        QTest::newRow("in-band capability error")
            << "vusk_calendar" << QJsonObject{{"op", "delete"}, {"id", "x"}}
            << "calendar.delete: evento não encontrado" << true;
        // The table logs the call before it throws, so this row counts as having reached the
        // capability.
        QTest::newRow("method not found")
            << "vusk_apps" << QJsonObject{{"op", "windows"}}
            << "O app não oferece apps.windows: MethodNotFound: apps.windows" << true;
    }

    void pipelineErrorsComeBackAsToolErrors()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, textStart);
        QFETCH(bool, reachedCapability);

        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        b.callTool(7, tool, arguments);
        const QJsonObject r = b.response(7);
        QCOMPARE(toolResultOf(r).value("isError").toBool(), true);
        QVERIFY2(textOf(r).startsWith(textStart), qPrintable(textOf(r)));
        QCOMPARE(!m_table->calls.isEmpty(), reachedCapability);
    }

    void repeatedIrreversibleCallIsRefusedByTheLedger()
    {
        // The "confirm" flag of vusk_applescript is what makes the app's duplicate guard hold.
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        // Both calls must carry the same arguments, since the second one stands for a repeat of
        // the first.
        const QJsonObject args{{"script", "tell application \"Mail\" to send"}, {"confirm", true}};
        b.callTool(1, "vusk_applescript", args);
        QCOMPARE(toolResultOf(b.response(1)).value("isError").toBool(), false);
        b.callTool(2, "vusk_applescript", args);
        const QJsonObject second = b.response(2);
        QCOMPARE(toolResultOf(second).value("isError").toBool(), true);
        QVERIFY2(textOf(second).contains("IRREVERSÍVEL"), qPrintable(textOf(second)));
        // Still one: the repeat was refused before it got to the table.
        QCOMPARE(m_table->calls.size(), 1);
    }

    void takeoverNoticeIsToldToTheAgent()
    {
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        // A tool call makes the bridge connect. Listing tools needs no connection, and the notice
        // can only reach a bridge that has one.
        b.callTool(1, "vusk_apps", {{"op", "list"}});
        QVERIFY(!b.response(1).isEmpty());
        m_server->notifyUserTookControl(QStringLiteral("user_pressed_stop"));
        // The next call is sent once the bridge has taken the notice.
        QTRY_VERIFY_WITH_TIMEOUT(b.allOutput.contains("o usuário assumiu o controle (user_pressed_stop)"),
                                 30000);
        b.callTool(2, "vusk_apps", {{"op", "activate"}, {"name", "Safari"}});
        const QJsonObject blocked = b.response(2);
        QCOMPARE(toolResultOf(blocked).value("isError").toBool(), true);
        QVERIFY(textOf(blocked).contains("user_pressed_stop"));
        // Checked before the third call, which adds another apps.list. Activating was blocked,
        // while listing still works after the takeover.
        QCOMPARE(m_table->calls, QStringList({"apps.list"}));
        b.callTool(3, "vusk_apps", {{"op", "list"}});
        QCOMPARE(toolResultOf(b.response(3)).value("isError").toBool(), false);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong token") << "0000000000000000000000000000000000000000000000wrong" << QString()
                                     << "E_UNAUTHENTICATED";
        QTest::newRow("no socket file") << kToken << "/nonexistent/vusk.sock"
                                        << "o socket não existe";
        // An empty literal becomes an empty but not null QString, so bridgeEnv does not replace it
        // with the default path.
        QTest::newRow("socket variable empty") << kToken << ""
                                               << "QX_VUSK_SOCKET";
    }

    void connectionFailures()
    {
        QFETCH(QString, token);
        QFETCH(QString, socket);
        QFETCH(QString, expected);

        Bridge b(bridgeEnv(token, socket));
        QVERIFY(b.started());
        // Any answer long before the call's 180 s time limit shows that a failure does not wait for it.
        b.callTool(1, "vusk_apps", {{"op", "list"}});
        const QJsonObject r = b.response(1);
        QCOMPARE(toolResultOf(r).value("isError").toBool(), true);
        QVERIFY2(textOf(r).contains(expected), qPrintable(textOf(r)));
        QVERIFY(m_table->calls.isEmpty());
        // The bridge stays up and answers the next request.
        b.request(2, "ping");
        QVERIFY(b.response(2).value("result").isObject());
        // End of input is what makes the bridge exit, which also completes the output searched
        // below.
        b.process().closeWriteChannel();
        QVERIFY(b.process().waitForFinished(5000));
        b.allOutput += b.process().readAll();
        // The first check covers the token this row gave the bridge and the second the server's
        // own; they differ only in the wrong-token row.
        QVERIFY2(!b.allOutput.contains(token.toUtf8()), "the token must never be written out");
        QVERIFY(!b.allOutput.contains(kToken.toUtf8()));
    }

    void endsWhenStandardInputCloses()
    {
        m_table->holdCalls = true;
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        b.callTool(1, "vusk_apps", {{"op", "list"}}); // still in the app when input ends
        // Waits until the call is suspended in the table. If input closed earlier, the bridge
        // might exit before there was a call in flight.
        QTRY_VERIFY_WITH_TIMEOUT(m_table->held, 30000);
        b.process().closeWriteChannel();
        // The bridge must not wait for the call in flight, which the app holds until the bridge is gone.
        QTRY_VERIFY_WITH_TIMEOUT(b.process().state() == QProcess::NotRunning, 30000);
        // Zero shows that the bridge left while the call was still held, not because it had been
        // answered.
        QCOMPARE(m_table->finished, 0);
        QCOMPARE(b.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(b.process().exitCode(), 0);
        QVERIFY(b.badLines.isEmpty());
        // Restarting the timer at zero resumes the coroutine on the next turn of the event loop.
        // It still uses the table's members, so it has to end before cleanup destroys them.
        m_table->held->start(0);
        QTRY_COMPARE_WITH_TIMEOUT(m_table->finished, 1, 30000); // let the app side finish before teardown
    }

    void endsOnSigterm()
    {
        Bridge b(bridgeEnv());
        QVERIFY(b.started());
        // An answered ping shows that the bridge is already serving requests, which started()
        // alone does not, so the signal meets a running program.
        b.request(1, "ping");
        QVERIFY(!b.response(1).isEmpty());
        // On UNIX terminate sends SIGTERM, whereas the destructor's kill cannot be handled by the
        // process.
        b.process().terminate();
        QVERIFY(b.process().waitForFinished(5000));
    }
};

// Gives the tests a QCoreApplication, so the event loop runs without a display.
QTEST_GUILESS_MAIN(TestBridgeProcess)
#include "test_bridge_process.moc"
