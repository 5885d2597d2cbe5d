// The whole road without a window: the real engine starts the real bridge, which calls a real
// SocketServer whose router answers from a small stand-in table; once driven by hand, once
// through the engine supervisor with the MCP configuration it writes itself.
#include "EngineProcess.h"
#include "ScriptedModelServer.h"

#include "DataFolder.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "MethodTable.h"
#include "ProcessSupervisor.h"
#include "RpcRouter.h"
#include "SocketServer.h"
#include "ToolResult.h"
#include "VuskSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Forty-eight characters shared by both ends: init() builds the server with it, and the
// hand-written configuration hands the same value to the bridge.
const QString kPairingToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");

// Takes the place of the real capability table. It records each method name in arrival order and
// answers with that name and its parameters, so a test can tell which method a tool call was
// turned into.
class StandInCapabilities : public MethodTable
{
public:
    QStringList calls;

    QCoro::Task<QJsonObject> execute(MethodName name, QJsonObject params, QString) override
    {
        const QString method = name.text();
        calls.append(method);
        // The screenshot is the one method that answers with two items. Its image is only the
        // eight bytes of a PNG signature, which is enough because the test compares bytes and
        // decodes no picture.
        if (method == QLatin1String("computer.screenshot"))
            co_return QJsonObject{
                {"content", QJsonArray{ToolResult::textItem(QStringLiteral("Tela capturada.")),
                                       ToolResult::imageItem(QByteArray("\x89PNG\r\n\x1a\n", 8))}}};
        // With empty parameters, apps.list answers "apps.list {}". The tests check only the start
        // of this text, so extra parameters would not break them.
        co_return ToolResult::text(method + QLatin1Char(' ') +
                                   QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    }
};

} // namespace

class TestEngineBridge : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vusk-e2e-XXXXXX")};
    // Not owned: the table is moved into the router, so this pointer is good only between init()
    // and the router's reset in cleanup().
    StandInCapabilities* m_table = nullptr;
    std::unique_ptr<RpcRouter> m_router;
    // Holds a raw pointer to the router. Declared after it, so it is also destroyed first if
    // cleanup() has not already done so.
    std::unique_ptr<SocketServer> m_server;

private Q_SLOTS:
    // Qt Test runs this before each test function, so every test gets a fresh table with an empty
    // call list. If the server cannot start, the test function is not run.
    void init()
    {
        auto table = std::make_unique<StandInCapabilities>();
        // The raw pointer has to be taken before the move empties the unique_ptr.
        m_table = table.get();
        m_router = std::make_unique<RpcRouter>(std::move(table));
        qputenv("QX_VUSK_SOCKET", (m_dir.path() + QStringLiteral("/vusk.sock")).toUtf8());
        m_server = std::make_unique<SocketServer>(m_router.get(), kPairingToken);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    // The server goes before the router it points to; the other order would leave it with a
    // dangling pointer.
    void cleanup()
    {
        m_server->stop();
        m_server.reset();
        m_router.reset();
    }

    // Plays the supervisor's part by hand: it writes the MCP configuration, reads the engine's
    // events in order and answers each permission request. The model's replies are scripted, so
    // the tool calls are known in advance, while their results come from the table through the
    // server and the bridge.
    void bridgeToolsThroughTheEngine()
    {
        VuskSettings::shared().setTakeoverEnabled(true);
        const QString configPath = m_dir.filePath("vusk.mcp.json");
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The key "qx-vusk" is also the middle part of the tool names used below, as in
        // mcp__qx-vusk__vusk_apps; renaming one means renaming the other.
        config.write(
            QJsonDocument(
                QJsonObject{
                    {"mcpServers",
                     QJsonObject{
                         {"qx-vusk",
                          QJsonObject{{"type", "stdio"},
                                      {"command", VUSK_HELPER_DIR "/qx-vusk-mcp"},
                                      {"args", QJsonArray{}},
                                      {"env", QJsonObject{{"QX_VUSK_SOCKET", m_server->socketPath()},
                                                          {"QX_VUSK_PAIRING_TOKEN", kPairingToken}}}}}}}})
                .toJson());
        // QFile buffers its writes, so the file is closed before the engine is given its path.
        config.close();

        ScriptedModelServer model(
            {ScriptedModelServer::toolCall("b1", "mcp__qx-vusk__vusk_apps", {{"op", "list"}}),
             ScriptedModelServer::toolCall("b2", "mcp__qx-vusk__computer", {{"action", "screenshot"}}),
             ScriptedModelServer::text("Vi a tela.")});
        EngineProcess engine;
        engine.start(model.baseUrl(), m_dir.path(), {}, configPath);

        // Checked before any user message: the bridge must be connected and its tools listed, or
        // the scripted calls would name tools the engine does not have.
        const QJsonObject init = engine.next("system");
        QCOMPARE(init["mcp_servers"][0]["status"].toString(), "connected");
        QVERIFY(init["tools"].toVariant().toStringList().contains("mcp__qx-vusk__vusk_apps"));

        engine.sendUser("o que está aberto?");
        QCOMPARE(firstBlock(engine.next("assistant"))["name"].toString(), "mcp__qx-vusk__vusk_apps");
        // The tool runs only once this request is allowed; its result then arrives as a "user"
        // event.
        engine.answer(engine.next("control_request"), true);
        const QJsonObject apps = firstBlock(engine.next("user"));
        QCOMPARE(apps["is_error"].toBool(), false);
        // The tool vusk_apps with op "list" must have become the method apps.list, whose name the
        // table echoes at the start of its text.
        QVERIFY2(apps["content"][0]["text"].toString().startsWith("apps.list"),
                 qPrintable(QJsonDocument(apps).toJson()));

        engine.answer(engine.next("control_request"), true);
        const QJsonArray shot = firstBlock(engine.next("user"))["content"].toArray();
        QCOMPARE(shot.size(), 2);
        QCOMPARE(shot[1]["type"].toString(), "image");
        QCOMPARE(shot[1]["source"]["type"].toString(), "base64");
        // The table supplied raw bytes, so comparing with their base64 form shows that they came
        // through the whole chain unchanged.
        QCOMPARE(shot[1]["source"]["data"].toString(), QByteArray("\x89PNG\r\n\x1a\n", 8).toBase64());
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        // Exact equality also rules out repeated or additional calls.
        QCOMPARE(m_table->calls, QStringList({"apps.list", "computer.screenshot"}));
    }

    // The pairing token reaches the bridge through the engine's environment only: the configuration
    // file holds none, and a Bash tool sees it neither in its environment, nor in the engine's, nor
    // in the file.
    void supervisorEndToEnd()
    {
        const QString configPath = DataFolder::path() + QStringLiteral("/vusk.mcp.json");
        // Prints three things in turn: the shell's own environment, the configuration file, and
        // the environment of the shell's parent process. Entries in /proc/.../environ are
        // separated by NUL bytes, which tr turns into line breaks.
        const QString probe =
            QStringLiteral("env; cat '%1'; tr '\\0' '\\n' < /proc/$PPID/environ").arg(configPath);
        ScriptedModelServer model(
            {ScriptedModelServer::toolCall("e1", "mcp__qx-vusk__vusk_apps", {{"op", "list"}}),
             ScriptedModelServer::toolCall("e2", "Bash", {{"command", probe}}),
             ScriptedModelServer::text("Listei os aplicativos.")});
        qputenv("VUSK_API_BASE_URL", model.baseUrl().toUtf8());
        // The memory store must be in place before saveOAuth(), so that the test credentials go
        // there. Their expiry lies a day ahead, well beyond the length of the test.
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth("access-123", "refresh-456",
                                                  QDateTime::currentDateTimeUtc().addDays(1)));

        ProcessSupervisor supervisor(m_server->socketPath(), m_server->pairingToken());
        supervisor.setEnginePath(VUSK_HELPER_DIR "/vandrelis");
        supervisor.setBridgePath(VUSK_HELPER_DIR "/qx-vusk-mcp");
        QList<QJsonObject> events;
        // Allows each request by sending back its own two ids. Without an answer the engine would
        // keep waiting and the "result" event below would not come.
        connect(&supervisor, &ProcessSupervisor::eventReceived, this, [&](const QJsonObject& event) {
            events.append(event);
            if (event["type"] == "control_request")
                supervisor.sendControlResponse(event["request_id"].toString(),
                                               event["request"]["tool_use_id"].toString(), true);
        });
        // Created before the start, so that an early exit is counted too.
        QSignalSpy exits(&supervisor, &ProcessSupervisor::exited);

        ProcessSupervisorError error;
        QVERIFY2(supervisor.startEngine(&error), qPrintable(error.message));
        supervisor.sendUserMessage("liste os aplicativos");
        const auto hasResult = [&] {
            return std::any_of(events.begin(), events.end(),
                               [](const QJsonObject& e) { return e["type"] == "result"; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasResult(), 20000);

        // Reduces the events to a readable sequence. Assistant and user events also carry the type
        // of their first block, for example "assistant:tool_use".
        QStringList kinds;
        for (const QJsonObject& event : std::as_const(events)) {
            const QString type = event["type"].toString();
            if (type == "assistant" || type == "user")
                kinds << type + ":" + firstBlock(event)["type"].toString();
            else
                kinds << type;
        }
        // The fixed order is what makes the indexes below valid: event 1 is the first tool call, 3
        // its result and 6 the result of the Bash probe.
        QCOMPARE(kinds, QStringList({"system", "assistant:tool_use", "control_request", "user:tool_result",
                                     "assistant:tool_use", "control_request", "user:tool_result",
                                     "assistant:text", "result"}));
        QCOMPARE(firstBlock(events[1])["name"].toString(), "mcp__qx-vusk__vusk_apps");
        QCOMPARE(firstBlock(events[3])["tool_use_id"].toString(), "e1");
        QCOMPARE(firstBlock(events[3])["is_error"].toBool(), false);
        QVERIFY(firstBlock(events[3])["content"][0]["text"].toString().startsWith("apps.list"));
        // The Bash result's content is a plain string, whereas the MCP result above is an array of
        // items.
        const QString seen = firstBlock(events[6])["content"].toString();
        // Shows first that the probe really printed something; otherwise the token's absence on
        // the next line would prove nothing.
        QVERIFY2(seen.contains("QX_VUSK_SOCKET") && seen.contains("PATH="), qPrintable(seen));
        QVERIFY(!seen.contains(m_server->pairingToken()));
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::ReadOnly));
        QVERIFY(!config.readAll().contains(m_server->pairingToken().toUtf8()));
        QCOMPARE(events.last()["is_error"].toBool(), false);
        // The Bash call is carried out by the engine itself, so the table sees only the first tool
        // call.
        QCOMPARE(m_table->calls, QStringList{"apps.list"});
        // The engine used the token the supervisor handed it.
        QCOMPARE(model.requests().first().headers.value("authorization"), "Bearer access-123");

        supervisor.shutdown();
        // The exit is reported by a signal, so the test waits for it; the signal's first argument
        // is the exit code.
        QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 10000);
        QCOMPARE(exits.first().first().toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEngineBridge)
#include "tst_engine_bridge.moc"
