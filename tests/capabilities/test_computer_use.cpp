/*
 * Drives a ComputerUseAgent through whole "run" calls against a local step server and checks the
 * requests it sends, the actions it carries out and the text it returns. One pass of the loop
 * captures the screen, posts the shot, reads a computer_call or a closing message from the reply
 * and performs the action. Capture, input and retry pauses are replaced by lambdas that record
 * into the fixture's members, so the scripted runs need no real screen and no waiting. A test
 * hands its replies to run(), then compares the server's request list, the recorders and the trace
 * lines in the outcome.
 */
#include "CapabilityOutcome.h"
#include "ComputerUseAgent.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "StepServer.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

// Builds a step reply holding one computer_call. The response id is fixed at "r1", so a test that
// follows the id from one request to the next overwrites it or expects "r1".
QJsonObject callReply(const QJsonObject& action, const QString& callId = QStringLiteral("c1"))
{
    QJsonObject call{{"type", "computer_call"}, {"action", action}};
    // An empty callId leaves the key out altogether instead of sending an empty string, which is
    // the case callWithoutIdRepeatsTheGoal needs.
    if (!callId.isEmpty())
        call.insert("call_id", callId);
    return QJsonObject{{"id", "r1"}, {"output", QJsonArray{call}}};
}

// Builds the reply that ends a run: a message and no computer_call. Each text becomes its own
// output_text part, so {"A", "B"} tests how parts are joined, and an empty list gives a message
// with no parts.
QJsonObject messageReply(const QStringList& texts)
{
    QJsonArray parts;
    for (const QString& t : texts)
        parts.append(QJsonObject{{"type", "output_text"}, {"text", t}});
    return QJsonObject{{"id", "r-end"},
                       {"output", QJsonArray{QJsonObject{{"type", "message"}, {"content", parts}}}}};
}

// One call that reached the perform function, kept with its arguments so that tests can compare
// what would have been done on the screen.
struct Performed
{
    QString action;
    QJsonObject params;
    // True when the agent passed capture metadata along with the action; actions() expects it for
    // pointer actions and not for typing, keys or waits.
    bool withMeta;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so the agent,
// the server and the recorders start fresh for every row. Only m_png and the secret store backend,
// both set in initTestCase(), last for the whole run.
class TestComputerUse : public QObject
{
    Q_OBJECT

    StepServer* m_server = nullptr;
    ComputerUseAgent* m_agent = nullptr;
    // Counts calls of the capture function. The loop captures once per step, so this also tells
    // how many steps were begun.
    int m_captures = 0;
    QList<Performed> m_performed;
    // Retry pauses in milliseconds, in the order asked for. They are recorded and not waited out.
    QList<qint64> m_pauses;
    QByteArray m_png;

    // Runs "operate.run" against the step server with the given replies.
    CapabilityOutcome run(const QJsonObject& params, const QList<StepServer::Reply>& replies)
    {
        // Replaces the script but leaves the server's request list alone, so a test that calls
        // run() twice must clear the list itself before counting again. Tests that give one reply
        // and expect several requests count on the server repeating its last reply.
        m_server->script = replies;
        return outcomeOf(m_agent->handle(QStringLiteral("run"), params));
    }

    // Splits the outcome into lines: index 0 is the heading with the goal, index 1 is "passo 1",
    // index 2 is "passo 2". Callers read them with value(), which gives an empty string past the
    // end, so a short trace fails the comparison instead of asserting inside Qt.
    QStringList traceOf(const CapabilityOutcome& out) { return out.text().split('\n'); }

private Q_SLOTS:
    void initTestCase()
    {
        // The memory backend has to be in place before init() first saves a session, or the tests
        // would write their token to the backend that was set before.
        auto store = std::make_unique<MemorySecretStore>();
        KeychainStore::shared().setBackend(std::move(store));
        // The picture is a real PNG but only 4x4, while the fake capture reports 1280x720. A
        // request showing 1280 and 720 therefore took its size from the Shot and not from the
        // image data.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }

    void init()
    {
        // Every test starts signed in with this token, which requestsCarryTheExchange expects in
        // the Authorization header. Tests of the signed-out state clear it themselves.
        QVERIFY(KeychainStore::shared().saveOAuth("tok-123", "ref", {}));
        m_server = new StepServer;
        // The server must exist first because its address is known only then. Setting the variable
        // here for each row also undoes the overrides made by tokenStaysOffPlainHttp and
        // networkFailureText.
        qputenv("VUSK_API_BASE_URL", m_server->baseUrl().toUtf8());
        // Null screen and input objects are enough because the functions set below stand in for
        // both.
        m_agent = new ComputerUseAgent(nullptr, nullptr);
        m_captures = 0;
        m_performed.clear();
        m_pauses.clear();
        m_agent->setCaptureFunction([this]() -> QCoro::Task<ComputerUseAgent::Shot> {
            ++m_captures;
            ComputerUseAgent::Shot shot;
            shot.base64Png = QString::fromLatin1(m_png.toBase64());
            // Both sizes are 1280x720, so image points and screen points coincide and the expected
            // coordinates in actions_data() need no scaling.
            shot.size = QSize(1280, 720);
            shot.meta.sentSize = QSize(1280, 720);
            co_return shot;
        });
        // Stands where the input synthesis is: records, and refuses points outside the sent image.
        m_agent->setPerformFunction([this](QString action, QJsonObject params,
                                           std::optional<CaptureMetadata> meta) -> QCoro::Task<QJsonObject> {
            // Recorded before the bounds check, so a refused action still appears in m_performed.
            // The row "drag outside the image" relies on this order.
            m_performed.append({action, params, meta.has_value()});
            // An action without one of these keys yields an empty array and is skipped. The edges
            // count as inside: x = 1280 passes, x = 9000 throws.
            for (const char* key : {"coordinate", "start_coordinate"}) {
                const QJsonArray p = params.value(QLatin1String(key)).toArray();
                if (!p.isEmpty() && (p[0].toDouble() < 0 || p[0].toDouble() > 1280 || p[1].toDouble() < 0 ||
                                     p[1].toDouble() > 720))
                    throw CapabilityError::outOfBounds(QStringLiteral("fora da imagem"));
            }
            co_return QJsonObject{{"caption", "ok"}};
        });
        // Returns at once after noting the length, so the retry rows finish without the 800 and
        // 1600 ms delays.
        m_agent->setPauseFunction([this](std::chrono::milliseconds pause) -> QCoro::Task<> {
            m_pauses.append(pause.count());
            co_return;
        });
    }

    void cleanup()
    {
        // The agent goes first, while the server it talks to still exists.
        delete m_agent;
        delete m_server;
        KeychainStore::shared().clearOAuth();
    }

    // The request is refused before any work when the goal is unusable or nobody is signed in.
    void goalAndSignIn_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("expected");
        const QString goalError =
            QString::fromUtf8("[failed] operate.run: 'goal' (o que fazer na tela) é obrigatório.");
        QTest::newRow("no goal") << QJsonObject() << true << goalError;
        QTest::newRow("goal not a string") << QJsonObject{{"goal", 3}} << true << goalError;
        // Both conditions fail here and the goal error is the one expected, which fixes the order:
        // the goal is checked before the session. It also shows that a goal of spaces, tabs and
        // newlines counts as missing.
        QTest::newRow("blank goal, signed out") << QJsonObject{{"goal", " \n\t "}} << false << goalError;
        QTest::newRow("signed out") << QJsonObject{{"goal", "abrir o Finder"}} << false
                                    << QString::fromUtf8("Não autenticado — faça login para operar a tela.");
    }

    void goalAndSignIn()
    {
        QFETCH(QJsonObject, params);
        QFETCH(bool, signedIn);
        QFETCH(QString, expected);
        if (!signedIn)
            KeychainStore::shared().clearOAuth();
        // The scripted reply would end a run successfully, so if a check were dropped the text
        // would differ and the request count would no longer be 0.
        const CapabilityOutcome out = run(params, {StepServer::json(messageReply({"x"}))});
        // Takes the text or the error text, whichever the outcome holds, because the rows test the
        // wording and not the kind of outcome.
        QCOMPARE(out.ok() ? out.text() : out.errorText(), expected);
        // Zero captures matter as much as zero requests: the screen is not even looked at for a
        // refused call.
        QCOMPARE(m_captures, 0);
        QCOMPARE(m_server->requests.size(), 0);
    }

    // Operation names are matched with case, so "Run" is not "run". The answer is an RPC error,
    // unlike the capability error that tokenStaysOffPlainHttp expects.
    void unknownOperation()
    {
        const CapabilityOutcome out = outcomeOf(m_agent->handle(QStringLiteral("Run"), {{"goal", "x"}}));
        QVERIFY(out.rpcError);
        QCOMPARE(out.errorText(), QStringLiteral("-32601 MethodNotFound: operate.Run"));
    }

    // A base address with plain http on a remote host is refused with a capability error that
    // names the reason. Plain http on the loopback address is let through, as networkFailureText
    // shows by getting as far as a refused connection.
    void tokenStaysOffPlainHttp()
    {
        qputenv("VUSK_API_BASE_URL", "http://example.invalid");
        ComputerUseAgent agent(nullptr, nullptr);
        const CapabilityOutcome out = outcomeOf(agent.handle(QStringLiteral("run"), {{"goal", "x"}}));
        QVERIFY(out.capabilityError);
        QVERIFY2(out.errorText().contains(QString::fromUtf8("não é https")), qPrintable(out.errorText()));
    }

    // Follows two steps on the wire: the first request opens the exchange with the goal and a
    // shot, the second answers the model's call with a new shot.
    void requestsCarryTheExchange()
    {
        QJsonObject call = callReply({{"type", "screenshot"}});
        // An id other than the "r1" of callReply() and the "r-end" of messageReply(), so the check
        // on previous_response_id can only pass if it was taken from this reply.
        call["id"] = "resp-1";
        const CapabilityOutcome out =
            run({{"goal", "  abrir o Finder \n"}},
                {StepServer::json(call), StepServer::json(messageReply({"A", "B"}))});
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        // Checked before the list is indexed below; with a single request, requests[1] would be
        // out of range.
        QCOMPARE(m_server->requests.size(), 2);

        const StepServer::Request& first = m_server->requests[0];
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QByteArray("/v1/cua/step"));
        QCOMPARE(first.headers.value("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(first.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body1 = first.json();
        QCOMPARE(body1.value("display_width"), QJsonValue(1280));
        QCOMPARE(body1.value("display_height"), QJsonValue(720));
        // There is no earlier response to refer to in the first step, so the key must be absent
        // and not merely empty.
        QVERIFY(!body1.contains("previous_response_id"));
        const QJsonObject message = body1.value("input").toArray().at(0).toObject();
        QCOMPARE(message.value("role").toString(), QStringLiteral("user"));
        const QJsonArray parts = message.value("content").toArray();
        // The goal went in with spaces and a newline around it, and the prompt is expected to be
        // built from the trimmed text.
        QCOMPARE(parts[0].toObject().value("text").toString(),
                 ComputerUseAgent::goalPrompt("abrir o Finder"));
        QCOMPARE(parts[1].toObject().value("image_url").toString(),
                 "data:image/png;base64," + QString::fromLatin1(m_png.toBase64()));

        const QJsonObject body2 = m_server->requests[1].json();
        QCOMPARE(body2.value("previous_response_id").toString(), QStringLiteral("resp-1"));
        const QJsonObject output = body2.value("input").toArray().at(0).toObject();
        QCOMPARE(output.value("type").toString(), QStringLiteral("computer_call_output"));
        // The call_id ties this output to the call in the first reply; the id of the response
        // travels separately in previous_response_id.
        QCOMPARE(output.value("call_id").toString(), QStringLiteral("c1"));
        // An empty list must still be sent as a list. Runs with pending checks stop before this
        // point, so there is nothing to acknowledge.
        QCOMPARE(output.value("acknowledged_safety_checks"), QJsonValue(QJsonArray()));
        QCOMPARE(output.value("output").toObject().value("type").toString(),
                 QStringLiteral("computer_screenshot"));

        // The closing message counts as a step of its own, and its parts "A" and "B" are joined by
        // a space both in the trace and in the result.
        QCOMPARE(out.text(), QString::fromUtf8("Operei a tela para: abrir o Finder\npasso 1: screenshot\n"
                                               "passo 2: fim — A B\n\nResultado: A B"));
    }

    // Without a call_id there is nothing to attach a computer_call_output to. The next request
    // then carries a user message again, but still continues the same exchange through
    // previous_response_id.
    void callWithoutIdRepeatsTheGoal()
    {
        const CapabilityOutcome out =
            run({{"goal", "g"}}, {StepServer::json(callReply({{"type", "wait"}}, QString())),
                                  StepServer::json(messageReply({}))});
        QVERIFY(out.ok());
        const QJsonObject body2 = m_server->requests[1].json();
        QCOMPARE(body2.value("input").toArray().at(0).toObject().value("role").toString(),
                 QStringLiteral("user"));
        QCOMPARE(body2.value("previous_response_id").toString(), QStringLiteral("r1"));
        // A closing message without text gives "sem mais ações", and the "Resultado" section is
        // left out.
        QCOMPARE(out.text(),
                 QString::fromUtf8("Operei a tela para: g\npasso 1: wait\npasso 2: fim — sem mais ações"));
    }

    // When one reply holds several computer_calls, the last one is carried out and the earlier
    // ones are dropped; other item types in between do not matter.
    void lastComputerCallCounts()
    {
        QJsonObject reply{
            {"id", "r"},
            {"output", QJsonArray{QJsonObject{{"type", "computer_call"},
                                              {"action", QJsonObject{{"type", "type"}, {"text", "a"}}}},
                                  QJsonObject{{"type", "reasoning"}},
                                  QJsonObject{{"type", "computer_call"},
                                              {"action", QJsonObject{{"type", "type"}, {"text", "b"}}}}}}};
        // The limit of one step is needed because the reply would be served again, and each
        // further step would add another entry to m_performed.
        QVERIFY(run({{"goal", "g"}, {"max_steps", 1}}, {StepServer::json(reply)}).ok());
        QCOMPARE(m_performed.size(), 1);
        QCOMPARE(m_performed[0].params.value("text").toString(), QStringLiteral("b"));
    }

    // Whole numbers are clamped to 1..30, so -4 gives 1 and 99 gives 30. A string or a fraction is
    // not converted or rounded but falls back to the default of 14.
    void stepLimits_data()
    {
        QTest::addColumn<QJsonValue>("maxSteps");
        QTest::addColumn<int>("steps");
        QTest::newRow("absent") << QJsonValue() << 14;
        QTest::newRow("0 runs one") << QJsonValue(0) << 1;
        QTest::newRow("negative") << QJsonValue(-4) << 1;
        QTest::newRow("3") << QJsonValue(3) << 3;
        QTest::newRow("99 stops at 30") << QJsonValue(99) << 30;
        QTest::newRow("string counts as absent") << QJsonValue("5") << 14;
        QTest::newRow("fraction counts as absent") << QJsonValue(2.5) << 14;
    }

    void stepLimits()
    {
        QFETCH(QJsonValue, maxSteps);
        QFETCH(int, steps);
        QJsonObject params{{"goal", "g"}};
        if (!maxSteps.isUndefined())
            params.insert("max_steps", maxSteps);
        // The one reply asks for a screenshot again and again and no message ever comes, so the
        // step limit alone ends the run. Reaching it is reported as a normal outcome that names
        // the limit used.
        const CapabilityOutcome out = run(params, {StepServer::json(callReply({{"type", "screenshot"}}))});
        QVERIFY(out.ok());
        QCOMPARE(m_server->requests.size(), steps);
        QCOMPARE(m_captures, steps);
        QVERIFY(out.text().endsWith(QStringLiteral("Resultado: (teto de %1 passos atingido)").arg(steps)));
    }

    // The user took control (a panic) while the loop looks, asks or acts: nothing further is
    // sent or done on the screen, and the agent hears that it was stopped.
    void stopEndsTheRun_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("performed");
        QTest::newRow("while the screen is captured") << "capture" << 0 << 0;
        QTest::newRow("while an action runs") << "perform" << 1 << 1;
    }

    void stopEndsTheRun()
    {
        QFETCH(QString, during);
        QFETCH(int, requests);
        QFETCH(int, performed);
        if (during == QLatin1String("capture")) {
            m_agent->setCaptureFunction([this]() -> QCoro::Task<ComputerUseAgent::Shot> {
                // Stops on the first capture only, because the second run at the end of the test
                // uses the same function and has to get through.
                if (++m_captures == 1)
                    m_agent->stopAll();
                ComputerUseAgent::Shot shot;
                shot.base64Png = QString::fromLatin1(m_png.toBase64());
                shot.size = QSize(1280, 720);
                shot.meta.sentSize = QSize(1280, 720);
                co_return shot;
            });
        } else {
            m_agent->setPerformFunction(
                [this](QString action, QJsonObject params,
                       std::optional<CaptureMetadata> meta) -> QCoro::Task<QJsonObject> {
                    m_performed.append({action, params, meta.has_value()});
                    // Stops from inside the first action, after it has been recorded. The action
                    // counts as performed, but no second capture or request may follow.
                    if (m_performed.size() == 1)
                        m_agent->stopAll();
                    co_return QJsonObject{{"caption", "ok"}};
                });
        }
        // This reply would be served again at each step, so without the stop the run would click
        // its way to the limit of 14.
        const CapabilityOutcome out =
            run({{"goal", "g"}}, {StepServer::json(callReply({{"type", "click"}, {"x", 5}, {"y", 5}}))});
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        QCOMPARE(m_server->requests.size(), requests);
        QCOMPARE(m_performed.size(), performed);
        // One capture in both rows: a stop during the capture keeps that shot from being sent, and
        // a stop during the action keeps the next shot from being taken.
        QCOMPARE(m_captures, 1);
        QVERIFY2(out.text().endsWith(QString::fromUtf8("Resultado: parado — o usuário assumiu o controle.")),
                 qPrintable(out.text()));

        // The next run, asked after the stop, runs.
        m_server->requests.clear();
        QVERIFY(run({{"goal", "g"}}, {StepServer::json(messageReply({"ok"}))}).ok());
        QCOMPARE(m_server->requests.size(), 1);
    }

    // Server errors (500, 503), a dropped connection and a body that is not a JSON object are
    // tried up to three times, with pauses of 800 and then 1600 ms. The 401 and 404 rows expect a
    // single request and no pause.
    void retries_data()
    {
        QTest::addColumn<QList<StepServer::Reply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<qint64>>("pauses");
        QTest::addColumn<QString>("failure"); // empty: the step succeeded
        const StepServer::Reply done = StepServer::json(messageReply({"ok"}));
        QTest::newRow("401 once, no pause")
            << QList<StepServer::Reply>{{401, "{\"error\":\"token expired\"}"}} << 1 << QList<qint64>{}
            << QStringLiteral("HTTP 401: {\"error\":\"token expired\"}");
        QTest::newRow("503 three times") << QList<StepServer::Reply>{{503, "busy"}} << 3
                                         << QList<qint64>{800, 1600} << QStringLiteral("HTTP 503: busy");
        QTest::newRow("500 then success")
            << QList<StepServer::Reply>{{500, "x"}, done} << 2 << QList<qint64>{800} << QString();
        // Status 0 makes the step server drop the connection instead of answering.
        QTest::newRow("dropped connection then success")
            << QList<StepServer::Reply>{{0, {}}, done} << 2 << QList<qint64>{800} << QString();
        QTest::newRow("JSON array three times")
            << QList<StepServer::Reply>{{200, "[1,2]"}} << 3 << QList<qint64>{800, 1600}
            << QString::fromUtf8("resposta inválida");
        // The body has 300 characters and 160 of them reach the message, which keeps a long error
        // page out of the trace.
        QTest::newRow("long body cut at 160")
            << QList<StepServer::Reply>{{404, QByteArray(300, 'z')}} << 1 << QList<qint64>{}
            << QStringLiteral("HTTP 404: ") + QString(160, 'z');
    }

    void retries()
    {
        QFETCH(QList<StepServer::Reply>, replies);
        QFETCH(int, requests);
        QFETCH(QList<qint64>, pauses);
        QFETCH(QString, failure);
        const CapabilityOutcome out = run({{"goal", "g"}}, replies);
        // A failed step does not fail the call: the outcome is ok and the failure is told in its
        // text, together with the progress so far.
        QVERIFY(out.ok());
        QCOMPARE(m_server->requests.size(), requests);
        QCOMPARE(m_pauses, pauses);
        if (failure.isEmpty()) {
            QVERIFY2(out.text().endsWith("Resultado: ok"), qPrintable(out.text()));
        } else {
            // The error sits inside a quoted string in the trace, so quotes in the body are
            // escaped: {"error":"token expired"} appears with a backslash before each quote.
            QCOMPARE(traceOf(out).value(1),
                     QStringLiteral("passo 1: failed(\"operate: computer-use falhou (") +
                         QString(failure).replace('"', "\\\"") + ")\")");
            QVERIFY(out.text().endsWith(
                QString::fromUtf8("Resultado: Parei por um erro transiente do computer-use (tentei de novo e "
                                  "persistiu). O progresso "
                                  "está acima — peça para eu continuar de onde parei.")));
        }
    }

    // Covers a failure with no HTTP status at all. The message must name the host and port in the
    // user's language and leave out the library's English wording.
    void networkFailureText()
    {
        // The test counts on nothing listening on port 1 of the loopback address, so that the
        // connection is refused at once.
        qputenv("VUSK_API_BASE_URL", "http://127.0.0.1:1");
        ComputerUseAgent agent(nullptr, nullptr);
        // No perform function is set on this local agent, since no reply arrives that could ask
        // for an action.
        agent.setCaptureFunction([]() -> QCoro::Task<ComputerUseAgent::Shot> {
            ComputerUseAgent::Shot shot;
            shot.base64Png = "AA==";
            shot.size = QSize(10, 10);
            co_return shot;
        });
        QList<qint64> pauses;
        agent.setPauseFunction([&](std::chrono::milliseconds p) -> QCoro::Task<> {
            pauses << p.count();
            co_return;
        });
        const CapabilityOutcome out = outcomeOf(agent.handle("run", {{"goal", "g"}}));
        QVERIFY2(traceOf(out).value(1).startsWith("passo 1: failed(\"operate: computer-use falhou (rede: o "
                                                  "servidor 127.0.0.1:1 recusou a conexão"),
                 qPrintable(out.text()));
        QVERIFY(!out.text().contains("Connection refused"));
        // A refused connection is retried on the same schedule as a server error: three attempts,
        // so two pauses.
        QCOMPARE(pauses, (QList<qint64>{800, 1600}));
    }

    // A call with pending safety checks is not carried out. The run ends after that one request
    // and lists the checks for the user to read.
    void pendingSafetyChecksStopTheRun()
    {
        QJsonObject reply = callReply({{"type", "click"}, {"x", 10}, {"y", 10}});
        // Qt's JSON accessors return copies, so changing call leaves reply as it was until the
        // output array is written back.
        QJsonObject call = reply["output"].toArray()[0].toObject();
        call["pending_safety_checks"] =
            QJsonArray{QJsonObject{{"id", "sc1"},
                                   {"code", "malicious_instructions"},
                                   {"message", "A página pede para ignorar as instruções."}},
                       QJsonObject{{"id", "sc2"}, {"code", "sensitive_domain"}}};
        reply["output"] = QJsonArray{call};
        const CapabilityOutcome out = run({{"goal", "g"}}, {StepServer::json(reply)});
        QVERIFY(out.ok());
        QCOMPARE(m_server->requests.size(), 1);
        QVERIFY(m_performed.isEmpty());
        // The first check is shown by its message; the second has none and is shown by its code.
        QVERIFY2(out.text().contains(QString::fromUtf8("- A página pede para ignorar as instruções.\n"
                                                       "- sensitive_domain")),
                 qPrintable(out.text()));
        QVERIFY(out.text().contains(QString::fromUtf8("passo 1: verificação de segurança pendente")));

        // Checks that are not objects are still checks nobody has seen.
        call["pending_safety_checks"] = QJsonArray{"confirme o pagamento"};
        reply["output"] = QJsonArray{call};
        const CapabilityOutcome bare = run({{"goal", "g"}}, {StepServer::json(reply)});
        QVERIFY(bare.ok());
        QVERIFY(m_performed.isEmpty());
        QVERIFY2(bare.text().endsWith("\n- confirme o pagamento"), qPrintable(bare.text()));
    }

    // Each row gives the model's action, the trace line expected for it and the call expected at
    // the perform function. An empty third column means the action must not get that far.
    void actions_data()
    {
        QTest::addColumn<QJsonObject>("action");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("performed"); // action name and parameters as compact JSON, or empty

        // Clicks are pulled inside the 1280x720 image, whose last row is 719: x = -10 becomes 0
        // and y = 5000 becomes 719.
        QTest::newRow("click clamped")
            << QJsonObject{{"type", "click"}, {"x", -10}, {"y", 5000}} << "left_click (0,719)"
            << "left_click {\"coordinate\":[0,719]}";
        // The fractions go through to the action, while the trace drops them: 10.7 is shown as 10
        // and 20.2 as 20.
        QTest::newRow("right click keeps fractions")
            << QJsonObject{{"type", "click"}, {"x", 10.7}, {"y", 20.2}, {"button", "right"}}
            << "right_click (10,20)"
            << "right_click {\"coordinate\":[10.7,20.2]}";
        QTest::newRow("wheel click")
            << QJsonObject{{"type", "click"}, {"x", 1}, {"y", 2}, {"button", "wheel"}} << "middle_click (1,2)"
            << "middle_click {\"coordinate\":[1,2]}";
        // The button is ignored for a double click; "right" changes nothing here.
        QTest::newRow("double click")
            << QJsonObject{{"type", "double_click"}, {"x", 5}, {"y", 6}, {"button", "right"}}
            << "double_click (5,6)"
            << "double_click {\"coordinate\":[5,6]}";
        QTest::newRow("click without y")
            << QJsonObject{{"type", "click"}, {"x", 5}} << "click sem coordenada" << QString();
        // A number inside a string is not converted, so the point counts as missing.
        QTest::newRow("x as string") << QJsonObject{{"type", "move"}, {"x", "5"}, {"y", 1}}
                                     << "move sem coordenada" << QString();
        QTest::newRow("move") << QJsonObject{{"type", "move"}, {"x", 100}, {"y", 200}} << "move (100,200)"
                              << "mouse_move {\"coordinate\":[100,200]}";
        // The sign of scroll_y gives the direction and its size the amount: -250 is two units up.
        // Small values still scroll by 1, as 30 does in the next row, and large ones stop at 10.
        QTest::newRow("scroll up")
            << QJsonObject{{"type", "scroll"}, {"x", 3}, {"y", 4}, {"scroll_y", -250}} << "scroll up x2"
            << "scroll {\"coordinate\":[3,4],\"scroll_amount\":2,\"scroll_direction\":\"up\"}";
        // Without x and y the scroll happens at the middle of the image, 1280 / 2 = 640 and 720 /
        // 2 = 360. With scroll_y at 0 the horizontal value decides.
        QTest::newRow("scroll right, at the centre")
            << QJsonObject{{"type", "scroll"}, {"scroll_x", 30}, {"scroll_y", 0}} << "scroll right x1"
            << "scroll {\"coordinate\":[640,360],\"scroll_amount\":1,\"scroll_direction\":\"right\"}";
        QTest::newRow("scroll capped")
            << QJsonObject{{"type", "scroll"}, {"x", 0}, {"y", 0}, {"scroll_y", 5000}} << "scroll down x10"
            << "scroll {\"coordinate\":[0,0],\"scroll_amount\":10,\"scroll_direction\":"
               "\"down\"}";
        QTest::newRow("chord") << QJsonObject{{"type", "keypress"},
                                              {"keys", QJsonArray{"ctrl", "Shift", "T"}}}
                               << "key ctrl+shift+t"
                               << "key {\"text\":\"ctrl+shift+t\"}";
        QTest::newRow("enter") << QJsonObject{{"type", "keypress"}, {"keys", QJsonArray{"Enter"}}}
                               << "key return"
                               << "key {\"text\":\"return\"}";
        QTest::newRow("no keys") << QJsonObject{{"type", "keypress"}, {"keys", QJsonArray{}}} << "key "
                                 << QString();
        // One bad entry rejects the whole list; pressing just the "a" would be a different
        // shortcut from the one asked for.
        QTest::newRow("a key that is no string")
            << QJsonObject{{"type", "keypress"}, {"keys", QJsonArray{"a", 1}}} << "key " << QString();
        const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
        // The full 40 characters are typed, but the trace shows the first 30, with no mark for the
        // cut.
        QTest::newRow("type 40 characters")
            << QJsonObject{{"type", "type"}, {"text", forty}} << "type \"" + forty.left(30) + "\""
            << "type {\"text\":\"" + forty + "\"}";
        // A path of one point is both start and end.
        QTest::newRow("drag of one point")
            << QJsonObject{{"type", "drag"}, {"path", QJsonArray{QJsonObject{{"x", 7}, {"y", 8}}}}} << "drag"
            << "left_click_drag {\"coordinate\":[7,8],\"start_coordinate\":[7,8]}";
        // Drag points are not clamped the way click points are: 9000 arrives unchanged, the
        // perform function throws, and the error becomes the trace line. The run still goes on to
        // step 2.
        QTest::newRow("drag outside the image")
            << QJsonObject{{"type", "drag"},
                           {"path",
                            QJsonArray{QJsonObject{{"x", 7}, {"y", 8}}, QJsonObject{{"x", 9000}, {"y", 8}}}}}
            << "falha ao executar (drag): outOfBounds(\"fora da imagem\")"
            << "left_click_drag {\"coordinate\":[9000,8],\"start_coordinate\":[7,8]}";
        // The second entry is no point, so the whole path is refused and not shortened to the
        // points that can be read.
        QTest::newRow("drag with a bad point")
            << QJsonObject{{"type", "drag"}, {"path", QJsonArray{QJsonObject{{"x", 7}, {"y", 8}}, 3}}}
            << "drag sem path" << QString();
        // The requested 9000 ms is not used; the wait is passed on with a duration of 1.
        QTest::newRow("wait") << QJsonObject{{"type", "wait"}, {"ms", 9000}} << "wait"
                              << "wait {\"duration\":1}";
        // Nothing needs performing, because the next step captures the screen anyway.
        QTest::newRow("screenshot") << QJsonObject{{"type", "screenshot"}} << "screenshot" << QString();
        QTest::newRow("unknown") << QJsonObject{{"type", "triple_click"}}
                                 << QString::fromUtf8("ação não suportada: triple_click") << QString();
        QTest::newRow("no type") << QJsonObject{{"x", 1}} << QString::fromUtf8("ação não suportada: ")
                                 << QString();
    }

    void actions()
    {
        QFETCH(QJsonObject, action);
        QFETCH(QString, line);
        QFETCH(QString, performed);
        const CapabilityOutcome out = run({{"goal", "g"}}, {StepServer::json(callReply(action)),
                                                            StepServer::json(messageReply({"feito"}))});
        QVERIFY(out.ok());
        QCOMPARE(traceOf(out).value(1), "passo 1: " + line);
        // Reaching step 2 shows that a refused, unknown or failing action is noted in the trace
        // and does not end the run.
        QCOMPARE(traceOf(out).value(2), QString::fromUtf8("passo 2: fim — feito"));
        if (performed.isEmpty()) {
            QVERIFY(m_performed.isEmpty());
        } else {
            QCOMPARE(m_performed.size(), 1);
            // QJsonObject keeps its keys sorted, so the compact text is stable and the rows list
            // the parameters in alphabetical order.
            QCOMPARE(m_performed[0].action + ' ' +
                         QJsonDocument(m_performed[0].params).toJson(QJsonDocument::Compact),
                     performed);
            // Clicks, moves, scrolls and drags carry image coordinates and need the metadata of
            // the shot they refer to; typing, keys and waits do not.
            const bool pointer = m_performed[0].action != "type" && m_performed[0].action != "key" &&
                                 m_performed[0].action != "wait";
            QCOMPARE(m_performed[0].withMeta, pointer);
        }
    }

    // A computer_call without an action object does not count as a call, so the message beside it
    // ends the run at step 1. Its text is trimmed, and the part is accepted without a "type".
    void actionWithoutActionObjectEndsTheRun()
    {
        QJsonObject reply{
            {"id", "r"},
            {"output", QJsonArray{QJsonObject{{"type", "computer_call"}, {"call_id", "c"}},
                                  QJsonObject{{"type", "message"},
                                              {"content", QJsonArray{QJsonObject{{"text", " pronto "}}}}}}}};
        const CapabilityOutcome out = run({{"goal", "g"}}, {StepServer::json(reply)});
        QCOMPARE(out.text(),
                 QString::fromUtf8("Operei a tela para: g\npasso 1: fim — pronto\n\nResultado: pronto"));
    }
};

// No GUI application is created; QImage can paint and save without one.
QTEST_GUILESS_MAIN(TestComputerUse)
#include "test_computer_use.moc"
