/*
 * Runs the same agent loop with the real ScreenCapture and InputSynth objects on an X display,
 * with the model's side played by a local step server. The scripted replies move the pointer, and
 * a hook on the server reads the pointer position over a separate xcb connection as each request
 * arrives. Comparing those positions with the script shows that an action has taken effect before
 * the next request goes out. The display must be 1280x800.
 */
#include "CapabilityOutcome.h"
#include "ComputerUseAgent.h"
#include "InputSynth.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ScreenCapture.h"
#include "StepServer.h"

#include <QImage>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

// One connection for the whole test: it also keeps the X server from resetting, which it does
// whenever its last client leaves, and which would refuse the capture's connection meanwhile.
xcb_connection_t* display()
{
    // xcb_connect() returns an object even when it fails, so callers test it with
    // xcb_connection_has_error() and not against null.
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    return connection;
}

// Asks the X server for the pointer position in root window coordinates of the first screen. A
// broken connection or a missing reply gives (-1, -1), which matches no expected point.
QPoint pointer()
{
    xcb_connection_t* c = display();
    QPoint at(-1, -1);
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_pointer_reply_t* r =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (r)
            at = QPoint(r->root_x, r->root_y);
        // xcb hands replies over as malloc'ed memory that the caller frees; a null reply is fine
        // here.
        free(r);
    }
    return at;
}

// Uses one id both for the response and for the call inside it.
QJsonObject call(const QJsonObject& action, const QString& id)
{
    return QJsonObject{
        {"id", id},
        {"output", QJsonArray{QJsonObject{{"type", "computer_call"}, {"call_id", id}, {"action", action}}}}};
}

} // namespace

// The loop over the real screen and input objects on a real (virtual) X display.
class TestComputerUseX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Opens the shared connection before anything else, so a missing display fails here and
        // not in the middle of a run.
        QVERIFY(!xcb_connection_has_error(display()));
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth("tok", "ref", {}));
    }

    // The static in display() keeps the old pointer after this, so nothing may call display() or
    // pointer() later.
    void cleanupTestCase() { xcb_disconnect(display()); }

    void actionsMoveThePointer()
    {
        // Declared before the agent, which is handed their addresses, so that they are destroyed
        // after it.
        ScreenCapture screen;
        InputSynth input;

        StepServer server;
        qputenv("VUSK_API_BASE_URL", server.baseUrl().toUtf8());
        ComputerUseAgent agent(&screen, &input);
        QList<qint64> pauses;
        agent.setPauseFunction([&](std::chrono::milliseconds p) -> QCoro::Task<> {
            pauses << p.count();
            co_return;
        });
        // The 503 between the two moves puts a retry in the middle of the run: four requests, but
        // three steps in the trace.
        server.script = {StepServer::json(call({{"type", "move"}, {"x", 100}, {"y", 200}}, "a")),
                         {503, "busy"},
                         StepServer::json(call({{"type", "move"}, {"x", 640}, {"y", 400}}, "b")),
                         StepServer::json(QJsonObject{{"id", "end"}, {"output", QJsonArray()}})};
        // Where the pointer is as each request arrives tells that each action really ran.
        QList<QPoint> seen;
        server.onRequest = [&] { seen << pointer(); };
        // The starting position depends on the display, so it is read and not assumed.
        const QPoint start = pointer();
        const CapabilityOutcome out = outcomeOf(agent.handle("run", {{"goal", "mover o ponteiro"}}));
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        QCOMPARE(out.text(),
                 QString::fromUtf8("Operei a tela para: mover o ponteiro\npasso 1: move (100,200)\n"
                                   "passo 2: move (640,400)\npasso 3: fim — sem mais ações"));
        // (100,200) appears twice because the second and third requests are the same step, first
        // answered with 503 and then repeated; the move is not done again in between.
        QCOMPARE(seen, (QList<QPoint>{start, QPoint(100, 200), QPoint(100, 200), QPoint(640, 400)}));
        QCOMPARE(pauses, QList<qint64>{800});
        QCOMPARE(server.requests.size(), 4);

        // Each request carries a real screenshot of the 1280x800 display.
        const QJsonObject body = server.requests[0].json();
        QCOMPARE(body.value("display_width"), QJsonValue(1280));
        QCOMPARE(body.value("display_height"), QJsonValue(800));
        const QString url = body.value("input")
                                .toArray()[0]
                                .toObject()
                                .value("content")
                                .toArray()[1]
                                .toObject()
                                .value("image_url")
                                .toString();
        QVERIFY(url.startsWith("data:image/png;base64,"));
        // 22 is the length of the "data:image/png;base64," prefix checked above. Decoding the rest
        // shows that the size sent matches the picture itself.
        const QImage image = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
        QCOMPARE(image.size(), QSize(1280, 800));
    }
};

QTEST_GUILESS_MAIN(TestComputerUseX11)
#include "test_computer_use_x11.moc"
