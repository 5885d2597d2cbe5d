/*
 * Tests a bridge that reads JSON-RPC lines from an MCP client and turns tool calls into requests
 * on a local socket. Protocol tests push lines into a Harness with default options and read the
 * answers straight away. Socket tests start a FramedTestServer whose onMessage callback plays the
 * app, then run the event loop until the Harness has collected the answer. What the server
 * received and how many connections it counted show the other side of the exchange. The later
 * tests follow state that outlives one call: the connection, a pending takeover notice, and calls
 * that are cancelled or still open at shutdown.
 */
#include "EventWait.h"
#include "FramedTestServer.h"
#include "McpBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sent in the hello, then searched for in the bridge's output and in the bytes a foreign listener
// got. It has to be a text that could not turn up there by chance.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef-secret");

// Text that is not a JSON object gives an empty object, so a malformed line shows up as a failed
// field comparison in the test.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds one tools/call message. Compact form keeps it on a single line, and no line feed is added
// because handleLine takes a line that is already split off; feed would need one.
QByteArray callLine(int id, const QString& tool, const QJsonObject& arguments)
{
    const QJsonObject msg{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                          {QStringLiteral("id"), id},
                          {QStringLiteral("method"), QStringLiteral("tools/call")},
                          {QStringLiteral("params"), QJsonObject{{QStringLiteral("name"), tool},
                                                                 {QStringLiteral("arguments"), arguments}}}};
    return QJsonDocument(msg).toJson(QJsonDocument::Compact);
}

// A missing step in the path yields an undefined value and in the end an empty string, so calling
// this on a protocol error gives "" and the comparison fails normally.
QString firstText(const QJsonObject& response)
{
    return response[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")]
        .toString();
}

// Looks at isError inside the result, which is how a tool reports failure. A JSON-RPC error object
// has no result and reads as false here.
bool isToolError(const QJsonObject& response)
{
    return response[QStringLiteral("result")][QStringLiteral("isError")].toBool();
}

// A bridge whose output lines are collected.
struct Harness
{
    // The callback captures this, so a Harness has to stay where it was built; a copy or move
    // would leave the bridge writing into the old object.
    explicit Harness(McpBridge::Options options)
        : bridge(std::move(options), [this](const QByteArray& m) {
              // One message per line is the framing towards the client, so a line feed inside a
              // message would split it. On failure the macro returns from this callback alone: the
              // test is marked failed, the message is not collected, and the test body runs on.
              QVERIFY2(!m.contains('\n'), m.constData());
              raw.append(m);
              out.append(parse(m));
          })
    {
    }
    explicit Harness(const FramedTestServer& server, int callTimeoutMs = 5000, int helloTimeoutMs = 5000)
        : Harness(options(server.path(), callTimeoutMs, helloTimeoutMs))
    {
    }
    // Static, because the constructor above calls it before the object exists and because tests
    // change single fields before they build a Harness.
    static McpBridge::Options options(const QString& path, int callTimeoutMs, int helloTimeoutMs)
    {
        McpBridge::Options o;
        o.socketPath = path;
        o.token = kToken;
        o.callTimeoutMs = callTimeoutMs;
        // Both call limits get the same value, so a test's limit holds whichever of the two the
        // bridge picks for the tool being called.
        o.longCallTimeoutMs = callTimeoutMs;
        o.helloTimeoutMs = helloTimeoutMs;
        return o;
    }

    // raw and out are declared before bridge, so they are built first and destroyed last. The
    // callback can then still store a line the bridge writes during its own construction or
    // destruction.
    QList<QByteArray> raw;
    QList<QJsonObject> out;
    McpBridge bridge;
};

} // namespace

// Qt Test runs the slots in the order declared here and feeds each row of a slot ending in _data
// to the slot of the same name. The class has no data members; what tests change in the process
// itself, the working folder and the effective user, they put back.
class TestMcpBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void protocolAnswers_data();
    void protocolAnswers();
    void initializeNegotiatesVersion_data();
    void initializeNegotiatesVersion();
    void toolListDescribesEveryTool();
    void linesAreSplitAndBounded();
    void toolCallsReachTheSocket_data();
    void toolCallsReachTheSocket();
    void resultsBecomeToolResults_data();
    void resultsBecomeToolResults();
    void connectionFailuresAreToolErrors_data();
    void connectionFailuresAreToolErrors();
    void reconnectsAfterTheAppDropsTheConnection();
    void relativeSocketPathIsFromTheWorkingFolder();
    void socketOfAnotherUserNeverGetsTheToken();
    void takeoverNoticeStopsTheNextCall();
    void takeoverNoticeDuringACallIsReportedWithIt();
    void cancelledCallGetsNoAnswer();
    void shutdownEndsCallsSilently();
};

// An id that is text or a number comes back with its JSON type kept: "r" stays text and 1.5 stays
// a fraction. When no usable id can be read, the error carries a null id.
void TestMcpBridge::protocolAnswers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code"); // 0: a result, 1: no answer at all
    QTest::addColumn<QJsonValue>("id");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("not json") << QByteArray("{nope") << -32700 << null;
    // This is valid JSON on its own, yet it is expected to be answered like unreadable text. The
    // array in the next row gets the invalid request code instead.
    QTest::newRow("bare string") << QByteArray("\"ping\"") << -32700 << null;
    // The batch is refused as a whole: one error with a null id, and no separate answer for the
    // ping with id 1 inside it.
    QTest::newRow("batch") << QByteArray(R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])") << -32600 << null;
    QTest::newRow("old jsonrpc") << QByteArray(R"({"jsonrpc":"1.0","id":1,"method":"ping"})") << -32600
                                 << QJsonValue(1);
    QTest::newRow("no method") << QByteArray(R"({"jsonrpc":"2.0","id":2})") << -32600 << QJsonValue(2);
    QTest::newRow("method not text") << QByteArray(R"({"jsonrpc":"2.0","id":3,"method":4})") << -32600
                                     << QJsonValue(3);
    // JSON-RPC ids are text, numbers or null, so an object cannot be echoed and the error goes out
    // with null.
    QTest::newRow("object id") << QByteArray(R"({"jsonrpc":"2.0","id":{},"method":"ping"})") << -32600
                               << null;
    QTest::newRow("unknown method") << QByteArray(R"({"jsonrpc":"2.0","id":"r","method":"resources/list"})")
                                    << -32601 << QJsonValue("r");
    // ping needs no params, but a params value that is not an object is still refused. The
    // notification with the same array further down stays unanswered, because nothing without an
    // id may get a reply.
    QTest::newRow("params array") << QByteArray(R"({"jsonrpc":"2.0","id":5,"method":"ping","params":[]})")
                                  << -32602 << QJsonValue(5);
    QTest::newRow("init no version") << QByteArray(
                                            R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{}})")
                                     << -32602 << QJsonValue(6);
    // An unknown tool is a protocol error. Failures of a known tool take the other route and come
    // back as a result with isError set, as the connection tests below expect.
    QTest::newRow("unknown tool")
        << QByteArray(
               R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"Bash","arguments":{}}})")
        << -32602 << QJsonValue(7);
    QTest::newRow("tool name missing")
        << QByteArray(R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{}})") << -32602
        << QJsonValue(8);
    QTest::newRow("arguments not object")
        << QByteArray(
               R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"computer","arguments":[1]}})")
        << -32602 << QJsonValue(9);
    QTest::newRow("ping") << QByteArray(R"({"jsonrpc":"2.0","id":"p","method":"ping"})") << 0
                          << QJsonValue("p");
    // Splitting CRLF input at the line feed leaves the carriage return on the line, so handleLine
    // has to accept it.
    QTest::newRow("ping crlf") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}\r") << 0
                               << QJsonValue(1.5);
    QTest::newRow("initialized notice")
        << QByteArray(R"({"jsonrpc":"2.0","method":"notifications/initialized"})") << 1 << null;
    QTest::newRow("unknown notice") << QByteArray(R"({"jsonrpc":"2.0","method":"whatever","params":[]})") << 1
                                    << null;
    // Like the "no method" row this has an id and no method, but its result member makes it a
    // response. Answering a response would send the client something it never asked for.
    QTest::newRow("client response") << QByteArray(R"({"jsonrpc":"2.0","id":3,"result":{}})") << 1 << null;
    QTest::newRow("blank") << QByteArray("  \t") << 1 << null;
}

void TestMcpBridge::protocolAnswers()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(QJsonValue, id);

    // The output is read right after handleLine with no turn of the event loop, so the bridge has
    // to answer these lines before the call returns.
    Harness h(McpBridge::Options{});
    h.bridge.handleLine(line);
    if (code == 1) {
        QCOMPARE(h.out.size(), 0);
        return;
    }
    QCOMPARE(h.out.size(), 1);
    const QJsonObject r = h.out.first();
    QCOMPARE(r[QStringLiteral("jsonrpc")].toString(), QStringLiteral("2.0"));
    QCOMPARE(r[QStringLiteral("id")], id);
    // A response holds either result or error, so each branch also checks that the other member is
    // absent.
    if (code == 0) {
        QVERIFY(r[QStringLiteral("result")].isObject());
        QVERIFY(!r.contains(QStringLiteral("error")));
    } else {
        QCOMPARE(r[QStringLiteral("error")][QStringLiteral("code")].toInt(), code);
        QVERIFY(!r[QStringLiteral("error")][QStringLiteral("message")].toString().isEmpty());
        QVERIFY(!r.contains(QStringLiteral("result")));
    }
}

// A version the bridge knows is echoed. Any other, newer or older, is answered with 2025-11-25 and
// not with an error, which leaves it to the client to go on or stop: 2099-01-01 and 2023-01-01
// both give 2025-11-25.
void TestMcpBridge::initializeNegotiatesVersion_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("answered");
    QTest::newRow("2025-11-25") << "2025-11-25"
                                << "2025-11-25";
    QTest::newRow("2025-06-18") << "2025-06-18"
                                << "2025-06-18";
    QTest::newRow("2025-03-26") << "2025-03-26"
                                << "2025-03-26";
    QTest::newRow("2024-11-05") << "2024-11-05"
                                << "2024-11-05";
    QTest::newRow("future") << "2099-01-01"
                            << "2025-11-25";
    QTest::newRow("past") << "2023-01-01"
                          << "2025-11-25";
}

void TestMcpBridge::initializeNegotiatesVersion()
{
    QFETCH(QString, requested);
    QFETCH(QString, answered);
    Harness h(McpBridge::Options{});
    // The id is 0 on purpose or not, but it has to count as a real id: treating it as absent would
    // make this a notification and leave out empty.
    h.bridge.handleLine(
        QStringLiteral(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"%1",)"
                       R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})")
            .arg(requested)
            .toUtf8());
    QCOMPARE(h.out.size(), 1);
    const QJsonObject result = h.out.first()[QStringLiteral("result")].toObject();
    QCOMPARE(result[QStringLiteral("protocolVersion")].toString(), answered);
    // The presence of the tools object is what announces tool support; an empty object is enough.
    QVERIFY(result[QStringLiteral("capabilities")][QStringLiteral("tools")].isObject());
    QCOMPARE(result[QStringLiteral("serverInfo")][QStringLiteral("name")].toString(),
             QStringLiteral("qx-vusk-mcp"));
}

// Compares the published tool list with two tables kept here: tools with their selector choices,
// and parameters with their types. Adding or renaming a tool, a choice or a listed type means
// changing the table as well.
void TestMcpBridge::toolListDescribesEveryTool()
{
    Harness h(McpBridge::Options{});
    h.bridge.handleLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})");
    QCOMPARE(h.out.size(), 1);
    const QJsonArray tools = h.out.first()[QStringLiteral("result")][QStringLiteral("tools")].toArray();

    // name -> selector and its choices ("" for tools without a selector)
    const QMap<QString, QPair<QString, QStringList>> expected{
        {"vusk_apps", {"op", {"list", "frontmost", "activate", "windows"}}},
        {"vusk_applescript", {"", {}}},
        {"vusk_operate", {"", {}}},
        {"vusk_schedule", {"op", {"create", "list", "cancel"}}},
        {"vusk_contacts", {"op", {"search", "frequent"}}},
        {"vusk_calendar", {"op", {"calendars", "list", "create", "delete"}}},
        {"computer",
         {"action",
          {"screenshot", "zoom", "cursor_position", "wait", "key", "type", "hold_key", "mouse_move",
           "left_click", "right_click", "middle_click", "double_click", "triple_click", "left_click_drag",
           "left_mouse_down", "left_mouse_up", "scroll"}}},
    };
    QStringList names;
    for (const QJsonValue& t : tools) {
        const QString name = t[QStringLiteral("name")].toString();
        names.append(name);
        QVERIFY2(!t[QStringLiteral("description")].toString().isEmpty(), qPrintable(name));
        const QJsonObject schema = t[QStringLiteral("inputSchema")].toObject();
        QCOMPARE(schema[QStringLiteral("type")].toString(), QStringLiteral("object"));
        const QJsonObject props = schema[QStringLiteral("properties")].toObject();
        for (auto it = props.begin(); it != props.end(); ++it) {
            // The type has to be a single string; a schema that lists several types in an array
            // would fail here.
            QVERIFY2(it.value()[QStringLiteral("type")].isString(), qPrintable(name + "." + it.key()));
            QVERIFY2(!it.value()[QStringLiteral("description")].toString().isEmpty(),
                     qPrintable(name + "." + it.key()));
        }
        const QStringList required = schema[QStringLiteral("required")].toVariant().toStringList();
        // A name in required without a matching property would ask the agent for an argument the
        // schema does not describe.
        for (const QString& r : required)
            QVERIFY2(props.contains(r), qPrintable(name + " requires " + r));
        // A tool missing from the table gives an empty pair here, so the selector check is
        // skipped; the size and name checks after the loop catch it.
        const auto [selector, choices] = expected.value(name);
        if (!selector.isEmpty()) {
            QVERIFY(required.contains(selector));
            // The lists are compared in order, so moving a choice within the enum fails the test
            // too.
            QCOMPARE(props[selector][QStringLiteral("enum")].toVariant().toStringList(), choices);
        }
    }
    // The size check catches an extra or repeated tool, and the loop after it catches a missing
    // one. Both are needed, since one tool swapped for another leaves the size unchanged.
    QCOMPARE(names.size(), expected.size());
    for (const QString& n : expected.keys())
        QVERIFY2(names.contains(n), qPrintable(n));

    // An unknown tool gives an empty object, so the type below reads as "" and the failure message
    // names the tool and parameter.
    const auto props = [&](const QString& tool) {
        for (const QJsonValue& t : tools)
            if (t[QStringLiteral("name")] == tool)
                return t[QStringLiteral("inputSchema")][QStringLiteral("properties")].toObject();
        return QJsonObject();
    };
    // Every parameter each method reads, with the JSON type it is read as.
    const QList<std::tuple<const char*, const char*, const char*>> params{
        {"vusk_apps", "name", "string"},
        {"vusk_apps", "bundleId", "string"},
        {"vusk_applescript", "script", "string"},
        {"vusk_applescript", "language", "string"},
        {"vusk_applescript", "confirm", "boolean"},
        {"vusk_operate", "goal", "string"},
        {"vusk_operate", "max_steps", "integer"},
        {"vusk_schedule", "prompt", "string"},
        {"vusk_schedule", "kind", "string"},
        {"vusk_schedule", "title", "string"},
        {"vusk_schedule", "at", "string"},
        {"vusk_schedule", "timeOfDay", "string"},
        {"vusk_schedule", "intervalMinutes", "integer"},
        {"vusk_schedule", "intervalSeconds", "integer"},
        {"vusk_schedule", "screenGated", "boolean"},
        {"vusk_schedule", "id", "string"},
        {"vusk_contacts", "name", "string"},
        {"vusk_contacts", "limit", "integer"},
        {"vusk_calendar", "from", "string"},
        {"vusk_calendar", "days", "integer"},
        {"vusk_calendar", "title", "string"},
        {"vusk_calendar", "start", "string"},
        {"vusk_calendar", "end", "string"},
        {"vusk_calendar", "notes", "string"},
        {"vusk_calendar", "calendar", "string"},
        {"vusk_calendar", "id", "string"},
        {"computer", "coordinate", "array"},
        {"computer", "start_coordinate", "array"},
        {"computer", "text", "string"},
        {"computer", "scroll_direction", "string"},
        {"computer", "scroll_amount", "number"},
        {"computer", "duration", "number"},
        {"computer", "region", "array"},
        {"computer", "isSecure", "boolean"},
    };
    // Types are compared as text, so "number" does not pass for "integer" even though both hold
    // numbers.
    for (const auto& [tool, param, type] : params)
        QVERIFY2(props(tool).value(param).toObject().value("type").toString() == QLatin1String(type),
                 qPrintable(QStringLiteral("%1.%2 is not %3").arg(tool, param, type)));
    // The type array alone would accept a region of any length, so the schema also has to state
    // the minimum of four items.
    QCOMPARE(props("computer").value("region").toObject().value("minItems").toInt(), 4);
}

void TestMcpBridge::linesAreSplitAndBounded()
{
    Harness h(McpBridge::Options{});
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // One message in three pieces, then two in one piece, with blank and CRLF lines between.
    h.bridge.feed(ping.left(5));
    // The pieces are bytes 0 to 4, 5 to 14 and the rest. After the second there is still no line
    // feed, so the bridge has to hold the bytes and stay silent.
    h.bridge.feed(ping.mid(5, 10));
    QCOMPARE(h.out.size(), 0);
    // The first line feed completes the split ping, the next two end an empty line and one of
    // spaces, and the last two end a ping each: three answers in all.
    h.bridge.feed(ping.mid(15) + "\r\n\n   \n" + ping + "\n" + ping + "\n");
    QCOMPARE(h.out.size(), 3);

    // A line longer than the limit is answered once with a parse error and skipped to its end.
    h.out.clear();
    const QByteArray chunk(1024 * 1024, 'x');
    // Feeds until the unfinished line is past the limit. With a limit of 2 MiB, for example, sent
    // would take the values 0, 1 and 2 MiB and three chunks would go in.
    for (qsizetype sent = 0; sent <= McpBridge::kMaxLineBytes; sent += chunk.size())
        h.bridge.feed(chunk);
    // This chunk still belongs to the long line. Skipping has to end exactly at its line feed, or
    // the ping behind it would be lost.
    h.bridge.feed(chunk + "\n" + ping + "\n");
    QCOMPARE(h.out.size(), 2);
    QCOMPARE(h.out[0][QStringLiteral("error")][QStringLiteral("code")].toInt(), -32700);
    QCOMPARE(h.out[1][QStringLiteral("id")].toInt(), 1);

    // A last line without its line feed still counts when input ends.
    h.out.clear();
    h.bridge.feed(ping);
    QCOMPARE(h.out.size(), 0);
    h.bridge.finishInput();
    QCOMPARE(h.out.size(), 1);
}

// The selector is taken out of the arguments and becomes the end of the method name: vusk_apps
// with op "activate" and name "Safari" gives apps.activate with name alone. Tools without a
// selector map to one fixed method, and the other arguments pass through unchanged.
void TestMcpBridge::toolCallsReachTheSocket_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("params");

    QTest::newRow("apps activate") << "vusk_apps" << QJsonObject{{"op", "activate"}, {"name", "Safari"}}
                                   << "apps.activate" << QJsonObject{{"name", "Safari"}};
    QTest::newRow("applescript confirm")
        << "vusk_applescript" << QJsonObject{{"script", "beep"}, {"confirm", true}} << "applescript.run"
        << QJsonObject{{"script", "beep"}, {"confirm", true}};
    QTest::newRow("operate") << "vusk_operate" << QJsonObject{{"goal", "abrir"}, {"max_steps", 3}}
                             << "operate.run" << QJsonObject{{"goal", "abrir"}, {"max_steps", 3}};
    QTest::newRow("schedule create")
        << "vusk_schedule"
        << QJsonObject{{"op", "create"}, {"prompt", "p"}, {"kind", "interval"}, {"intervalMinutes", 5}}
        << "schedule.create" << QJsonObject{{"prompt", "p"}, {"kind", "interval"}, {"intervalMinutes", 5}};
    QTest::newRow("contacts") << "vusk_contacts" << QJsonObject{{"op", "frequent"}, {"limit", 3}}
                              << "contacts.frequent" << QJsonObject{{"limit", 3}};
    QTest::newRow("calendar delete") << "vusk_calendar" << QJsonObject{{"op", "delete"}, {"id", "E1"}}
                                     << "calendar.delete" << QJsonObject{{"id", "E1"}};
    QTest::newRow("computer click") << "computer"
                                    << QJsonObject{{"action", "left_click"},
                                                   {"coordinate", QJsonArray{10, 20}}}
                                    << "computer.left_click"
                                    << QJsonObject{{"coordinate", QJsonArray{10, 20}}};
    // Empty arguments go out as an empty params object; the bridge does not refuse the call for
    // lack of a script.
    QTest::newRow("no arguments") << "vusk_applescript" << QJsonObject() << "applescript.run"
                                  << QJsonObject();
}

void TestMcpBridge::toolCallsReachTheSocket()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, method);
    QFETCH(QJsonObject, params);

    FramedTestServer server;
    // Plays an app that accepts the hello and answers whatever else arrives with the text "ok".
    server.onMessage = [](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello"))
            s.send(FramedTestServer::helloOk());
        else
            s.send(FramedTestServer::resultFor(
                m, {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}}}}}));
    };
    Harness h(server);
    h.bridge.handleLine(callLine(41, tool, arguments));
    QTRY_COMPARE(h.out.size(), 1);
    QCOMPARE(h.out[0][QStringLiteral("id")].toInt(), 41);
    QCOMPARE(firstText(h.out[0]), QStringLiteral("ok"));

    // Two messages and no more: the hello with the token has to come first, and the request may
    // follow only after it.
    QCOMPARE(server.received.size(), 2);
    const QJsonObject hello = server.received[0];
    QCOMPARE(hello[QStringLiteral("type")].toString(), QStringLiteral("hello"));
    QCOMPARE(hello[QStringLiteral("token")].toString(), kToken);
    QCOMPARE(hello[QStringLiteral("version")].toString(), QStringLiteral("1.0.0"));
    const QJsonObject request = server.received[1];
    QCOMPARE(request[QStringLiteral("jsonrpc")].toString(), QStringLiteral("2.0"));
    QCOMPARE(request[QStringLiteral("method")].toString(), method);
    QCOMPARE(request[QStringLiteral("params")].toObject(), params);
    // Only the type is checked. The id on the socket need not be the client's 41, which the bridge
    // has to put back into its answer.
    QVERIFY(request[QStringLiteral("id")].isDouble());
}

// Each row pairs what the app sends with the tool result the agent should see. The rows cover
// content passed on as it is, content that has to be reshaped, and app errors turned into readable
// text.
void TestMcpBridge::resultsBecomeToolResults_data()
{
    QTest::addColumn<QJsonObject>("response"); // without jsonrpc and id
    QTest::addColumn<QJsonArray>("content");
    QTest::addColumn<bool>("isError");

    const QJsonObject text{{"type", "text"}, {"text", "Screenshot da tela ativa."}};
    const QJsonObject image{{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}};
    QTest::newRow("text and image, meta dropped")
        << QJsonObject{{"result", QJsonObject{{"content", QJsonArray{text, image}},
                                              {"meta", QJsonObject{{"action", "screenshot"}}}}}}
        << QJsonArray{text, image} << false;
    // A refusal the app reports inside a normal result keeps its text and its error flag, so the
    // agent can tell it from success.
    QTest::newRow("in-band refusal kept")
        << QJsonObject{{"result", QJsonObject{{"content",
                                               QJsonArray{QJsonObject{{"type", "text"}, {"text", "Negado"}}}},
                                              {"isError", true}}}}
        << QJsonArray{QJsonObject{{"type", "text"}, {"text", "Negado"}}} << true;
    // The text "true" is not a JSON boolean and reads as false. The empty content list also stays
    // empty and is not replaced by a text item.
    QTest::newRow("isError not boolean")
        << QJsonObject{{"result", QJsonObject{{"content", QJsonArray{}}, {"isError", "true"}}}}
        << QJsonArray{} << false;
    // MCP requires a mimeType on images, so a missing one is filled in with image/png.
    QTest::newRow("image without mime")
        << QJsonObject{{"result", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "image"},
                                                                                 {"data", "AA=="}}}}}}}
        << QJsonArray{QJsonObject{{"type", "image"}, {"data", "AA=="}, {"mimeType", "image/png"}}} << false;
    // An item of a type the bridge does not handle is turned into its own JSON as text, so the
    // agent still sees what the app sent.
    QTest::newRow("unknown item kept as text")
        << QJsonObject{{"result", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "audio"}}}}}}}
        << QJsonArray{QJsonObject{{"type", "text"}, {"text", R"({"type":"audio"})"}}} << false;
    // A result object without content is not an error: the whole object is shown as JSON text.
    QTest::newRow("no content") << QJsonObject{{"result", QJsonObject{{"caption", "x"}}}}
                                << QJsonArray{QJsonObject{{"type", "text"}, {"text", R"({"caption":"x"})"}}}
                                << false;
    // A JSON-RPC error from the app becomes a tool error, not a protocol error. Code -32601 has
    // its own wording, saying that the app does not offer the method; the next row shows the
    // general wording, with the error's data added at the end.
    QTest::newRow("method not found")
        << QJsonObject{{"error", QJsonObject{{"code", -32601}, {"message", "MethodNotFound: apps.windows"}}}}
        << QJsonArray{QJsonObject{
               {"type", "text"},
               {"text", "O app não oferece apps.windows: MethodNotFound: apps.windows (código -32601)."}}}
        << true;
    QTest::newRow("internal error with data")
        << QJsonObject{{"error", QJsonObject{{"code", -32603}, {"message", "InternalError: x"}, {"data", 7}}}}
        << QJsonArray{QJsonObject{
               {"type", "text"},
               {"text", "O app recusou apps.windows: InternalError: x (código -32603). Detalhes: 7"}}}
        << true;
    // A result of 3 is not an object, so it counts as no result at all.
    QTest::newRow("neither result nor error")
        << QJsonObject{{"result", 3}}
        << QJsonArray{QJsonObject{{"type", "text"},
                                  {"text", "O app devolveu uma resposta sem resultado para apps.windows."}}}
        << true;
}

void TestMcpBridge::resultsBecomeToolResults()
{
    QFETCH(QJsonObject, response);
    QFETCH(QJsonArray, content);
    QFETCH(bool, isError);

    FramedTestServer server;
    server.onMessage = [response](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello")) {
            s.send(FramedTestServer::helloOk());
            return;
        }
        // Works on a copy of the row and gives it the id of the incoming request, without which
        // the bridge could not match the response to its call.
        QJsonObject r = response;
        r.insert("jsonrpc", "2.0");
        r.insert("id", m["id"]);
        s.send(r);
    };
    Harness h(server);
    // The call is the same for all rows, because the expected error texts name apps.windows.
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "windows"}}));
    QTRY_COMPARE(h.out.size(), 1);
    const QJsonObject result = h.out[0][QStringLiteral("result")].toObject();
    QCOMPARE(result[QStringLiteral("content")].toArray(), content);
    QCOMPARE(result[QStringLiteral("isError")].toBool(), isError);
}

// script names the fault to play, either in the options or in the server callback. Each fault has
// to end in one tool error whose text tells the agent what went wrong, such as the name of the
// variable that is not set.
void TestMcpBridge::connectionFailuresAreToolErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected"); // a piece of the text the agent reads

    QTest::newRow("no socket variable") << "no-env"
                                        << "QX_VUSK_SOCKET";
    QTest::newRow("no token variable") << "no-token"
                                       << "QX_VUSK_PAIRING_TOKEN";
    QTest::newRow("nothing listening") << "no-server"
                                       << "o socket não existe";
    QTest::newRow("wrong token") << "hello_err"
                                 << "E_UNAUTHENTICATED";
    QTest::newRow("closed before hello_ok") << "close-at-hello"
                                            << "antes de aceitar";
    QTest::newRow("silent at hello") << "silent"
                                     << "não completou a conexão";
    QTest::newRow("no answer to the call") << "no-answer"
                                           << "não respondeu a apps.list";
    // The request was already sent when the connection dropped, so the text has to say that the
    // outcome is unknown. In the "close-at-hello" row no request had gone out yet.
    QTest::newRow("dropped during the call") << "drop-at-call"
                                             << "Não sei se apps.list aconteceu";
    QTest::newRow("garbage frame") << "garbage"
                                   << "resposta ilegível";
}

void TestMcpBridge::connectionFailuresAreToolErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);

    FramedTestServer server;
    // Plays the faults that need a running server. "silent" matches no branch, so its hello goes
    // unanswered; "no-answer" accepts the hello and then ignores the call.
    server.onMessage = [script](FramedTestServer& s, const QJsonObject& m) {
        const bool hello = m[QStringLiteral("type")] == QLatin1String("hello");
        if (hello && script == "hello_err")
            s.send({{"type", "hello_err"}, {"code", "E_UNAUTHENTICATED"}});
        if (hello && script == "close-at-hello")
            s.dropClient();
        if (hello && (script == "no-answer" || script == "drop-at-call" || script == "garbage"))
            s.send(FramedTestServer::helloOk());
        if (!hello && script == "drop-at-call")
            s.dropClient();
        // The length is given explicitly because the data contains zero bytes, at which a
        // QByteArray built from a plain C string would end.
        if (!hello && script == "garbage")
            s.sendRaw(QByteArray("\x03\x00\x00\x00{{{", 7));
    };
    // Only the limit a row is about is short: any other might pass first on a busy machine.
    McpBridge::Options o = Harness::options(server.path(), script == "no-answer" ? 400 : 60000,
                                            script == "silent" ? 200 : 60000);
    if (script == "no-env")
        o.socketPath.clear();
    if (script == "no-token")
        o.token.clear();
    // A path next to the real socket, where nothing exists, so the bridge meets a missing file and
    // not a refused connection.
    if (script == "no-server")
        o.socketPath += ".absent";
    Harness h(o);
    h.bridge.handleLine(callLine(3, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 1);
    QVERIFY(isToolError(h.out[0]));
    QVERIFY2(firstText(h.out[0]).contains(expected), qPrintable(firstText(h.out[0])));
    // Error text is built from connection details and is read by the agent, so the pairing token
    // must not appear in it.
    QVERIFY(!h.raw[0].contains(kToken.toUtf8()));
    // A failed call also has to leave the count, or the bridge would go on treating it as open.
    QCOMPARE(h.bridge.callsInFlight(), 0);
}

void TestMcpBridge::reconnectsAfterTheAppDropsTheConnection()
{
    FramedTestServer server;
    server.onMessage = [](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello"))
            s.send(FramedTestServer::helloOk());
        else
            s.send(FramedTestServer::resultFor(m, {{"content", QJsonArray{}}}));
    };
    Harness h(server);
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    // Sent before the event loop has run, so the first call is still waiting for its connection.
    // The second has to join that wait and not open a connection of its own.
    h.bridge.handleLine(callLine(2, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 2);
    QCOMPARE(server.connections, 1); // both calls on one connection, one hello

    // A call made before the bridge has seen the drop would go out on the dead connection.
    const ControlClient* client = h.bridge.findChild<ControlClient*>();
    // The pointer is read again after the drop, so the test depends on the bridge keeping this
    // client object when the connection ends.
    QVERIFY(client && client->isReady());
    server.dropClient();
    QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), kEventWaitMs);
    h.bridge.handleLine(callLine(3, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 3);
    QVERIFY(!isToolError(h.out[2]));
    // Two connections in all: one shared by calls 1 and 2, and one opened again for call 3.
    QCOMPARE(server.connections, 2);
}

void TestMcpBridge::relativeSocketPathIsFromTheWorkingFolder()
{
    FramedTestServer server;
    server.onMessage = [](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello"))
            s.send(FramedTestServer::helloOk());
        else
            s.send(FramedTestServer::resultFor(m, {{"content", QJsonArray{}}}));
    };
    const QFileInfo socket(server.path());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(socket.absolutePath()));
    // The bridge has to turn the bare file name into a full path while it is being built. The
    // working folder is put back on the next line, so a name resolved only when the call is made
    // would point to the wrong folder.
    Harness h(Harness::options(socket.fileName(), 5000, 5000));
    QDir::setCurrent(before);
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 1);
    QVERIFY2(!isToolError(h.out[0]), qPrintable(firstText(h.out[0])));
    QCOMPARE(server.connections, 1);
}

// A listener run by another user must be recognised before the hello goes out, since the hello
// carries the token. The test sets up such a listener, makes a call, and then reads whatever the
// bridge sent to it.
void TestMcpBridge::socketOfAnotherUserNeverGetsTheToken()
{
    if (::geteuid() != 0)
        QSKIP("needs root to listen as another user");
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/other.sock"));
    // Non-blocking, so that the accept and read calls at the end return at once when there is
    // nothing to fetch.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(fd >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero that constData() provides.
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
    QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0);
    // A listener's credentials are taken when it starts to listen.
    QVERIFY(::seteuid(65534) == 0);
    const int listened = ::listen(fd, 4);
    // The switch back comes before the result of listen is checked, so a failed check cannot leave
    // the later tests running as the other user.
    QVERIFY(::seteuid(0) == 0);
    QVERIFY(listened == 0);

    // With limits of 60 seconds, far beyond the 5 seconds QTRY_COMPARE waits by default, an answer
    // in time has to come from the user check and not from a timeout.
    Harness h(Harness::options(QFile::decodeName(path), 60000, 60000));
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 1);
    QVERIFY(isToolError(h.out[0]));
    QVERIFY2(firstText(h.out[0]).contains("token de pareamento não foi enviado"),
             qPrintable(firstText(h.out[0])));

    QByteArray received;
    // The kernel completes a connection into the backlog before anyone accepts it, so the bridge
    // may have connected and written already. If nothing is waiting, accept4 fails and received
    // stays empty.
    const int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn >= 0) {
        char buffer[4096];
        ssize_t n;
        // Ends with 0 when the bridge has closed its side, or with -1 when the connection is open
        // but holds no more data.
        while ((n = ::read(conn, buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
        ::close(conn);
    }
    ::close(fd);
    QVERIFY2(!received.contains(kToken.toUtf8()), received.constData());
}

// A notice that arrives between calls is held back and then answers the next call, whatever its
// tool, in place of running it. Reporting it clears it.
void TestMcpBridge::takeoverNoticeStopsTheNextCall()
{
    FramedTestServer server;
    server.onMessage = [](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello"))
            s.send(FramedTestServer::helloOk());
        else
            s.send(FramedTestServer::resultFor(
                m, {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}}}}}));
    };
    Harness h(server);
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 1);

    // The bridge handles the notice before this spy hears of it.
    QSignalSpy noticed(h.bridge.findChild<ControlClient*>(), &ControlClient::notice);
    // A missing client or signal makes the spy invalid. Without this check that would look like a
    // notice that never arrived.
    QVERIFY(noticed.isValid());
    server.send({{"type", "notify"},
                 {"event", "user.tookControl"},
                 {"priority", "high"},
                 {"reason", "user_pressed_stop"}});
    QTRY_COMPARE_WITH_TIMEOUT(noticed.size(), 1, kEventWaitMs);
    // The app would answer this click with "ok", so an error here can only come from the bridge
    // holding the call back.
    h.bridge.handleLine(
        callLine(2, "computer", {{"action", "left_click"}, {"coordinate", QJsonArray{1, 1}}}));
    QTRY_COMPARE(h.out.size(), 2);
    QVERIFY(isToolError(h.out[1]));
    QVERIFY(firstText(h.out[1]).contains("user_pressed_stop"));
    QVERIFY(firstText(h.out[1]).contains("não foi executada"));
    QCOMPARE(server.requests().size(), 1); // the click never reached the app

    // Told once: the next call goes through, on the same connection.
    h.bridge.handleLine(callLine(3, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 3);
    QCOMPARE(firstText(h.out[2]), QStringLiteral("ok"));
    QCOMPARE(server.connections, 1);
}

void TestMcpBridge::takeoverNoticeDuringACallIsReportedWithIt()
{
    FramedTestServer server;
    server.onMessage = [](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello")) {
            s.send(FramedTestServer::helloOk());
            return;
        }
        // The notice falls between the request and its response.
        s.send({{"type", "notify"},
                {"event", "user.tookControl"},
                {"priority", "high"},
                {"reason", "user_signed_out"}});
        s.send(FramedTestServer::resultFor(
            m, {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "feito"}}}}}));
    };
    Harness h(server);
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 1);
    // The notice text is put in front of the app's own content: item 0 carries the reason and item
    // 1 the text "feito".
    const QJsonArray content = h.out[0].value("result").toObject().value("content").toArray();
    QCOMPARE(content.size(), 2);
    QVERIFY(content[0]["text"].toString().contains("user_signed_out"));
    QCOMPARE(content[1]["text"].toString(), QStringLiteral("feito"));
    // The app did carry out this call, so the result stays a success. Marked as an error, it could
    // lead the agent to do the same thing twice.
    QVERIFY(!isToolError(h.out[0]));

    h.bridge.handleLine(callLine(2, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(h.out.size(), 2);
    QVERIFY(!isToolError(h.out[1])); // already reported; this call ran
}

void TestMcpBridge::cancelledCallGetsNoAnswer()
{
    FramedTestServer server;
    QList<QJsonObject> held;
    // Keeps the request without answering, so that the test can cancel the call first and send the
    // response afterwards.
    server.onMessage = [&held](FramedTestServer& s, const QJsonObject& m) {
        if (m[QStringLiteral("type")] == QLatin1String("hello"))
            s.send(FramedTestServer::helloOk());
        else
            held.append(m);
    };
    Harness h(server);
    h.bridge.handleLine(callLine(9, "vusk_apps", {{"op", "list"}}));
    QTRY_COMPARE(held.size(), 1);
    // requestId is the client's own id from the call line, not the id used on the socket.
    h.bridge.handleLine(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})");
    // The late response still matches a request that was really sent. The bridge has to drop it,
    // since the client no longer expects an answer to id 9.
    server.send(FramedTestServer::resultFor(held[0], {{"content", QJsonArray{}}}));
    h.bridge.handleLine(R"({"jsonrpc":"2.0","id":10,"method":"ping"})");
    QTRY_COMPARE(h.bridge.callsInFlight(), 0);
    // Silence cannot be waited for, so this gives the late response a moment to arrive and a wrong
    // answer a chance to show up before the count is checked.
    QTest::qWait(20);
    QCOMPARE(h.out.size(), 1);
    QCOMPARE(h.out[0]["id"].toInt(), 10);
}

void TestMcpBridge::shutdownEndsCallsSilently()
{
    FramedTestServer server; // accepts the hello, never answers a call
    Harness h(server);
    h.bridge.handleLine(callLine(1, "vusk_apps", {{"op", "list"}}));
    // Waits until the app has the request, so shutdown meets a call in progress and not one still
    // waiting for its connection.
    QTRY_COMPARE(server.requests().size(), 1);
    QCOMPARE(h.bridge.callsInFlight(), 1);
    h.bridge.shutdown();
    // Checked with no turn of the event loop in between, so shutdown has to drop its open calls
    // before it returns.
    QCOMPARE(h.bridge.callsInFlight(), 0);
    h.bridge.handleLine(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    // Covers both lines: the dropped call gets no error, and the ping sent after shutdown gets no
    // answer.
    QCOMPARE(h.out.size(), 0);
}

// Gives the tests a QCoreApplication, whose event loop the sockets and timers need, without
// requiring a display. The moc include below is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMcpBridge)
#include "test_mcp_bridge.moc"
