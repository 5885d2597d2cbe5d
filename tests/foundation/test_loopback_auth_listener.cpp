/*
 * Plays the browser's side of a login redirect over raw TCP and checks which request ends the
 * wait, which page is sent back and when the port stops taking connections. In most cases start()
 * gives a port, awaitCode() gives the pending wait, send() makes one connection, and redirectOf()
 * or waitForOutcome() reads how the wait ended. Listener and client run in one thread, so the
 * client must keep an event loop turning or the listener could not answer it. Time limits are
 * played by hand through ManualTimeLimit, apart from one case that uses the real timer.
 */
#include "LoopbackAuthListener.h"
#include "OAuthOutcome.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace {

// Built as text and turned into UTF-8 because bodyOf() compares bytes: the check mark and the
// accented letters take several bytes each, and the Content-Length counts those bytes, not
// characters.
const QByteArray kSuccessPage =
    QStringLiteral("<html><body style='font-family:-apple-system;text-align:center;padding-top:80px'>"
                   "<h2>✅ Login concluído</h2><p>Pode fechar esta aba e voltar para a Vandrelis.</p>"
                   "</body></html>")
        .toUtf8();
const QByteArray kFailurePage = "<html><body><h2>Falha no login</h2></body></html>";

// A time limit the test ends by hand.
class ManualTimeLimit : public AuthTimeLimit
{
public:
    // Stays at -1 until start() is called, so a limit that was never started cannot pass for a
    // real one.
    std::chrono::milliseconds limit{-1};
    // Calling it plays the moment the time runs out. It is empty before start() and after stop(),
    // so test it before the call.
    std::function<void()> expiry;
    void start(std::chrono::milliseconds l, std::function<void()> onExpiry) override
    {
        limit = l;
        expiry = std::move(onExpiry);
    }
    // Dropping the callback is what makes a stopped limit visible to the test: expiry is then
    // empty.
    void stop() override { expiry = nullptr; }
};

// One raw connection to the listener: what it answered before closing, and whether it connected at all.
struct Answer
{
    // Set only by the connected signal, so it stays false when the port refuses. The tests read
    // that as a listener that has closed.
    bool connected = false;
    QByteArray bytes;
};

// Connects, sends the request and collects bytes until the peer closes, an error comes or five
// seconds pass. The local event loop also serves the listener in the same thread; a blocking wait
// here would starve it. An empty request means connecting and leaving again without sending a
// byte.
Answer send(quint16 port, const QByteArray& request,
            const QHostAddress& to = QHostAddress(QHostAddress::LocalHost))
{
    Answer answer;
    QTcpSocket socket;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        answer.connected = true;
        if (request.isEmpty())
            socket.disconnectFromHost();
        else
            socket.write(request);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer.bytes += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // A refused connection never emits disconnected, so without this line such a call would last
    // the whole five seconds.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when send() returns goes
    // away with the loop.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket.connectToHost(to, port);
    loop.exec();
    // Picks up bytes still buffered when an error or the close ended the loop before readyRead
    // could deliver them.
    answer.bytes += socket.readAll();
    return answer;
}

// Splits an answer into head and body and checks the head's fixed form and the body's length.
QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype split = answer.indexOf("\r\n\r\n");
    // The markers returned here and below match neither page, so a malformed answer fails the
    // caller's comparison and shows up in its message.
    if (split < 0)
        return "<no head>";
    const QByteArray head = answer.left(split);
    const QByteArray body = answer.mid(split + 4);
    // The length is taken from the body that really arrived, and the whole head is compared as one
    // string. A wrong Content-Length, an extra header or another order therefore fails.
    const QByteArray expected =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(body.size());
    return head == expected ? body : "<bad head: " + head + ">";
}

// The redirect a wait delivered; empty when it failed.
LoopbackAuthListener::Redirect redirectOf(QCoro::Task<LoopbackAuthListener::Redirect>&& wait)
{
    // A failed wait becomes a Redirect with an empty code, so the caller's comparison fails
    // instead of reading a missing value.
    return waitForOutcome(std::move(wait)).value.value_or(LoopbackAuthListener::Redirect{});
}

} // namespace

class TestLoopbackAuthListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRequestDecides_data()
    {
        // The last two columns matter only in rows that succeed; a failing row has no redirect to
        // compare.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");

        QTest::newRow("callback") << QByteArray(
                                         "GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << true << "abc"
                                  << "xyz";
        QTest::newRow("any path") << QByteArray("GET /elsewhere?code=abc&state=xyz HTTP/1.1\r\n\r\n") << true
                                  << "abc"
                                  << "xyz";
        QTest::newRow("first of two codes")
            << QByteArray("GET /callback?code=one&code=two&state=s HTTP/1.1\r\n\r\n") << true << "one"
            << "s";
        // Percent escapes are decoded but a literal plus is not turned into a blank, as form
        // decoding would do: a%2Bb+c gives a+b+c, while %20 in the state gives a blank.
        QTest::newRow("plus kept, %2B decoded")
            << QByteArray("GET /callback?code=a%2Bb+c&state=s%20t HTTP/1.1\r\n\r\n") << true << "a+b+c"
            << "s t";
        QTest::newRow("code without state")
            << QByteArray("GET /callback?code=abc HTTP/1.1\r\n\r\n") << true << "abc"
            << "";
        QTest::newRow("blank lines and runs of blanks")
            << QByteArray("\r\n\r\nGET    /callback?state=x&code=abc    HTTP/1.1\r\n\r\n") << true << "abc"
            << "x";
        // No line end ever comes, and the value is taken as far as it got.
        QTest::newRow("chunk ends inside the request line")
            << QByteArray("GET /callback?code=ab") << true << "ab"
            << "";
        QTest::newRow("error redirect")
            << QByteArray("GET /callback?error=access_denied&state=xyz HTTP/1.1\r\n\r\n") << false << ""
            << "";
        QTest::newRow("icon request") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << false << ""
                                      << "";
        QTest::newRow("code without value")
            << QByteArray("GET /callback?code&state=x HTTP/1.1\r\n\r\n") << false << ""
            << "";
        // The bytes are plain ASCII, so the request is readable and decides the wait as a failure.
        // Bytes that are not UTF-8 decide nothing, see
        // undecodableOrEmptyConnectionsDecideNothing().
        QTest::newRow("bad percent escape")
            << QByteArray("GET /callback?code=%zz&state=x HTTP/1.1\r\n\r\n") << false << ""
            << "";
        QTest::newRow("one word") << QByteArray("GET\r\n\r\n") << false << ""
                                  << "";
        QTest::newRow("text garbage") << QByteArray("\x01\x02 \x7f{}<> \t\r\n\r\n\r\n") << false << ""
                                      << "";
    }

    void firstRequestDecides()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, success);
        QFETCH(QString, code);
        QFETCH(QString, state);

        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        QVERIFY(port != 0);
        // The wait begins before the request here; requestBeforeAwaitIsKept() covers the other
        // order.
        auto wait = listener.awaitCode();

        const Answer answer = send(port, request);
        QVERIFY(answer.connected);
        // A page goes back in both outcomes, so even a stray request such as the icon's gets the
        // failure page and ends the wait.
        QCOMPARE(bodyOf(answer.bytes), success ? kSuccessPage : kFailurePage);

        if (success) {
            const auto outcome = waitForOutcome(std::move(wait));
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->code, code);
            QCOMPARE(outcome.value->state, state);
        } else {
            QVERIFY(waitForOutcome(std::move(wait)).failedWith(OAuthError::Kind::Listener));
        }
        // Decided: the listener takes no further connection.
        QVERIFY(!send(port, "GET /callback?code=late HTTP/1.1\r\n\r\n").connected);
    }

    void requestBeforeAwaitIsKept()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        // Nobody is waiting yet, so the listener has to hold the decided redirect until
        // awaitCode() asks for it.
        QCOMPARE(bodyOf(send(port, "GET /callback?code=early&state=s HTTP/1.1\r\n\r\n").bytes), kSuccessPage);
        const auto redirect = redirectOf(listener.awaitCode());
        QCOMPARE(redirect.code, QStringLiteral("early"));
    }

    void undecodableOrEmptyConnectionsDecideNothing()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        auto wait = listener.awaitCode();

        // The bytes 0xff and 0xfe never occur in UTF-8. The connection is accepted and closed
        // without an answer, and the wait goes on.
        const Answer bad = send(port, "GET /callback?code=\xff\xfe HTTP/1.1\r\n\r\n");
        QVERIFY(bad.connected);
        QVERIFY(bad.bytes.isEmpty());
        const Answer empty = send(port, QByteArray());
        QVERIFY(empty.connected);
        QVERIFY(empty.bytes.isEmpty());

        // The same wait is still open after both connections, and the third one decides it.
        QCOMPARE(bodyOf(send(port, "GET /callback?code=good&state=s HTTP/1.1\r\n\r\n").bytes), kSuccessPage);
        QCOMPARE(redirectOf(std::move(wait)).code, QStringLiteral("good"));
    }

    void oversizeRequestJudgedByItsFirstBytes()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        auto wait = listener.awaitCode();
        const QByteArray prefix = "GET /callback?code=";
        // One megabyte of code pushes the state far beyond the bound. The answer is not checked,
        // since closing a socket with unread input can reset the connection and lose the page.
        send(port, prefix + QByteArray(1 << 20, 'a') + "&state=s HTTP/1.1\r\n\r\n");
        const auto redirect = redirectOf(std::move(wait));
        QVERIFY(!redirect.code.isEmpty());
        // The 19 bytes of the prefix use up part of the bound. Only an upper limit is checked,
        // because one read may bring fewer bytes than the bound allows.
        QVERIFY(redirect.code.size() <= LoopbackAuthListener::kMaxRequestBytes - prefix.size());
        QCOMPARE(redirect.code, QString(redirect.code.size(), QLatin1Char('a')));
        QCOMPARE(redirect.state, QString());
    }

    void splitRequestJudgedByTheFirstChunk()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        auto wait = listener.awaitCode();

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /callback?code=par");
        // Waits until the listener has reacted to the first piece. Otherwise both writes could
        // arrive as one chunk and the code would be the whole word.
        QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.bytesAvailable() > 0);
        socket.write("tial&state=s HTTP/1.1\r\n\r\n");
        const auto redirect = redirectOf(std::move(wait));
        QCOMPARE(redirect.code, QStringLiteral("par"));
    }

    void laterRequestOnAnOpenConnectionChangesNothing()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        auto wait = listener.awaitCode();

        // Both connected (and accepted) before the first request decides.
        QTcpSocket first, second;
        first.connectToHost(QHostAddress::LocalHost, port);
        second.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(first.waitForConnected(5000));
        QVERIFY(second.waitForConnected(5000));
        // waitForConnected() proves only that the system completed the connection. The listener
        // accepts in the event loop, so it needs this turn to take both sockets before the first
        // request closes the port.
        QTest::qWait(50);

        first.write("GET /callback?code=first&state=s HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(bodyOf(first.readAll()), kSuccessPage);

        second.write("GET /callback?code=second&state=s HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
        // The late request still gets the page for its own code, although the wait keeps the first
        // one.
        QCOMPARE(bodyOf(second.readAll()), kSuccessPage);

        QCOMPARE(redirectOf(std::move(wait)).code, QStringLiteral("first"));
        QVERIFY(!send(port, "GET /callback?code=third HTTP/1.1\r\n\r\n").connected);
    }

    void timeLimitEndsTheWait()
    {
        auto timeLimit = std::make_unique<ManualTimeLimit>();
        // The raw pointer is taken before ownership moves to the listener and may be used only
        // while the listener lives.
        ManualTimeLimit* limit = timeLimit.get();
        LoopbackAuthListener listener(std::move(timeLimit));
        const quint16 port = listener.start();
        auto wait = listener.awaitCode();

        // 300000 ms is five minutes.
        QCOMPARE(limit->limit, std::chrono::milliseconds(300000));
        QVERIFY(limit->expiry);
        limit->expiry();

        QVERIFY(waitForOutcome(std::move(wait)).failedWith(OAuthError::Kind::Listener));
        QVERIFY(!send(port, "GET /callback?code=late&state=s HTTP/1.1\r\n\r\n").connected);
    }

    void realTimeLimitFiresUnlessStopped()
    {
        int fired = 0;
        AuthTimeLimit limit;
        limit.start(std::chrono::milliseconds(10), [&] { ++fired; });
        QTRY_COMPARE(fired, 1);

        AuthTimeLimit stopped;
        stopped.start(std::chrono::milliseconds(10), [&] { ++fired; });
        stopped.stop();
        // Five times the limit of 10 ms: a timer that survived stop() would have raised the count
        // to 2 by now.
        QTest::qWait(50);
        QCOMPARE(fired, 1);
    }

    void listensOnlyOn127001()
    {
        LoopbackAuthListener listener;
        const quint16 port = listener.start();
        // On Linux the whole 127 block is local, so a listener bound to every interface would
        // accept this connection.
        QVERIFY(
            !send(port, "GET /callback?code=x HTTP/1.1\r\n\r\n", QHostAddress(QStringLiteral("127.0.0.2")))
                 .connected);
        QVERIFY(
            !send(port, "GET /callback?code=x HTTP/1.1\r\n\r\n", QHostAddress(QHostAddress::LocalHostIPv6))
                 .connected);
        // This comes last on purpose. It shows that the port was open while the other two were
        // refused, and its request decides the wait and closes the port.
        QVERIFY(send(port, "GET /callback?code=x HTTP/1.1\r\n\r\n").connected);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackAuthListener)
#include "test_loopback_auth_listener.moc"
