// One chat turn as the conversation model sees it: the real view model over the supervisor, the
// real engine, a scripted model server. The engine's events must give the plan, finished stage
// steps with their output and artifact, and the chat text.
#include "ScriptedModelServer.h"

#include "ChatViewModel.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ProcessSupervisor.h"
#include "SupervisorEngineSession.h"
#include "VuskSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Phase = ChatViewModel::AgentActivity::Phase;
using Role = ChatViewModel::Message::Role;
using StepKind = ChatViewModel::StageStep::Kind;
using StepStatus = ChatViewModel::StageStep::Status;
using PlanStatus = ChatViewModel::PlanItem::Status;

// Each test builds its own chain of model server, supervisor, session and chat. Each of the last
// two holds a pointer to the one before it, so the declaration order matters: locals are destroyed
// in reverse, the chat first.
class TestEngineConversation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Scripts four model replies: a plan, a shell command, a file write and a closing text. The
    // checks then follow each to where the chat shows it: the plan, the stage steps or the message
    // list.
    void turnAsTheConversationSeesIt()
    {
        // Replaces the process-wide secret store before anything is saved, so the tokens stay in
        // memory.
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth("access-xyz", "refresh",
                                                  QDateTime::currentDateTimeUtc().addDays(1)));
        QTemporaryDir dir;
        const QString sheet = dir.filePath("tabela.csv");
        // The status "in_progress" must come out as PlanStatus::active and "pending" as
        // PlanStatus::pending. The plan items compared below hold the content and the status, not
        // the activeForm text.
        const QJsonObject todos{
            {"todos",
             QJsonArray{
                 QJsonObject{
                     {"content", "Criar a tabela"}, {"activeForm", "Criando"}, {"status", "in_progress"}},
                 QJsonObject{{"content", "Conferir"}, {"activeForm", "Conferindo"}, {"status", "pending"}}}}};
        ScriptedModelServer model(
            {ScriptedModelServer::toolCalls(
                 "Vou planejar e agir.",
                 {QJsonObject{{"id", "p1"}, {"name", "TodoWrite"}, {"arguments", todos}}}),
             ScriptedModelServer::toolCall("b1", "Bash", {{"command", "echo olá-do-bash"}}),
             ScriptedModelServer::toolCall("w1", "Write", {{"file_path", sheet}, {"content", "a;b\n1;2\n"}}),
             ScriptedModelServer::text("Tudo pronto.")});
        qputenv("VUSK_API_BASE_URL", model.baseUrl().toUtf8());

        // Nothing listens on this socket path and the token is filler, because no scripted call
        // here uses a bridge tool.
        ProcessSupervisor supervisor(dir.filePath("nao-usado.sock"), QString(48, u'k'));
        supervisor.setEnginePath(VUSK_HELPER_DIR "/vandrelis");
        supervisor.setBridgePath(dir.filePath("sem-bridge")); // the engine goes on without its MCP server
        SupervisorEngineSession session(&supervisor);
        ChatViewModel chat(&session);

        chat.setInput("monte a tabela");
        chat.send();
        // The macro keeps the event loop running while it waits, which lets the engine's output
        // reach the chat; a blocking wait would stall the turn.
        QTRY_COMPARE_WITH_TIMEOUT(chat.activity().phase, Phase::done, 20000);

        // The plan outlives the turn with the statuses the model last gave: the end of a turn does
        // not mark open items as finished.
        QCOMPARE(chat.plan(), QList<ChatViewModel::PlanItem>({{"Criar a tabela", PlanStatus::active},
                                                              {"Conferir", PlanStatus::pending}}));
        QCOMPARE(chat.stage().size(), 2);
        const auto& bash = chat.stage().at(0);
        QCOMPARE(bash.kind, StepKind::shell);
        QCOMPARE(bash.status, StepStatus::ok);
        QCOMPARE(bash.command, std::optional<QString>("echo olá-do-bash"));
        // The line break that echo adds at the end is not part of the stored output.
        QCOMPARE(bash.output, "olá-do-bash");
        // The created file is recognised on a worker, which may answer after the turn has ended.
        QTRY_COMPARE_WITH_TIMEOUT(chat.stage().at(1).kind, StepKind::fileCreated, 20000);
        // Fetched only after the wait above, so that the step is read once its kind has settled.
        const auto& write = chat.stage().at(1);
        QCOMPARE(write.status, StepStatus::ok);
        QVERIFY(write.artifact.has_value());
        QCOMPARE(write.artifact->path(), sheet);
        QCOMPARE(write.artifact->fileKind(), "csv");
        // The content "a;b\n1;2\n" is two lines of four bytes each, hence 8.
        QCOMPARE(QFile(sheet).size(), 8);

        QList<Role> roles;
        for (const auto& message : chat.messages())
            roles << message.role;
        QCOMPARE(roles, QList<Role>({Role::user, Role::assistant, Role::tool, Role::tool, Role::assistant}));
        QCOMPARE(chat.messages().at(1).text, "Vou planejar e agir.");
        QCOMPARE(chat.messages().last().text, "Tudo pronto.");
        QVERIFY(!chat.pending());
        supervisor.shutdown();
    }

    // A streamed answer grows the conversation's streaming message piece by piece and ends as one
    // assistant message, with no text shown twice; text streamed before a tool call stays in the
    // message above the tool's entry.
    void streamedAnswerGrowsPieceByPiece()
    {
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth("access-xyz", "refresh",
                                                  QDateTime::currentDateTimeUtc().addDays(1)));
        QTemporaryDir dir;
        // Several pieces end in a space. Trimming them one by one would join words together and
        // fail the comparisons below.
        const QStringList pieces{"A planilha ", "tem **três** ", "colunas: ", "nome, ", "data ", "e valor."};
        // The first answer goes out by itself. The last argument of the second holds its events
        // back until the test releases them with sendNextEvent().
        ScriptedModelServer model(
            {ScriptedModelServer::streamed({"Vou ", "olhar."},
                                           {QJsonObject{{"id", "b1"},
                                                        {"name", "Bash"},
                                                        {"arguments", QJsonObject{{"command", "echo ok"}}}}}),
             ScriptedModelServer::streamed(pieces, {}, true)});
        qputenv("VUSK_API_BASE_URL", model.baseUrl().toUtf8());

        ProcessSupervisor supervisor(dir.filePath("nao-usado.sock"), QString(48, u'k'));
        supervisor.setEnginePath(VUSK_HELPER_DIR "/vandrelis");
        supervisor.setBridgePath(dir.filePath("sem-bridge"));
        SupervisorEngineSession session(&supervisor);
        ChatViewModel chat(&session);
        VuskSettings::shared().setAutoApproveAll(true);

        chat.setInput("descreva a planilha");
        chat.send();
        // The second request is made after the Bash call has run. Only from then on is the held
        // answer there to be released piece by piece.
        QTRY_COMPARE_WITH_TIMEOUT(model.requests().size(), 2, 20000);
        QString shown;
        for (const QString& piece : pieces) {
            QVERIFY(model.sendNextEvent());
            shown += piece;
            // Waits for each state before sending the next piece, so that none is skipped: first
            // "A planilha ", then "A planilha tem **três** ", and so on. An answer shown only when
            // complete would fail here.
            QTRY_VERIFY_WITH_TIMEOUT(chat.hasStreamingBubble() && chat.messages().last().text == shown,
                                     10000);
            // The id must name the last message at every step, which shows that one message grows
            // instead of a new one being added per piece.
            QCOMPARE(chat.streamingMessageId(), std::optional<QUuid>(chat.messages().last().id));
            QVERIFY(chat.activity().phase != Phase::done);
        }
        // Releases the events that follow the last piece until sendNextEvent() returns false. The
        // turn can finish only after the answer has been closed.
        while (model.sendNextEvent()) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat.activity().phase, Phase::done, 20000);

        QList<Role> roles;
        for (const auto& message : chat.messages())
            roles << message.role;
        QCOMPARE(roles, QList<Role>({Role::user, Role::assistant, Role::tool, Role::assistant}));
        // Both pieces streamed before the tool call, "Vou " and "olhar.", end up in a single
        // message.
        QCOMPARE(chat.messages().at(1).text, "Vou olhar.");
        // Exact equality would catch the finished answer being appended to the text already
        // streamed.
        QCOMPARE(chat.messages().last().text, pieces.join(QString()));
        QCOMPARE(chat.stage().size(), 1);
        QCOMPARE(chat.stage().first().output, "ok");
        supervisor.shutdown();
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEngineConversation)
#include "tst_engine_conversation.moc"
