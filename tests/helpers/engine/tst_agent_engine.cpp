// The real engine executable against a scripted model server on 127.0.0.1.
#include "EngineProcess.h"
#include "ScriptedModelServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QJsonObject todos()
{
    return {
        {"todos",
         QJsonArray{QJsonObject{{"content", "Abrir a planilha"},
                                {"activeForm", "Abrindo a planilha"},
                                {"status", "in_progress"}},
                    QJsonObject{{"content", "Salvar"}, {"activeForm", "Salvando"}, {"status", "pending"}}}}};
}

QStringList toolNames(const QJsonObject& requestBody)
{
    QStringList names;
    for (const QJsonValue& tool : requestBody["tools"].toArray())
        names << tool["function"]["name"].toString();
    return names;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// A configuration that starts mcp_test_server as "test".
QString writeTestMcpConfig(const QString& dir)
{
    const QString path = dir + "/mcp.json";
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
        return QString();
    config.write(
        QJsonDocument(
            QJsonObject{{"mcpServers",
                         QJsonObject{{"test", QJsonObject{{"type", "stdio"},
                                                          {"command", VUSK_TEST_BIN_DIR "/mcp_test_server"},
                                                          {"args", QJsonArray{}}}}}}})
            .toJson());
    return path;
}

// The texts of the messages of one role in a request.
QStringList textsOf(const QJsonObject& requestBody, const QString& role)
{
    QStringList texts;
    for (const QJsonValue& message : requestBody["messages"].toArray()) {
        if (message["role"].toString() == role && message["content"].isString())
            texts << message["content"].toString();
    }
    return texts;
}

// Every tool answer follows the model reply that called it, and every call has its answer.
bool toolPairsIntact(const QJsonObject& requestBody)
{
    QSet<QString> open;
    for (const QJsonValue& message : requestBody["messages"].toArray()) {
        const QString role = message["role"].toString();
        if (role == "assistant") {
            if (!open.isEmpty())
                return false;
            for (const QJsonValue& call : message["tool_calls"].toArray())
                open.insert(call["id"].toString());
        } else if (role == "tool") {
            if (!open.remove(message["tool_call_id"].toString()))
                return false;
        }
    }
    return open.isEmpty();
}

} // namespace

class TestAgentEngine : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString cwd() const { return m_dir.path(); }

private Q_SLOTS:
    void textOnlyTurn()
    {
        ScriptedModelServer server({ScriptedModelServer::text("Olá! Tudo certo.")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd(), {{"VANDRELIS_MODEL", "modelo-teste"}});

        const QJsonObject init = engine.next("system");
        QCOMPARE(init["subtype"].toString(), "init");
        engine.sendUser("oi");
        const QJsonObject assistant = engine.next("assistant");
        QCOMPARE(assistant["message"]["content"].toArray().size(), 1);
        QCOMPARE(firstBlock(assistant)["type"].toString(), "text");
        QCOMPARE(firstBlock(assistant)["text"].toString(), "Olá! Tudo certo.");
        const QJsonObject result = engine.next("result");
        QCOMPARE(result["subtype"].toString(), "success");
        QCOMPARE(result["is_error"].toBool(), false);
        QCOMPARE(engine.count("result"), 1);
        QCOMPARE(engine.count("stream_event"), 0);

        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/v1/chat/completions");
        QCOMPARE(request.headers.value("authorization"), "Bearer tok-secret");
        QCOMPARE(request.headers.value("x-qx-client"), "vusk");
        QCOMPARE(request.body["model"].toString(), "modelo-teste");
        const QJsonArray messages = request.body["messages"].toArray();
        QCOMPARE(messages.first()["role"].toString(), "system");
        QVERIFY(messages.first()["content"].toString().endsWith("PROMPT-DO-APP"));
        QCOMPARE(messages.last()["role"].toString(), "user");
        QCOMPARE(messages.last()["content"].toString(), "oi");
        QCOMPARE(toolNames(request.body),
                 QStringList({"Bash", "Read", "Write", "Edit", "TodoWrite", "WebSearch"}));
    }

    // A streamed answer: its text goes out piece by piece as stream events, then as one assistant
    // message with the tool call assembled from its pieces.
    void streamedTurn()
    {
        const QString command = "echo montado-em-pedaços";
        ScriptedModelServer server(
            {ScriptedModelServer::streamed({"Vou ", "rodar ", "um comando."},
                                           {QJsonObject{{"id", "s1"},
                                                        {"name", "Bash"},
                                                        {"arguments", QJsonObject{{"command", command}}}}},
                                           false, 3),
             ScriptedModelServer::streamed({"Fei", "to", "."})});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("rode");

        const QJsonObject first = engine.next("assistant");
        QString streamed;
        for (const QJsonObject& event : std::as_const(engine.events)) {
            if (event["type"] == "stream_event") {
                QCOMPARE(event["event"]["type"].toString(), "content_block_delta");
                QCOMPARE(event["event"]["delta"]["type"].toString(), "text_delta");
                streamed += event["event"]["delta"]["text"].toString();
            }
        }
        QCOMPARE(streamed, "Vou rodar um comando.");
        const QJsonArray blocks = first["message"]["content"].toArray();
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0]["text"].toString(), "Vou rodar um comando.");
        QCOMPARE(blocks[1]["type"].toString(), "tool_use");
        QCOMPARE(blocks[1]["id"].toString(), "s1");
        QCOMPARE(blocks[1]["input"]["command"].toString(), command);
        engine.answer(engine.next("control_request"), true);
        QVERIFY(firstBlock(engine.next("user"))["content"].toString().contains("montado-em-pedaços"));
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "Feito.");
        QCOMPARE(engine.next("result")["result"].toString(), "Feito.");

        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().first().body["stream"].toBool(), true);
        const QJsonArray messages = server.requests().at(1).body["messages"].toArray();
        const QJsonObject call = messages.at(messages.size() - 2).toObject();
        QCOMPARE(call["content"].toString(), "Vou rodar um comando.");
        QCOMPARE(call["tool_calls"][0]["function"]["arguments"].toString(),
                 QJsonDocument(QJsonObject{{"command", command}}).toJson(QJsonDocument::Compact));
    }

    // A server that refuses to stream is asked again for a plain answer, and plainly from then on.
    void serverThatRefusesToStream()
    {
        ScriptedModelServer server(
            {ScriptedModelServer::status(400, R"({"error":{"message":"Cannot use tools with stream"}})"),
             ScriptedModelServer::text("sem fluxo"), ScriptedModelServer::text("de novo")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("oi");
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "sem fluxo");
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        engine.sendUser("outra vez");
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "de novo");
        QList<bool> streamed;
        for (const auto& request : server.requests())
            streamed << request.body["stream"].toBool();
        QCOMPARE(streamed, QList<bool>({true, false, false}));
    }

    // A turn of screenshot steps: only the three latest screenshots travel with each request, so
    // requests stay small however long the session runs, and the last step still gets its answer.
    void longComputerUseSession()
    {
        const QString config = writeTestMcpConfig(cwd());
        constexpr int kSteps = 10;
        constexpr int kKept = 3;
        constexpr qsizetype kBound = 3 * 1024 * 1024;
        QJsonArray script;
        for (int i = 0; i < kSteps; ++i)
            script.append(ScriptedModelServer::toolCall(QString("s%1").arg(i), "mcp__test__screenshot", {}));
        script.append(ScriptedModelServer::text("Sessão concluída."));
        ScriptedModelServer server(script);
        server.keepBodies = false;
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd(), {}, config);
        QCOMPARE(engine.next("system")["mcp_servers"][0]["status"].toString(), "connected");
        engine.sendUser("jogue a partida");
        qsizetype shotBytes = 0;
        for (int i = 0; i < kSteps; ++i) {
            const QJsonObject ask = engine.next("control_request", 60000);
            QVERIFY2(!ask.isEmpty(), qPrintable(QString("step %1").arg(i)));
            engine.answer(ask, true);
            const QJsonObject shot = engine.next("user", 60000);
            QVERIFY2(!shot.isEmpty(), qPrintable(QString("shot %1").arg(i)));
            shotBytes += firstBlock(shot)["content"][1]["source"]["data"].toString().size();
            engine.forgetTaken();
        }
        const QJsonObject result = engine.next("result", 60000);
        QCOMPARE(result["is_error"].toBool(), false);
        QCOMPARE(result["result"].toString(), "Sessão concluída.");

        QCOMPARE(server.requests().size(), kSteps + 1);
        qsizetype largest = 0;
        for (const auto& request : server.requests())
            largest = std::max(largest, request.bodyBytes);
        qInfo("largest request: %lld bytes", qlonglong(largest));
        QVERIFY2(largest < kBound, qPrintable(QString::number(largest)));
        // Kept whole, the session's shots alone would pass the bound.
        QVERIFY2(shotBytes > kBound, qPrintable(QString::number(shotBytes)));

        QStringList images;
        int omitted = 0;
        for (const QJsonValue& message : server.requests().last().body["messages"].toArray()) {
            for (const QJsonValue& part : message["content"].toArray()) {
                if (part["type"] == "image_url")
                    images << part["image_url"]["url"].toString();
                else if (part["text"].toString().startsWith("[Captura de tela tirada aqui"))
                    ++omitted;
            }
        }
        QCOMPARE(omitted, kSteps - kKept);
        QCOMPARE(images.size(), kKept);
        // The latest ones, in order. Shot n is its number, then a letter that changes with n; the
        // start compared is a whole number of base64 groups.
        for (int i = 0; i < kKept; ++i) {
            const int n = kSteps - kKept + 1 + i;
            QByteArray shot = QByteArray::number(n) + QByteArray(6, char('a' + (n - 1) % 26));
            shot.truncate(shot.size() / 3 * 3);
            QVERIFY(images.at(i).startsWith("data:image/png;base64," + shot.toBase64()));
        }
    }

    // A server that finds the history too long: the oldest exchanges go (whole earlier turns
    // first, then the oldest steps of this turn, each call with its answer), the request is sent
    // once more, and the answer says so.
    void contextTooLong_data()
    {
        QTest::addColumn<QJsonArray>("refusals");
        QTest::addColumn<bool>("recovers");
        const QJsonObject openAi = ScriptedModelServer::status(
            400,
            "{\"error\":{\"message\":\"This model's maximum context length is 8192 tokens. However, your "
            "messages resulted in 9100 tokens.\",\"type\":\"invalid_request_error\","
            "\"code\":\"context_length_exceeded\"}}");
        QTest::newRow("context_length_exceeded") << QJsonArray{openAi} << true;
        QTest::newRow("prompt is too long")
            << QJsonArray{ScriptedModelServer::status(
                   400,
                   R"({"type":"error","error":{"type":"invalid_request_error","message":"prompt is too long: )"
                   R"(210000 tokens > 200000 maximum"}})")}
            << true;
        QTest::newRow("413") << QJsonArray{ScriptedModelServer::status(
                                    413, "<html>Request Entity Too Large</html>")}
                             << true;
        QTest::newRow("still too long") << QJsonArray{openAi, openAi} << false;
        QTest::newRow("another 400") << QJsonArray{ScriptedModelServer::status(
                                            400, R"({"error":{"message":"model not found"}})")}
                                     << false;
    }

    void contextTooLong()
    {
        QFETCH(QJsonArray, refusals);
        QFETCH(bool, recovers);
        QJsonArray script{ScriptedModelServer::toolCall("b1", "Bash", {{"command", "echo um"}}),
                          ScriptedModelServer::text("ok um"),
                          ScriptedModelServer::toolCall("b2", "Bash", {{"command", "echo dois"}}),
                          ScriptedModelServer::toolCall("b3", "Bash", {{"command", "echo três"}})};
        for (const QJsonValue& refusal : refusals)
            script.append(refusal);
        script.append(ScriptedModelServer::text("Resposta final."));
        ScriptedModelServer server(script);
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());

        engine.sendUser("primeiro pedido");
        engine.answer(engine.next("control_request"), true);
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        engine.sendUser("segundo pedido");
        engine.answer(engine.next("control_request"), true);
        engine.answer(engine.next("control_request"), true);
        const QJsonObject result = engine.next("result");
        QStringList texts;
        for (const QJsonObject& event : std::as_const(engine.events)) {
            if (event["type"] == "assistant" && firstBlock(event)["type"] == "text")
                texts << firstBlock(event)["text"].toString();
        }
        const QString dropped = "(O início desta conversa foi descartado: o histórico passou do limite de "
                                "contexto do modelo.)\n\n";
        const QList<ScriptedModelServer::Request>& requests = server.requests();
        const qsizetype refused = 4; // the request that met the first refusal
        QCOMPARE(textsOf(requests.at(refused).body, "user"),
                 QStringList({"primeiro pedido", "segundo pedido"}));
        if (recovers) {
            QCOMPARE(result["is_error"].toBool(), false);
            QCOMPARE(texts, QStringList({"ok um", dropped, "Resposta final."}));
            QCOMPARE(requests.size(), refused + 2);
            const QJsonObject retried = requests.last().body;
            QCOMPARE(retried["messages"][0]["role"].toString(), "system");
            QCOMPARE(textsOf(retried, "user"), QStringList{"segundo pedido"});
            QVERIFY(toolPairsIntact(retried));
            QStringList calls;
            for (const QJsonValue& message : retried["messages"].toArray()) {
                for (const QJsonValue& call : message["tool_calls"].toArray())
                    calls << call["id"].toString();
            }
            QCOMPARE(calls, QStringList{"b3"});
            QVERIFY(requests.last().bodyBytes < requests.at(refused).bodyBytes);
        } else {
            QCOMPARE(result["is_error"].toBool(), true);
            QVERIFY2(texts.last().contains("Não consegui concluir: o modelo respondeu com erro HTTP"),
                     qPrintable(texts.last()));
            QCOMPARE(requests.size(), refused + refusals.size());
        }
    }

    void bashTurn_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("approved") << true;
        QTest::newRow("denied") << false;
    }

    void bashTurn()
    {
        QFETCH(bool, allow);
        QFile::remove(cwd() + "/marker");
        const QString command = "echo hi-from-bash; echo token=${VANDRELIS_CODE_OAUTH_TOKEN:-none} "
                                "pairing=${QX_VUSK_PAIRING_TOKEN:-none}; command -v open; touch marker; "
                                "grep -qa tok-secret /proc/$PPID/environ 2>/dev/null && echo LEAKED; true";
        ScriptedModelServer server({ScriptedModelServer::toolCall("call_1", "Bash", {{"command", command}}),
                                    ScriptedModelServer::text("feito")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("rode");

        const QJsonObject toolUse = firstBlock(engine.next("assistant"));
        QCOMPARE(toolUse["type"].toString(), "tool_use");
        QCOMPARE(toolUse["id"].toString(), "call_1");
        QCOMPARE(toolUse["name"].toString(), "Bash");
        QCOMPARE(toolUse["input"]["command"].toString(), command);

        const QJsonObject ask = engine.next("control_request");
        QVERIFY(!ask["request_id"].toString().isEmpty());
        QCOMPARE(ask["request"]["subtype"].toString(), "can_use_tool");
        QCOMPARE(ask["request"]["tool_name"].toString(), "Bash");
        QCOMPARE(ask["request"]["tool_use_id"].toString(), "call_1");
        QCOMPARE(ask["request"]["input"].toObject(), toolUse["input"].toObject());
        // Nothing runs before the answer.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(cwd() + "/marker"));
        engine.answer(ask, allow, "Não rode isso");

        const QJsonObject toolResult = firstBlock(engine.next("user"));
        QCOMPARE(toolResult["type"].toString(), "tool_result");
        QCOMPARE(toolResult["tool_use_id"].toString(), "call_1");
        const QString output = toolResult["content"].toString();
        if (allow) {
            QCOMPARE(toolResult["is_error"].toBool(), false);
            QVERIFY2(output.contains("hi-from-bash"), qPrintable(output));
            QVERIFY2(output.contains("token=none pairing=none"), qPrintable(output));
            QVERIFY2(!output.contains("LEAKED"), qPrintable(output));
            QVERIFY2(output.contains(VUSK_HELPER_DIR "/tools/open"), qPrintable(output));
            QVERIFY(QFile::exists(cwd() + "/marker"));
        } else {
            QCOMPARE(toolResult["is_error"].toBool(), true);
            QCOMPARE(output, "Não rode isso");
            QVERIFY(!QFile::exists(cwd() + "/marker"));
        }
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "feito");
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);

        QCOMPARE(server.requests().size(), 2);
        const QJsonArray messages = server.requests().at(1).body["messages"].toArray();
        const QJsonObject call = messages.at(messages.size() - 2).toObject();
        QCOMPARE(call["role"].toString(), "assistant");
        QCOMPARE(call["tool_calls"][0]["id"].toString(), "call_1");
        const QJsonObject answer = messages.last().toObject();
        QCOMPARE(answer["role"].toString(), "tool");
        QCOMPARE(answer["tool_call_id"].toString(), "call_1");
        QVERIFY(answer["content"].toString().contains(allow ? "hi-from-bash" : "Não rode isso"));
    }

    void todoWrite()
    {
        ScriptedModelServer server({ScriptedModelServer::toolCall("t1", "TodoWrite", todos()),
                                    ScriptedModelServer::text("Plano feito.")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("planeje");

        const QJsonObject toolUse = firstBlock(engine.next("assistant"));
        QCOMPARE(toolUse["name"].toString(), "TodoWrite");
        QCOMPARE(toolUse["input"].toObject(), todos());
        const QJsonObject ask = engine.next("control_request");
        QCOMPARE(ask["request"]["tool_name"].toString(), "TodoWrite");
        engine.answer(ask, true);
        const QJsonObject toolResult = firstBlock(engine.next("user"));
        QCOMPARE(toolResult["is_error"].toBool(), false);
        QCOMPARE(toolResult["tool_use_id"].toString(), "t1");
        QCOMPARE(engine.next("result")["subtype"].toString(), "success");
    }

    void severalToolCallsInOneReply()
    {
        // The second call reuses the first one's id, as some local servers do.
        ScriptedModelServer server(
            {ScriptedModelServer::toolCalls(
                 "Vou fazer duas coisas.",
                 {QJsonObject{{"id", "dup"}, {"name", "TodoWrite"}, {"arguments", todos()}},
                  QJsonObject{{"id", "dup"},
                              {"name", "Bash"},
                              {"arguments", QJsonObject{{"command", "echo segunda"}}}}}),
             ScriptedModelServer::text("Pronto.")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("duas");

        const QJsonObject first = engine.next("assistant");
        QCOMPARE(firstBlock(first)["text"].toString(), "Vou fazer duas coisas.");
        QCOMPARE(lastBlock(first)["name"].toString(), "TodoWrite");
        engine.answer(engine.next("control_request"), true);
        QCOMPARE(firstBlock(engine.next("user"))["tool_use_id"].toString(), "dup");
        const QJsonObject second = engine.next("assistant");
        QCOMPARE(second["message"]["content"].toArray().size(), 1); // the text is not repeated
        const QString secondId = firstBlock(second)["id"].toString();
        QVERIFY(!secondId.isEmpty() && secondId != "dup");
        const QJsonObject ask = engine.next("control_request");
        QCOMPARE(ask["request"]["tool_use_id"].toString(), secondId);
        engine.answer(ask, true);
        const QJsonObject result = firstBlock(engine.next("user"));
        QCOMPARE(result["tool_use_id"].toString(), secondId);
        QVERIFY(result["content"].toString().contains("segunda"));
        QCOMPARE(engine.next("result")["result"].toString(), "Pronto.");

        // The model sees one assistant message with both calls, then both answers, in order.
        const QJsonArray messages = server.requests().at(1).body["messages"].toArray();
        const QJsonObject assistant = messages.at(messages.size() - 3).toObject();
        QCOMPARE(assistant["content"].toString(), "Vou fazer duas coisas.");
        QCOMPARE(assistant["tool_calls"].toArray().size(), 2);
        QCOMPARE(assistant["tool_calls"][1]["id"].toString(), secondId);
        QCOMPARE(messages.at(messages.size() - 2)["tool_call_id"].toString(), "dup");
        QCOMPARE(messages.last()["tool_call_id"].toString(), secondId);
    }

    void modelFailure_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http 500") << ScriptedModelServer::status(
                                         500, "{\"error\":{\"message\":\"falha interna\"}}")
                                  << "erro HTTP 500: falha interna";
        QTest::newRow("hang") << ScriptedModelServer::hang() << "não respondeu";
        QTest::newRow("garbage") << ScriptedModelServer::status(200, "<html>nada</html>") << "não é JSON";
        QTest::newRow("no choices") << ScriptedModelServer::status(200, "{\"id\":\"x\"}")
                                    << "sem \"choices\"";
        QTest::newRow("nameless tool call")
            << ScriptedModelServer::status(200, "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"tool_"
                                                "calls\":[{\"id\":\"a\",\"function\":{}}]}}]}")
            << "sem nome";
        QTest::newRow("huge reply") << ScriptedModelServer::flood(qint64(64) * 1024 * 1024)
                                    << "grande demais";
        // What streamed before the failure stays in front of it.
        QTest::newRow("error amid the stream")
            << QJsonObject{{"events", QJsonArray{R"({"choices":[{"index":0,"delta":{"content":"Começo"}}]})",
                                                 R"({"error":{"message":"sobrecarga"}})"}}}
            << "Começo\n\nNão consegui concluir: o modelo respondeu com erro: sobrecarga";
        QTest::newRow("streamed tool call without name")
            << QJsonObject{{"events",
                            QJsonArray{R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,)"
                                       R"("id":"a","function":{"arguments":"{}"}}]}}]})",
                                       "[DONE]"}}}
            << "sem nome";
        // A first prompt alone has nothing older to drop.
        QTest::newRow("context too long, nothing to drop")
            << ScriptedModelServer::status(
                   400, R"({"error":{"code":"context_length_exceeded","message":"longo"}})")
            << "erro HTTP 400: longo";
    }

    void modelFailure()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, expected);
        ScriptedModelServer server({reply, ScriptedModelServer::text("de volta")});
        EngineProcess engine;
        // Only the server that hangs waits for the model's time limit; the other failures come
        // by themselves, so a loaded machine reading 64 MB slowly does not meet the limit first.
        const bool hangs = QLatin1StringView(QTest::currentDataTag()) == QLatin1StringView("hang");
        engine.start(server.baseUrl(), cwd(), {{"VANDRELIS_MODEL_TIMEOUT_MS", hangs ? "400" : "60000"}});
        engine.sendUser("oi");

        const QString text = firstBlock(engine.next("assistant"))["text"].toString();
        QVERIFY2(text.contains("Não consegui concluir: ") && text.contains(expected), qPrintable(text));
        const QJsonObject result = engine.next("result");
        QCOMPARE(engine.count("assistant"), 1);
        QCOMPARE(result["is_error"].toBool(), true);
        QCOMPARE(result["subtype"].toString(), "error_during_execution");

        // The engine stays up and the next turn works.
        engine.sendUser("de novo");
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "de volta");
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        QCOMPARE(engine.count("result"), 2);
        QCOMPARE(engine.process.state(), QProcess::Running);
    }

    void malformedInputLinesAreIgnored()
    {
        ScriptedModelServer server({ScriptedModelServer::toolCall("c1", "Bash", {{"command", "echo ok"}}),
                                    ScriptedModelServer::text("fim")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        QVERIFY(!engine.next("system").isEmpty());
        engine.process.write("nada\n\r\n[1,2]\n\"user\"\n\xff\xfe{\n{\"type\":\"user\"}\n"
                             "{\"type\":\"user\",\"message\":{\"content\":7}}\n{\"type\":42}\n"
                             "{\"type\":\"control_response\",\"response\":{\"request_id\":\"x\"}}\n");
        engine.sendUser("oi");
        const QJsonObject ask = engine.next("control_request");
        // An answer to another request does not settle this one.
        engine.process.write("{\"type\":\"control_response\",\"response\":{\"request_id\":\"outro\","
                             "\"subtype\":\"success\",\"response\":{\"behavior\":\"allow\"}}}\n");
        QTest::qWait(200);
        QCOMPARE(engine.count("user"), 0);
        engine.answer(ask, true);
        QVERIFY(firstBlock(engine.next("user"))["content"].toString().contains("ok"));
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        QCOMPARE(engine.count("result"), 1);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(engine.process.state(), QProcess::Running);
    }

    void searchServerThatFloods()
    {
        ScriptedModelServer server({ScriptedModelServer::toolCall("w1", "WebSearch", {{"query", "tudo"}}),
                                    ScriptedModelServer::text("ok")});
        server.searchResults = ScriptedModelServer::flood(qint64(64) * 1024 * 1024);
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd(), {{"VANDRELIS_SEARCH_URL", server.baseUrl() + "/search"}});
        engine.sendUser("busque");
        engine.answer(engine.next("control_request"), true);
        const QJsonObject result = firstBlock(engine.next("user"));
        QCOMPARE(result["is_error"].toBool(), true);
        QVERIFY2(result["content"].toString().contains("grande demais"),
                 qPrintable(result["content"].toString()));
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
    }

    void twoTurnsShareTheConversation()
    {
        ScriptedModelServer server(
            {ScriptedModelServer::text("Primeira resposta"), ScriptedModelServer::text("Segunda resposta")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("primeiro");
        QVERIFY(!engine.next("result").isEmpty());
        engine.sendUser("segundo");
        QCOMPARE(firstBlock(engine.next("assistant"))["text"].toString(), "Segunda resposta");
        QVERIFY(!engine.next("result").isEmpty());

        QCOMPARE(server.requests().size(), 2);
        QJsonArray messages = server.requests().at(1).body["messages"].toArray();
        messages.removeFirst(); // system
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0)["content"].toString(), "primeiro");
        QCOMPARE(messages.at(1)["role"].toString(), "assistant");
        QCOMPARE(messages.at(1)["content"].toString(), "Primeira resposta");
        QCOMPARE(messages.at(2)["content"].toString(), "segundo");
    }

    void queuedPromptWaitsForTheTurn()
    {
        ScriptedModelServer server({ScriptedModelServer::toolCall("t1", "TodoWrite", todos()),
                                    ScriptedModelServer::text("um"), ScriptedModelServer::text("dois")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("primeiro");
        const QJsonObject ask = engine.next("control_request");
        engine.sendUser("segundo"); // arrives while the first turn waits for permission
        engine.answer(ask, true);
        QCOMPARE(engine.next("result")["result"].toString(), "um");
        QCOMPARE(engine.next("result")["result"].toString(), "dois");
        QCOMPARE(server.requests().size(), 3);
    }

    void stepCap()
    {
        ScriptedModelServer server({ScriptedModelServer::toolCall("c1", "TodoWrite", todos()),
                                    ScriptedModelServer::toolCall("c2", "TodoWrite", todos()),
                                    ScriptedModelServer::text("nunca")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd(), {{"VANDRELIS_MAX_STEPS", "2"}});
        engine.sendUser("vai");
        engine.answer(engine.next("control_request"), true);
        engine.answer(engine.next("control_request"), true);
        const QJsonObject result = engine.next("result");
        QCOMPARE(result["subtype"].toString(), "error_max_turns");
        QCOMPARE(result["is_error"].toBool(), true);
        QCOMPARE(server.requests().size(), 2);
    }

    void unknownToolAndBadArguments()
    {
        ScriptedModelServer server(
            {ScriptedModelServer::toolCall("u1", "Teleport", {}),
             ScriptedModelServer::status(200,
                                         "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"tool_calls\":["
                                         "{\"id\":\"b1\",\"type\":\"function\",\"function\":{\"name\":"
                                         "\"Bash\",\"arguments\":\"{nope\"}}]}}]}"),
             ScriptedModelServer::text("ok")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("x");
        const QJsonObject unknown = firstBlock(engine.next("user"));
        QCOMPARE(unknown["is_error"].toBool(), true);
        QVERIFY(unknown["content"].toString().contains("Teleport"));
        const QJsonObject bad = firstBlock(engine.next("user"));
        QCOMPARE(bad["is_error"].toBool(), true);
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
        QCOMPARE(engine.count("control_request"), 0); // nothing to run, nothing to ask
    }

    void endsChildrenAndExitsCleanly_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("SIGTERM") << true;
        QTest::newRow("stdin closed") << false;
    }

    void endsChildrenAndExitsCleanly()
    {
        QFETCH(bool, bySignal);
        QFile::remove(cwd() + "/child.pid");
        QFile::remove(cwd() + "/job.pid");
        // A command that has ended but left a background job, then one that still runs.
        ScriptedModelServer server(
            {ScriptedModelServer::toolCall("s0", "Bash",
                                           {{"command", "sleep 60 >/dev/null 2>&1 & echo $! > job.pid"}}),
             ScriptedModelServer::toolCall("s1", "Bash",
                                           {{"command", "echo $$ > child.pid; exec sleep 60"}})});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd());
        engine.sendUser("espere");
        engine.answer(engine.next("control_request"), true);
        QCOMPARE(firstBlock(engine.next("user"))["is_error"].toBool(), false);
        engine.answer(engine.next("control_request"), true);
        QTRY_VERIFY(QFile(cwd() + "/child.pid").size() > 0);
        const auto pidIn = [this](const char* name) {
            QFile file(cwd() + "/" + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        };
        const qint64 pid = pidIn("child.pid");
        const qint64 job = pidIn("job.pid");
        QTRY_VERIFY(processAlive(pid));
        QVERIFY(processAlive(job));

        if (bySignal)
            engine.process.terminate();
        else
            engine.process.closeWriteChannel();
        QVERIFY(engine.process.waitForFinished(10000));
        QCOMPARE(engine.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process.exitCode(), 0);
        QTRY_VERIFY(!processAlive(pid));
        QTRY_VERIFY(!processAlive(job));
    }

    // The engine's pairing token goes to the server named "qx-vusk" only, and to none of the
    // tools' processes.
    void pairingTokenGoesOnlyToTheBridge()
    {
        const QString configPath = cwd() + "/two-servers.json";
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        const QJsonObject server{{"type", "stdio"}, {"command", VUSK_TEST_BIN_DIR "/mcp_test_server"}};
        config.write(
            QJsonDocument(QJsonObject{{"mcpServers", QJsonObject{{"qx-vusk", server}, {"other", server}}}})
                .toJson());
        config.close();
        ScriptedModelServer model(
            {ScriptedModelServer::toolCalls(
                 {}, {QJsonObject{{"id", "a"}, {"name", "mcp__qx-vusk__env"}, {"arguments", QJsonObject{}}},
                      QJsonObject{{"id", "b"}, {"name", "mcp__other__env"}, {"arguments", QJsonObject{}}}}),
             ScriptedModelServer::text("pronto")});
        EngineProcess engine;
        engine.start(model.baseUrl(), cwd(), {}, configPath);
        engine.sendUser("veja");
        QStringList seen;
        for (int i = 0; i < 2; ++i) {
            engine.answer(engine.next("control_request"), true);
            seen << firstBlock(engine.next("user"))["content"][0]["text"].toString();
        }
        QCOMPARE(seen, QStringList({"token=absent pairing=pair-secret", "token=absent pairing=absent"}));
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);
    }

    void mcpServerTools()
    {
        QTemporaryDir dir;
        const QString configPath = dir.filePath("mcp.json");
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            QJsonDocument(
                QJsonObject{
                    {"mcpServers",
                     QJsonObject{{"test", QJsonObject{{"type", "stdio"},
                                                      {"command", VUSK_TEST_BIN_DIR "/mcp_test_server"},
                                                      {"args", QJsonArray{}},
                                                      {"env", QJsonObject{{"QX_VUSK_PAIRING_TOKEN",
                                                                           "pair-from-config"}}}}}}}})
                .toJson());
        config.close();

        ScriptedModelServer server({ScriptedModelServer::toolCall("m1", "mcp__test__env", {}),
                                    ScriptedModelServer::toolCall("m2", "mcp__test__image", {}),
                                    ScriptedModelServer::text("pronto")});
        EngineProcess engine;
        engine.start(server.baseUrl(), cwd(), {}, configPath);

        const QJsonObject init = engine.next("system");
        QCOMPARE(init["mcp_servers"][0]["name"].toString(), "test");
        QCOMPARE(init["mcp_servers"][0]["status"].toString(), "connected");
        const QStringList tools = init["tools"].toVariant().toStringList();
        QVERIFY(tools.contains("mcp__test__echo"));
        QVERIFY(tools.contains("mcp__test__hang")); // from the second page of tools/list

        engine.sendUser("use o servidor");
        QCOMPARE(firstBlock(engine.next("assistant"))["name"].toString(), "mcp__test__env");
        const QJsonObject ask = engine.next("control_request");
        QCOMPARE(ask["request"]["tool_name"].toString(), "mcp__test__env");
        engine.answer(ask, true);
        const QJsonObject envResult = firstBlock(engine.next("user"));
        QCOMPARE(envResult["is_error"].toBool(), false);
        QCOMPARE(
            envResult["content"].toArray(),
            QJsonArray({QJsonObject{{"type", "text"}, {"text", "token=absent pairing=pair-from-config"}}}));

        engine.answer(engine.next("control_request"), true);
        const QJsonArray imageContent = firstBlock(engine.next("user"))["content"].toArray();
        QCOMPARE(imageContent.size(), 2);
        QCOMPARE(imageContent[1].toObject(),
                 QJsonObject({{"type", "image"},
                              {"source", QJsonObject{{"type", "base64"},
                                                     {"media_type", "image/png"},
                                                     {"data", "iVBORw0KGgo="}}}}));
        QCOMPARE(engine.next("result")["is_error"].toBool(), false);

        QCOMPARE(server.requests().size(), 3);
        QVERIFY(toolNames(server.requests().first().body).contains("mcp__test__echo"));
        const QJsonArray messages = server.requests().at(2).body["messages"].toArray();
        const QJsonObject images = messages.last().toObject();
        QCOMPARE(images["role"].toString(), "user");
        QCOMPARE(images["content"][1]["image_url"]["url"].toString(), "data:image/png;base64,iVBORw0KGgo=");
    }
};

QTEST_GUILESS_MAIN(TestAgentEngine)
#include "tst_agent_engine.moc"
