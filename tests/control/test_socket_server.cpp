/*
 * Runs a SocketServer on a real Unix socket and checks what its clients see, from the hello
 * handshake and request replies to broadcast notices, file modes and shutdown. Each test starts
 * with a new router and server from init() and loses both in cleanup(), while the temporary folder
 * is shared by the whole run. Client code goes into runInThread as a lambda that returns plain
 * values, and the test function compares them afterwards, because the QtTest check macros leave
 * the enclosing function with a bare return. Counters and hooks on m_table show whether a request
 * got as far as a capability.
 */
#include "ControlTestClient.h"
#include "DataFolder.h"
#include "RpcRouter.h"
#include "SocketListener.h"
#include "SocketServer.h"
#include "StandInTable.h"
#include "VuskSettings.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// 64 characters long, so index 63 is the last one, which the "wrong token" row of the handshake
// test changes.
const QString kToken = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// Counts the entries of /proc/self/fd. QDir::System is needed because links to sockets and pipes
// have no target in the file system and would otherwise be left out. The descriptor opened for the
// listing may be counted too, so compare two results instead of relying on one.
int openDescriptorCount()
{
    return int(
        QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Gives the permission bits with the file type masked off. lstat looks at the path itself and not
// at a link's target. If it fails, the zeroed struct makes the result 0, which matches none of the
// modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// An Undefined id leaves the member out altogether, which differs from sending a JSON null. params
// is sent in either case, as an empty object by default.
QJsonObject request(const QString& method, const QJsonValue& id, const QJsonObject& params = {})
{
    QJsonObject r{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    if (!id.isUndefined())
        r.insert("id", id);
    return r;
}

} // namespace

class TestSocketServer : public QObject
{
    Q_OBJECT

private:
    // One folder for all tests, so a file left at the socket path would still be there when the
    // next init() starts its server. Its path must stay well below 103 characters, because
    // pathLengthLimit pads names up to that length.
    QTemporaryDir m_dir{QDir::tempPath() + u"/vusk-sock-XXXXXX"_s};
    // Not owned: the table belongs to m_router, so this pointer is valid only from init() until
    // cleanup() resets the router.
    StandInTable* m_table = nullptr;
    std::unique_ptr<RpcRouter> m_router;
    // Holds a raw pointer to the router. It is declared after m_router so that it is also
    // destroyed before it.
    std::unique_ptr<SocketServer> m_server;

    QString socketPath() const { return m_dir.path() + u"/s/vusk.sock"_s; }

    // Sets the path in the environment before the server is built and started. A failed check
    // returns from this helper only, so the calling test goes on after it.
    void startServer()
    {
        qputenv("QX_VUSK_SOCKET", socketPath().toUtf8());
        m_server = std::make_unique<SocketServer>(m_router.get(), kToken);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    // A client that has passed its hello.
    static bool authenticate(ControlTestClient& c, const QString& path)
    {
        // Reads the hello's answer as well, so the caller's next read gets the first frame that
        // follows the handshake. A missing answer gives false, just as a refusal does.
        if (!c.connectTo(path) || !c.send(ControlTestClient::hello(kToken)))
            return false;
        const auto ok = c.read();
        return ok && ok->value("type") == "hello_ok";
    }

private Q_SLOTS:
    void init()
    {
        auto table = std::make_unique<StandInTable>();
        // The address must be taken before the move, which leaves the local pointer empty.
        m_table = table.get();
        m_router = std::make_unique<RpcRouter>(std::move(table));
        startServer();
    }

    void cleanup()
    {
        // The server goes first because it uses the router. QtTest runs this after a failed test
        // too, so a test that replaces the uid reader or the socket path needs no undo of its own.
        m_server.reset();
        m_router.reset();
        SocketListener::setPeerUidReader({});
        qunsetenv("QX_VUSK_SOCKET");
    }

    void handshake_data()
    {
        QTest::addColumn<QJsonObject>("hello");
        QTest::addColumn<QString>("answer"); // "hello_ok" or the refusal code

        // Undefined leaves a member out, so a row can tell a missing token or version from a wrong
        // one.
        const auto hello = [](const QJsonValue& token, const QJsonValue& version) {
            QJsonObject h{{"type", "hello"}};
            if (!token.isUndefined())
                h.insert("token", token);
            if (!version.isUndefined())
                h.insert("version", version);
            return h;
        };
        QTest::newRow("good") << hello(kToken, "1.0.0") << u"hello_ok"_s;
        QTest::newRow("major only") << hello(kToken, "1") << u"hello_ok"_s;
        // Only the major number has to match. The answer still negotiates 1.0.0, as handshake()
        // checks for each accepted row.
        QTest::newRow("newer minor") << hello(kToken, "1.9") << u"hello_ok"_s;
        QTest::newRow("wrong type") << QJsonObject{{"type", "helo"}, {"token", kToken}, {"version", "1.0.0"}}
                                    << u"E_PROTOCOL_MISMATCH"_s;
        // This frame has no token, yet the expected code is the protocol one: the type is judged
        // before the token.
        QTest::newRow("request before hello") << request(u"apps.list"_s, 1) << u"E_PROTOCOL_MISMATCH"_s;
        // Same length as the real token, with only the last character changed from f to 0, so a
        // comparison that stops early would let it in.
        QTest::newRow("wrong token") << hello(QString(kToken).replace(63, 1, u'0'), "1.0.0")
                                     << u"E_UNAUTHENTICATED"_s;
        QTest::newRow("short token") << hello(kToken.left(31), "1.0.0") << u"E_UNAUTHENTICATED"_s;
        QTest::newRow("token not a string") << hello(42, "1.0.0") << u"E_UNAUTHENTICATED"_s;
        QTest::newRow("no token") << hello(QJsonValue::Undefined, "1.0.0") << u"E_UNAUTHENTICATED"_s;
        // Token and version are both wrong here. The expected code shows that the token is judged
        // first, so a client without it learns nothing about versions.
        QTest::newRow("token checked first") << hello(u"x"_s, "2.0.0") << u"E_UNAUTHENTICATED"_s;
        QTest::newRow("major mismatch") << hello(kToken, "2.0.0") << u"E_PROTOCOL_MISMATCH"_s;
        QTest::newRow("no version") << hello(kToken, QJsonValue::Undefined) << u"E_PROTOCOL_MISMATCH"_s;
    }

    void handshake()
    {
        QFETCH(QJsonObject, hello);
        QFETCH(QString, answer);
        const QString path = socketPath();
        const auto [first, closed] = runInThread([&] {
            ControlTestClient c;
            c.connectTo(path);
            c.send(hello);
            const auto reply = c.read();
            // An accepted connection stays open, so the end of the stream is awaited only after a
            // refusal.
            const bool ended = answer == u"hello_ok"_s ? false : c.readsEndOfStream();
            return std::pair{reply.value_or(QJsonObject()), ended};
        });
        if (answer == u"hello_ok"_s) {
            QCOMPARE(first.value("type").toString(), u"hello_ok"_s);
            QCOMPARE(first.value("negotiated").toString(), u"1.0.0"_s);
            QCOMPARE(first.value("authenticated").toBool(), true);
            // The session id is s_ followed by exactly 16 lowercase hex digits.
            QVERIFY(QRegularExpression(u"^s_[0-9a-f]{16}$"_s)
                        .match(first.value("sessionId").toString())
                        .hasMatch());
        } else {
            // Compares the whole object, so a refusal that carried any further member, such as a
            // hint, would fail.
            QCOMPARE(first, (QJsonObject{{"type", "hello_err"}, {"code", answer}}));
            QVERIFY(closed);
        }
    }

    void helloAndRequestsInOneWrite()
    {
        const QString path = socketPath();
        const auto frames = runInThread([&] {
            ControlTestClient c;
            c.connectTo(path);
            // Both requests are already in the server's input when the hello is judged, so they
            // must be handled under the state that this hello sets up.
            c.sendRaw(Framing::encode(ControlTestClient::hello(kToken)) +
                      Framing::encode(request(u"apps.list"_s, 7, {{"a", 1}})) +
                      Framing::encode(request(u"apps.frontmost"_s, u"x"_s)));
            QList<QJsonObject> out;
            for (int i = 0; i < 3; ++i)
                out.append(c.read().value_or(QJsonObject()));
            return out;
        });
        QCOMPARE(frames[0].value("type").toString(), u"hello_ok"_s);
        const QString session = frames[0].value("sessionId").toString();
        // Ids come back with their JSON type kept: the number 7 here, the string x in the next
        // response.
        QCOMPARE(frames[1].value("id"), QJsonValue(7));
        QCOMPARE(frames[1].value("jsonrpc").toString(), u"2.0"_s);
        // The reply text is made of the method, the compact params and the session id, which shows
        // that the id handed out in hello_ok is the one the call runs under.
        QCOMPARE(frames[1]["result"]["content"][0]["text"].toString(), u"apps.list {\"a\":1} "_s + session);
        QCOMPARE(frames[2].value("id"), QJsonValue(u"x"_s));
        QCOMPARE(m_table->calls, 2);
    }

    // One connection's requests run one after another; another connection is not held up by them.
    void requestsOfOneConnectionInOrderOthersInterleave()
    {
        const QString path = socketPath();
        const auto [order, otherFirst] = runInThread([&] {
            ControlTestClient slow, quick;
            authenticate(slow, path);
            authenticate(quick, path);
            // test.wait does not finish until test.release is called, so apps.list can only be
            // answered first if the server runs one connection's requests side by side.
            slow.sendRaw(Framing::encode(request(u"test.wait"_s, 1)) +
                         Framing::encode(request(u"apps.list"_s, 2)));
            // Nothing comes back on the first connection until the other one releases its call.
            const bool held = !slow.read(100);
            quick.send(request(u"test.release"_s, 3));
            const auto q = quick.read();
            const auto a = slow.read(), b = slow.read();
            // A missing reply becomes id 0, so the comparison with 1 and 2 fails instead of an
            // empty optional being read.
            const QList<int> ids{a ? a->value("id").toInt() : 0, b ? b->value("id").toInt() : 0};
            return std::pair{ids, held && q && q->value("id") == 3};
        });
        QCOMPARE(order, (QList<int>{1, 2}));
        QVERIFY(otherFirst);
        QVERIFY(m_table->released);
    }

    void refusedHelloAnswersEveryFrameOfTheSameRead()
    {
        const QString path = socketPath();
        const auto frames = runInThread([&] {
            ControlTestClient c;
            c.connectTo(path);
            // A body that is not JSON ends the connection too, but what came in the same read
            // behind it is still handled.
            c.sendRaw(Framing::encode(ControlTestClient::hello(u"bad"_s)) +
                      QByteArray("\x03\x00\x00\x00{x}", 7) + Framing::encode(QJsonObject{{"x", 1}}) +
                      Framing::encode(ControlTestClient::hello(kToken, u"2.0.0"_s)));
            // Reads until no frame comes, so a surplus answer would show up in the size check.
            // Four frames go in and three answers come out, because the body that is not JSON gets
            // none.
            QList<QJsonObject> out;
            while (auto f = c.read(2000))
                out.append(*f);
            return out;
        });
        // The frames behind the refused hello are still handled, each as a hello, before the teardown.
        QCOMPARE(frames.size(), 3);
        // The three codes follow the frames sent: a bad token, then an object without a type, then
        // a good token with major version 2. The last two would not be told apart by code alone,
        // so the count matters as well.
        QCOMPARE(frames[0].value("code").toString(), u"E_UNAUTHENTICATED"_s);
        QCOMPARE(frames[1].value("code").toString(), u"E_PROTOCOL_MISMATCH"_s);
        QCOMPARE(frames[2].value("code").toString(), u"E_PROTOCOL_MISMATCH"_s);
    }

    void responses_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QJsonObject>("expected"); // compared member by member where given

        QTest::newRow("no method") << QJsonObject{{"id", 3}}
                                   << QJsonObject{
                                          {"id", 3},
                                          {"error", QJsonObject{{"code", -32600},
                                                                {"message", "InvalidRequest: sem method"}}}};
        QTest::newRow("method not a string")
            << QJsonObject{{"id", 4}, {"method", 5}}
            << QJsonObject{
                   {"error", QJsonObject{{"code", -32600}, {"message", "InvalidRequest: sem method"}}}};
        // After the handshake a hello has no special meaning. It is taken as a request without a
        // method, and having no id it is answered with id null.
        QTest::newRow("second hello")
            << ControlTestClient::hello(kToken)
            << QJsonObject{
                   {"id", QJsonValue::Null},
                   {"error", QJsonObject{{"code", -32600}, {"message", "InvalidRequest: sem method"}}}};
        QTest::newRow("unknown method")
            << request(u"nope.zap"_s, 9)
            << QJsonObject{{"id", 9},
                           {"error", QJsonObject{{"code", -32601}, {"message", "MethodNotFound: nope.zap"}}}};
        QTest::newRow("other error")
            << request(u"test.crash"_s, 10)
            << QJsonObject{{"error", QJsonObject{{"code", -32603}, {"message", "InternalError: boom"}}}};
        // JSON-RPC treats a request without an id as a notification and sends no response. This
        // server does answer, with id null, and the row pins that down.
        QTest::newRow("no id") << request(u"apps.list"_s, QJsonValue::Undefined)
                               << QJsonObject{{"id", QJsonValue::Null}};
        // Nothing is expected here because responses() checks this row by its tag.
        QTest::newRow("params array")
            << QJsonObject{{"id", 1}, {"method", "apps.list"}, {"params", QJsonArray{1}}} << QJsonObject{};
        QTest::newRow("unencodable result") << request(u"test.unencodable"_s, 11) << QJsonObject{{"id", 11}};
    }

    void responses()
    {
        // The fetched variable hides the free function of the same name, which is why the
        // follow-up request below is written with a leading ::.
        QFETCH(QJsonObject, request);
        QFETCH(QJsonObject, expected);
        const QString path = socketPath();
        const auto [reply, stillOpen] = runInThread([&] {
            ControlTestClient c;
            if (!authenticate(c, path))
                return std::pair{QJsonObject(), false};
            c.send(request);
            const QJsonObject r = c.read().value_or(QJsonObject());
            // The connection stays open: a further request is answered.
            c.send(::request(u"apps.list"_s, 99));
            const auto next = c.read();
            return std::pair{r, next && next->value("id") == 99};
        });
        QVERIFY(stillOpen);
        QCOMPARE(reply.value("jsonrpc").toString(), u"2.0"_s);
        // Only members named in the row are compared, so a row can leave out those it does not
        // care about, such as the id in "other error".
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(reply.value(it.key()), it.value());
        // The array was replaced by an empty object before the call, and the request still
        // succeeded.
        if (QTest::currentDataTag() == QByteArray("params array"))
            QVERIFY(reply["result"]["content"][0]["text"].toString().startsWith(u"apps.list {} "_s));
        // The method itself ran, but its result could not be turned into JSON. The client still
        // gets an error under its own id 11, so it is not left waiting.
        if (QTest::currentDataTag() == QByteArray("unencodable result")) {
            QCOMPARE(reply["error"]["code"].toInt(), -32603);
            QVERIFY(reply["error"]["message"].toString().startsWith(u"InternalError: "_s));
        }
    }

    void closesWithoutAnswer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length prefix is four bytes, lowest first, so these read as 0x04000001, one more
        // than 64 * 1024 * 1024. The explicit size 4 is needed because the literal contains zero
        // bytes.
        QByteArray oversized("\x01\x00\x00\x04", 4); // 67,108,865
        QTest::newRow("oversized frame, bytes behind it dropped")
            << oversized + Framing::encode(request(u"apps.list"_s, 1));
        // A top-level array is well-formed JSON, but JSON-RPC batches are not accepted and end the
        // connection.
        QTest::newRow("batch") << Framing::encode(QJsonArray{request(u"apps.list"_s, 1)});
        // Prefix 3, then the three bytes of {x}: the frame is whole and only its body is
        // malformed, so this tests the parser and not the length check.
        QTest::newRow("not json") << QByteArray("\x03\x00\x00\x00{x}", 7);
    }

    void closesWithoutAnswer()
    {
        QFETCH(QByteArray, bytes);
        const QString path = socketPath();
        const bool ended = runInThread([&] {
            ControlTestClient c;
            if (!authenticate(c, path))
                return false;
            c.sendRaw(bytes);
            return c.readsEndOfStream();
        });
        QVERIFY(ended);
        // The oversized row has a valid request behind the bad prefix and the batch row has one
        // inside its array. Neither may reach the table.
        QCOMPARE(m_table->calls, 0);
    }

    // With take-over off, no spelling of a screen method gets past the socket to a capability: the
    // exact name is refused by the policy, every other spelling is not found.
    void noSpellingOfAComputerMethodActsWithTakeoverOff()
    {
        VuskSettings::shared().setTakeoverEnabled(false);
        QStringList names;
        QStringList exact;
        for (const QString& base : {u"computer.screenshot"_s, u"computer.left_click"_s, u"computer.type"_s,
                                    u"computer.zoom"_s, u"operate.run"_s}) {
            const qsizetype dot = base.indexOf(u'.');
            QString fullwidthFirst = base, cyrillicO = base, fullwidthDot = base, nulInside = base;
            // Moves the first letter into the fullwidth block, where U+FF41 is a: c becomes U+FF43
            // and o becomes U+FF4F. Unicode compatibility folding would turn it back into the
            // plain letter.
            fullwidthFirst[0] = QChar(base.at(0).unicode() - u'a' + 0xff41);
            // Swaps each Latin o for the Cyrillic letter that looks the same. Each of the base
            // names contains at least one o, so this spelling always differs from the exact one.
            cyrillicO.replace(u'o', QChar(0x043e));
            fullwidthDot[dot] = QChar(0xff0e);
            // Lands just before the dot, so code that treats the name as a C string would see only
            // the part in front of it.
            nulInside.insert(dot, QChar(0));
            exact << base;
            // 13 spellings for each of the 5 names, 65 requests in all. Only the first of each 13
            // is also in exact.
            names << base << u'.' + base << u".."_s + base << base + u'.' << QString(base).insert(dot, u'.')
                  << base.toUpper() << base.at(0).toUpper() + base.mid(1) << u' ' + base << base + u'\n'
                  << fullwidthFirst << cyrillicO << fullwidthDot << nulInside;
        }
        const QJsonObject params{{"coordinate", QJsonArray{10, 10}}, {"text", "x"}, {"task", "t"}};
        const QString path = socketPath();
        const auto replies = runInThread([&] {
            ControlTestClient c;
            QList<QJsonObject> out;
            if (!authenticate(c, path))
                return out;
            // The id is the index into names, which lets the checks below find the spelling that a
            // reply belongs to without relying on reply order.
            for (int i = 0; i < names.size(); ++i)
                c.send(request(names[i], i, params));
            for (int i = 0; i < names.size(); ++i)
                out.append(c.read().value_or(QJsonObject()));
            return out;
        });
        QCOMPARE(replies.size(), names.size());
        for (const QJsonObject& reply : replies) {
            // A missing reply or an id that is no number gives -1 and fails the range check before
            // names is indexed.
            const int i = reply.value("id").toInt(-1);
            QVERIFY(i >= 0 && i < names.size());
            if (exact.contains(names[i])) {
                // A policy refusal comes as a normal result flagged isError, unlike an unknown
                // method, which is a JSON-RPC error.
                QCOMPARE(reply["result"]["isError"], QJsonValue(true));
                QVERIFY(reply["result"]["content"][0]["text"].toString().endsWith(u" [takeover_off]"_s));
            } else {
                QCOMPARE(reply["error"]["code"].toInt(), -32601);
                // The name must come back exactly as sent, with its newline, NUL or look-alike
                // letters, so no trimming or folding took place on the way.
                QCOMPARE(reply["error"]["message"].toString(), u"MethodNotFound: "_s + names[i]);
            }
        }
        QCOMPARE(m_table->calls, 0);
    }

    void tookControlReachesOnlyAuthenticatedClients()
    {
        const QString path = socketPath();
        // Declared outside the lambdas so that both connections outlive the separate runInThread
        // calls.
        ControlTestClient authed, waiting;
        QVERIFY(runInThread([&] { return authenticate(authed, path) && waiting.connectTo(path); }));
        // A connect can succeed before the server has accepted it, so the count has to be polled.
        // It includes the client that has not sent its hello, which makes sure the broadcast has
        // someone to leave out.
        QTRY_COMPARE(m_server->connectionCount(), 2);
        m_server->broadcastUserTookControl(u"user_pressed_stop"_s);
        // The waiting client says hello only after the broadcast. If the notice had been sent or
        // kept for it, its first frame would not be hello_ok.
        const auto [notice, waitingFirst] = runInThread([&] {
            const auto n = authed.read();
            waiting.send(ControlTestClient::hello(kToken));
            return std::pair{n.value_or(QJsonObject()), waiting.read().value_or(QJsonObject())};
        });
        QCOMPARE(notice, (QJsonObject{{"type", "notify"},
                                      {"event", "user.tookControl"},
                                      {"priority", "high"},
                                      {"reason", "user_pressed_stop"}}));
        QCOMPARE(waitingFirst.value("type").toString(), u"hello_ok"_s);

        // The variant without an argument supplies its own reason. The second client is
        // authenticated by now and must receive it.
        m_server->notifyUserTookControl();
        const auto second = runInThread([&] { return waiting.read().value_or(QJsonObject()); });
        QCOMPARE(second.value("reason").toString(), u"user_pressed_panic_hotkey"_s);
    }

    // An 8 MB reply fills the socket while the client is not reading: what does not fit waits for
    // room, the request queued behind it comes after it, and a notice sent meanwhile lands between
    // frames, never inside one.
    void fullSocketKeepsFramesWholeAndInOrder()
    {
        const QString path = socketPath();
        // The notice goes out while this connection's replies are under way.
        m_table->onCall = [this](const QString& method) {
            if (method == u"apps.list"_s)
                m_server->broadcastUserTookControl(u"user_pressed_stop"_s);
        };
        const auto frames = runInThread([&] {
            ControlTestClient c;
            QList<QJsonObject> got;
            if (!authenticate(c, path))
                return got;
            // Both requests arrive together, so apps.list is already queued when the big reply
            // fills the socket, and its call triggers the notice through the hook above.
            c.sendRaw(Framing::encode(request(u"test.big"_s, 1)) +
                      Framing::encode(request(u"apps.list"_s, 2)));
            // Keeps the client from reading for a while, so that the server meets a full socket.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // An 8 MB reply takes long to encode in a sanitizer build on a loaded machine.
            for (int i = 0; i < 3; ++i)
                if (const auto f = c.read(60000))
                    got.append(*f);
            return got;
        });
        QCOMPARE(frames.size(), 3);
        QList<QJsonObject> responses;
        QStringList reasons;
        // The notice may come before, between or after the responses, so it is sorted out first.
        // Only the order of the responses among themselves is fixed.
        for (const QJsonObject& f : frames) {
            if (f.contains("event"))
                reasons.append(f.value("reason").toString());
            else
                responses.append(f);
        }
        QCOMPARE(reasons, QStringList{u"user_pressed_stop"_s});
        QCOMPARE(responses.size(), 2);
        QCOMPARE(responses[0].value("id").toInt(), 1);
        QCOMPARE(responses[1].value("id").toInt(), 2);
        const QJsonArray content = responses[0].value("result").toObject().value("content").toArray();
        // 8,388,608 characters. A notice written into the middle of the reply would have broken
        // the framing or the JSON before this point.
        QCOMPARE(content.first().toObject().value("text").toString().size(), 8 * 1024 * 1024);
    }

    // The client reads the start of an 8 MB reply and goes away: the rest of the write fails with
    // EPIPE instead of raising SIGPIPE, and the app goes on serving.
    void vanishedClientDoesNotTakeTheAppDown()
    {
        const QString path = socketPath();
        const qsizetype got = runInThread([&] {
            ControlTestClient c;
            authenticate(c, path);
            c.send(request(u"test.big"_s, 1));
            // The reply's start comes once all 8 MB are encoded: long, in a sanitizer build on a
            // loaded machine.
            const qsizetype n = c.readRaw(4096, 60000);
            // Leaves with at most 4096 bytes read, so nearly all of the reply is still
            // undelivered.
            c.disconnect();
            return n;
        });
        QVERIFY(got > 0);
        QCOMPARE(m_table->bigReplies, 1);
        // The server learns of the loss through its own event handling, so the entry disappears
        // some time after the disconnect and not at once.
        QTRY_COMPARE(m_server->connectionCount(), 0);
        const bool served = runInThread([&] {
            ControlTestClient c;
            if (!authenticate(c, path) || !c.send(request(u"apps.list"_s, 2)))
                return false;
            const auto r = c.read();
            return r && r->value("id") == 2;
        });
        QVERIFY(served);
    }

    void otherUserIsCutOffBeforeReading()
    {
        m_server.reset();
        // Reports a uid that differs from the test's own, which stands for a peer run by another
        // user without needing a second account.
        SocketListener::setPeerUidReader([](int) { return std::optional<uid_t>(::geteuid() + 1); });
        startServer();
        const QString path = socketPath();
        // The hello carries the right token, so the refusal can only come from the uid.
        const bool ended = runInThread([&] {
            ControlTestClient c;
            c.connectTo(path);
            c.send(ControlTestClient::hello(kToken));
            return c.readsEndOfStream();
        });
        QVERIFY(ended);

        // An unreadable credential is refused alike.
        m_server.reset();
        SocketListener::setPeerUidReader([](int) { return std::optional<uid_t>(); });
        startServer();
        QVERIFY(runInThread([&] {
            ControlTestClient c;
            c.connectTo(path);
            c.send(ControlTestClient::hello(kToken));
            return c.readsEndOfStream();
        }));
    }

    void modesAndDevInfo()
    {
        QCOMPARE(modeOf(socketPath()), mode_t(0600));
        // modeOf masks the file type off, so the type is read here with an lstat of its own.
        QVERIFY(S_ISSOCK([&] {
            struct stat st
            {
            };
            ::lstat(QFile::encodeName(socketPath()).constData(), &st);
            return st.st_mode;
        }()));
        QCOMPARE(modeOf(QFileInfo(socketPath()).absolutePath()), mode_t(0700));
        const QString devinfo = DataFolder::path() + u"/.devinfo"_s;
        QCOMPARE(modeOf(devinfo), mode_t(0600));
        QFile f(devinfo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Two lines, the socket path and then the token, each ended by a newline. As the file
        // holds the token, its mode 0600 matters as much as that of the socket.
        QCOMPARE(QString::fromUtf8(f.readAll()), socketPath() + u'\n' + kToken + u'\n');
    }

    void existingFolderIsMadeOwnerOnly()
    {
        // Destroying the server leaves the folder in place, so the next start finds it with the
        // looser mode and must tighten it instead of relying on creation to set it.
        m_server.reset();
        ::chmod(QFile::encodeName(QFileInfo(socketPath()).absolutePath()).constData(), 0755);
        startServer();
        QCOMPARE(modeOf(QFileInfo(socketPath()).absolutePath()), mode_t(0700));
    }

    void staleSocketIsReplacedButOtherFilesAreNot()
    {
        m_server.reset();
        // A socket file left by a crashed run: bound, then its descriptor closed.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(socketPath()).constData(), sizeof addr.sun_path);
        // Works only because the reset above removed the server's own socket file. bind creates
        // the file and closing the descriptor does not delete it, which leaves a path that nobody
        // listens on.
        QCOMPARE(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(stale);
        startServer();
        QVERIFY(runInThread([&] {
            ControlTestClient c;
            return authenticate(c, socketPath());
        }));

        // A regular file at the path is somebody's data: left alone, and start fails.
        m_server.reset();
        // The previous server removed its socket when it was destroyed, so the file created next
        // is a regular one and not a rewritten socket.
        QVERIFY(!QFileInfo::exists(socketPath()));
        QFile other(socketPath());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep me");
        other.close();
        m_server = std::make_unique<SocketServer>(m_router.get(), kToken);
        QString error;
        QVERIFY(!m_server->start(&error));
        // The number is the errno value, so on x86 Linux the text is bind(98).
        QCOMPARE(error, u"bind(%1)"_s.arg(EADDRINUSE));
        // Stopping after a failed start must not delete what is at the path, since this server
        // never bound it.
        m_server->stop();
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep me"));
        // The next test's init() uses the same path and could not start with this file there.
        other.remove();
    }

    void pathLengthLimit()
    {
        m_server.reset();
        const QString base = m_dir.path() + u"/p/"_s;
        QDir().mkpath(base);
        // Pads the folder with the letter a to the wanted total. With a 24-character base, 103
        // takes 79 of them. Characters equal bytes as long as the temporary path is plain ASCII.
        const auto pathOf = [&](int bytes) { return base + QString(bytes - base.size(), u'a'); };

        // 103 bytes is the longest path accepted and 104 the shortest one refused, so the two
        // starts pin the limit from both sides.
        qputenv("QX_VUSK_SOCKET", pathOf(103).toUtf8());
        SocketServer fits(m_router.get(), kToken);
        QString error;
        QVERIFY2(fits.start(&error), qPrintable(error));
        fits.stop();

        // Taken after the first server has stopped, so that its descriptors do not blur the
        // comparison. An equal count later shows that the refused start kept none open.
        const int before = openDescriptorCount();
        qputenv("QX_VUSK_SOCKET", pathOf(104).toUtf8());
        SocketServer tooLong(m_router.get(), kToken);
        QVERIFY(!tooLong.start(&error));
        QCOMPARE(error, u"pathTooLong(\""_s + pathOf(104) + u"\")"_s);
        QCOMPARE(openDescriptorCount(), before);
        // A failed start leaves no listener: the notice goes nowhere and stop() is harmless.
        tooLong.broadcastUserTookControl(u"user_signed_out"_s);
        tooLong.stop();
    }

    void stopClosesConnectionsAndRemovesOnlyItsOwnSocket()
    {
        ControlTestClient c;
        QVERIFY(runInThread([&] { return authenticate(c, socketPath()); }));

        // A second server takes the path over; the first keeps its connection.
        SocketServer second(m_router.get(), kToken);
        // Succeeds although the first server is still listening: the socket file is replaced,
        // while connections already made do not depend on the path.
        QVERIFY(second.start());
        QVERIFY(runInThread([&] {
            c.send(request(u"apps.list"_s, 1));
            return c.read().has_value();
        }));

        m_server->stop();
        QVERIFY(runInThread([&] { return c.readsEndOfStream(); }));
        // The first server must tell that the file at its path is no longer the one it created, as
        // going by the name alone would cut off the second server's clients.
        QVERIFY(QFileInfo::exists(socketPath())); // still the second server's
        QVERIFY(QFileInfo::exists(DataFolder::path() + u"/.devinfo"_s));
        QVERIFY(runInThread([&] {
            ControlTestClient d;
            return authenticate(d, socketPath());
        }));
        second.stop();
        QVERIFY(!QFileInfo::exists(socketPath()));
    }

    void clientThatLeavesAtOnceLeavesNoEntry()
    {
        const QString path = socketPath();
        runInThread([&] {
            for (int i = 0; i < 5; ++i) {
                // Destroyed at the end of each round without a hello, so the server has to drop
                // connections that never got past the accept.
                ControlTestClient c;
                c.connectTo(path);
            }
            return 0;
        });
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    void manyClientsAtOnce()
    {
        const QString path = socketPath();
        const int ok = runInThread([&] {
            std::vector<std::unique_ptr<ControlTestClient>> clients;
            for (int i = 0; i < 20; ++i) {
                clients.push_back(std::make_unique<ControlTestClient>());
                // All 20 are connected before the first hello goes out, so the server holds them
                // open at the same time.
                clients.back()->connectTo(path);
            }
            int n = 0;
            for (auto& c : clients) {
                c->send(ControlTestClient::hello(kToken));
                // Adds 1 for each client that gets an answer, and a client left without one lowers
                // the total.
                n += c->read().has_value();
            }
            return n;
        });
        QCOMPARE(ok, 20);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSocketServer)
#include "test_socket_server.moc"
