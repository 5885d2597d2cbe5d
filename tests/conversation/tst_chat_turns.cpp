// Whole chat turns driven by recorded engine event sequences.

#include "ConversationTestSupport.h"
#include "InProcessNotifications.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "VuskSettings.h"

#include <QCoroTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

using namespace std::chrono_literals;
using Phase = ChatViewModel::AgentActivity::Phase;
using Role = ChatViewModel::Message::Role;
using Kind = ChatViewModel::StageStep::Kind;

// A desktop notification server on its own bus connection that keeps what it is shown.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList shown; // "title|body"

public Q_SLOTS:
    // Only `body` is announced, so a sender that asks first knows this server takes a title with a
    // body and nothing beyond that.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // The parameter types follow the `Notify` call of the desktop notification interface, so the
    // D-Bus call finds this slot; only the title and the body are kept. The new length of the list
    // is returned as the id, so the first notification gets 1 and an id is never 0.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        shown << summary + u'|' + body;
        return uint(shown.size());
    }
};

// Builds an engine event from a literal. Parse errors are not reported: broken JSON gives an empty
// object, so a typo in a literal shows up as an event without a type, not as a failure here.
QJsonObject ev(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// A permission prompt for a shell command.
QJsonObject prompt(const QString& id, const QString& command)
{
    // Request id and tool use id come from the same `id`, so the recorded answer to `prompt("1",
    // ...)` reads `req-1/tu-1/allow` or `req-1/tu-1/deny`.
    return QJsonObject{{"type", "control_request"},
                       {"request_id", "req-" + id},
                       {"request", QJsonObject{{"subtype", "can_use_tool"},
                                               {"tool_name", "Bash"},
                                               {"tool_use_id", "tu-" + id},
                                               {"input", QJsonObject{{"command", command}}}}}};
}

// A command long enough for the gate to read it on a worker, ending in `last`.
QString longCommand(const QString& last)
{
    // One line is 11 characters with its line break. The division rounds down and the added 1
    // makes up for it, so the text is longer than the limit whatever its value: a limit of 100
    // would give 9 + 1 repeats, 110 characters. The filler only echoes, so `last` alone decides
    // how the gate judges the command.
    return QStringLiteral("echo linha\n").repeated(int(ChatViewModel::kGateInlineChars / 11) + 1) + last;
}

// Every reading started on a worker has come back to the event loop and been handled.
void drainWorkers()
{
    // The order matters: the pool must be empty before the events are processed, or a result
    // posted a moment later would be missed. There is one pass only, so a reading started while
    // these results are handled is not waited for.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A model wired to recording doubles and a hand-driven clock, fresh for each test. The doubles are
// declared before `model` because it holds pointers to them: members are destroyed in reverse
// order, so the model goes first and cannot reach a dead engine, clock, border or presenter.
struct Session
{
    RecordingEngine engine;
    ManualClock clock;
    RecordingBorder border;
    RecordingPresenter presenter;
    ChatViewModel model{&engine};
    ModelTesters testers{model};

    // The clock is replaced before a test sends anything, so the waits for the next queued prompt
    // and for the return to idle move only with `clock.advance()`.
    Session()
    {
        model.setClock(&clock);
        model.setScreenBorder(&border);
        model.setCockpitPresenter(&presenter);
    }
    // Takes the route of typed text, input first and then send. Whatever draft was in the input is
    // overwritten, and after a prompt that is not accepted the text stays there.
    void say(const QString& text)
    {
        model.setInput(text);
        model.send();
    }
    // The whole transcript in order without its roles: prompts, answers, tool rows and system
    // lines all appear, so a comparison with it also catches an extra line.
    QStringList texts() const
    {
        QStringList out;
        for (const auto& m : model.messages())
            out << m.text;
        return out;
    }
};

// Each test builds its own `Session`. What outlives a test is the process-wide secret store, the
// settings, the in-process notifications and the fake notification server; `init()` puts the
// token, the approval setting and the shown list back before each test and each data row.
class TestChatTurns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once. The memory store goes in before a token is saved, so the tests never write to the
    // real keychain.
    void initTestCase()
    {
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        m_bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
        // The object is exported before the name is claimed, so a caller that finds the name also
        // finds the object. Claiming it fails if another process already owns it, so the tests
        // need a session bus without a running notification server.
        QVERIFY(m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Runs before each data row too. Some tests sign out, which removes the token, and one turns
    // automatic approval on; without this reset the result of a test would depend on the one
    // before it.
    void init()
    {
        QVERIFY(
            KeychainStore::shared().saveOAuth(QStringLiteral("token-abc"), QStringLiteral("refresh"), {}));
        VuskSettings::shared().setAutoApproveAll(false);
        m_notifications.shown.clear();
    }

    void textOnlyTurn()
    {
        Session s;
        QVERIFY(s.model.isAuthenticated());
        // A prompt of blanks only is refused before anything happens: the input keeps it, no
        // message is added and the engine is not started.
        s.say(QStringLiteral(" \n  "));
        QCOMPARE(s.model.input(), QStringLiteral(" \n  "));
        QVERIFY(s.model.messages().isEmpty());
        QCOMPARE(s.engine.starts, 0);

        // An accepted prompt loses its outer blanks, clears the input and starts the activity at
        // the current time of the manual clock.
        s.say(QStringLiteral("  Oi, Vandrelis\n"));
        QCOMPARE(s.model.input(), QString());
        QCOMPARE(s.engine.userMessages, QStringList{QStringLiteral("Oi, Vandrelis")});
        QCOMPARE(s.model.activity().phase, Phase::thinking);
        QCOMPARE(s.model.activity().startedAt, std::optional<QDateTime>(s.clock.current));

        const auto events = readFixture(QStringLiteral("turn_text_only.jsonl"));
        // The first three events leave the answer half streamed. The streaming id must be that of
        // row 1, because row 0 is the prompt.
        feed(s.model, events.mid(0, 3));
        QVERIFY(s.model.hasStreamingBubble());
        QCOMPARE(s.model.streamingMessageId(), std::optional<QUuid>(s.model.messages().at(1).id));
        feed(s.model, events.mid(3));

        QCOMPARE(s.texts(), (QStringList{"Oi, Vandrelis", "Olá, tudo bem? Posso ajudar."}));
        QCOMPARE(s.model.messages().at(1).role, Role::assistant);
        QVERIFY(!s.model.hasStreamingBubble());
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity{Phase::done});
        // No tool ran in this turn, so there is neither a run summary nor a stage.
        QVERIFY(!s.model.lastRunSummary());
        QVERIFY(s.model.stage().isEmpty());

        // The done phase lasts exactly 2500 ms: it still stands after 2499 ms and one more
        // millisecond resets the whole activity to its default.
        s.clock.advance(2499ms);
        QCOMPARE(s.model.activity().phase, Phase::done);
        s.clock.advance(1ms);
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity());
    }

    // The engine repeats what streamed as whole text blocks: each block adds only what the stream
    // had not shown, and the rows carry the shown beginning of a long answer with the count left out.
    void wholeBlocksAfterTheStream_data()
    {
        // `deltas` are the streamed pieces, `blocks` the whole texts that follow in one assistant
        // event, and `shown` the single answer that must result.
        QTest::addColumn<QStringList>("deltas");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("shown");

        QTest::newRow("repeated") << QStringList{"Olá, ", "tudo bem?"} << QStringList{"Olá, tudo bem?"}
                                  << QStringLiteral("Olá, tudo bem?");
        QTest::newRow("more than streamed") << QStringList{"Olá"} << QStringList{"Olá, tudo bem?"}
                                            << QStringLiteral("Olá, tudo bem?");
        // The comparison has to move along the stream: "Um. " covers its beginning and "Dois." the
        // rest, so neither is added again. Comparing each block with the start of the answer would
        // append "Dois." a second time.
        QTest::newRow("two blocks of one stream") << QStringList{"Um. ", "Dois."} << QStringList{"Um. ", "Dois."}
                                                  << QStringLiteral("Um. Dois.");
        // A block that does not match what streamed is taken as new text and appended; the
        // streamed part is not replaced.
        QTest::newRow("another text") << QStringList{"Olá"} << QStringList{"Tchau"} << QStringLiteral("OláTchau");
        // 8 characters repeated 5000 times make 40000, streamed as 25000 and 15000, so the
        // repeated block has to be matched across two deltas.
        const QString longAnswer = QStringLiteral("palavra ").repeated(5000);
        QTest::newRow("long") << QStringList{longAnswer.left(25000), longAnswer.mid(25000)}
                              << QStringList{longAnswer} << longAnswer;
    }

    void wholeBlocksAfterTheStream()
    {
        QFETCH(QStringList, deltas);
        QFETCH(QStringList, blocks);
        QFETCH(QString, shown);
        Session s;
        s.say(QStringLiteral("Oi"));
        // The pieces go straight to `handleEvent()`, which maps them at once, so no event loop is
        // needed between the steps.
        for (const QString& delta : deltas)
            s.model.handleEvent(QJsonObject{
                {"type", "stream_event"},
                {"event", QJsonObject{{"type", "content_block_delta"}, {"delta", QJsonObject{{"text", delta}}}}}});
        QJsonArray content;
        for (const QString& block : blocks)
            content.append(QJsonObject{{"type", "text"}, {"text", block}});
        // All blocks travel in the same event, after the stream and before the result that closes
        // the turn.
        s.model.handleEvent(QJsonObject{{"type", "assistant"}, {"message", QJsonObject{{"content", content}}}});
        s.model.handleEvent(ev(R"({"type":"result","subtype":"success","is_error":false})"));

        QCOMPARE(s.texts(), (QStringList{"Oi", shown}));
        QAbstractItemModel* rows = s.model.conversationModel();
        // The roles are looked up by name, as a view would do it, so the test does not depend on
        // their numbers. An unknown name would give the default key 0 and read the display role.
        const QHash<int, QByteArray> names = rows->roleNames();
        const QModelIndex answer = rows->index(rows->rowCount() - 1, 0);
        // The expected head comes from the same helper for long texts, so this checks that the row
        // carries that cut and its count, not where the cut falls.
        const LongText::Head head = LongText::message(shown);
        QCOMPARE(answer.data(names.key("shownText")).toString(), head.shown);
        QCOMPARE(answer.data(names.key("omitted")).toLongLong(), qint64(head.omitted));
        // The row may hold only the beginning, but the full text must still be available through
        // its message id.
        QCOMPARE(s.model.messageText(answer.data(names.key("messageId")).toString()), shown);
    }

    void toolTurnMakesStepsConsolePlanAndArtifacts()
    {
        QTemporaryDir dir;
        // A real folder and an empty file with the names of the recorded listing, so that the
        // listing has one entry of each kind. The fixture is loaded with this directory, and the
        // commands in the console carry its path.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("A")));
        QFile file(dir.path() + QStringLiteral("/b.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        Session s;
        s.say(QStringLiteral("organize minhas contas"));
        const auto events = readFixture(QStringLiteral("turn_tools.jsonl"), dir.path());
        // Two events are enough for the turn to be acting, with the plan set and the first of two
        // steps under way.
        feed(s.model, events.mid(0, 2));
        QCOMPARE(s.model.activity().phase, Phase::acting);
        QCOMPARE(s.model.activity().of, std::optional<qint64>(2)); // the to-do call is counted too
        QCOMPARE(s.model.activity().step, std::optional<qint64>(1));
        QCOMPARE(s.model.activity().actionLabel, std::optional<QString>(QStringLiteral("Bash")));
        QCOMPARE(s.model.plan(),
                 (QList<ChatViewModel::PlanItem>{
                     {QStringLiteral("Listar a pasta"), ChatViewModel::PlanItem::Status::active},
                     {QStringLiteral("Criar a planilha"), ChatViewModel::PlanItem::Status::pending}}));
        // Equal neighbours are intended: the border is told on every write of the activity, not
        // only on a change, so the length of this list also fixes the number of writes up to here.
        QCOMPARE(s.border.calls, (QList<bool>{false, false, true, true, true}));

        // Feeds everything but the last event: `mid(2, size - 3)` ends at index size - 2. With 10
        // events that is 2 to 8, and 9 is kept back so that the clock can move before the turn
        // ends.
        feed(s.model, events.mid(2, events.size() - 3));
        // The odd 900 ms show how the duration is turned into seconds: the summary below expects
        // 61, so the fraction is dropped and not rounded up to 62.
        s.clock.advance(61900ms);
        feed(s.model, events.mid(events.size() - 1));

        QCOMPARE(s.texts(), (QStringList{"organize minhas contas", "Vou listar a pasta.", "Bash", "Write",
                                         "Bash", "Pronto."}));
        // Six messages but three conversation entries: the prompt and the two answer texts count,
        // while the three tool rows "Bash", "Write" and "Bash" are left out. The row model must
        // agree with the list.
        QCOMPARE(s.model.conversation().size(), 3);
        QCOMPARE(s.model.conversationModel()->rowCount(), 3);
        QCOMPARE(s.model.messages().at(3).toolName, std::optional<QString>(QStringLiteral("Write")));

        // Each console line is flattened to `kind|text|running|failed`, so one comparison covers
        // all four fields and a mismatch prints readably.
        QStringList console;
        for (const auto& line : s.model.console())
            console << QStringLiteral("%1|%2|%3|%4")
                           .arg(int(line.kind))
                           .arg(line.text)
                           .arg(line.running)
                           .arg(line.failed);
        // Kind 0 is what was run, 1 its output and 2 its error output. When a command fails, the
        // mark sits on the command line itself; the error text below it is not marked. No line may
        // still be running.
        QCOMPARE(console, (QStringList{
                              "0|$ ls -la " + dir.path() + "|0|0",
                              "1|total 8\ndrwx------ A\n-rw------- b.txt|0|0",
                              "0|» Write: " + dir.path() + "/contas.csv|0|0",
                              "1|nome;valor\nluz;10\nagua;vencido|0|0",
                              "0|$ cat nada.txt|0|1",
                              "2|cat: nada.txt: No such file or directory|0|0",
                          }));
        // This item was pending after the first two events, so a later to-do call has replaced the
        // plan.
        QCOMPARE(s.model.plan().at(1).status, ChatViewModel::PlanItem::Status::done);

        // The three tools that ran have a step each; the to-do call feeds the plan and gets no
        // step.
        QCOMPARE(s.model.stage().size(), 3);
        // The kind of a step is settled after the event was handled, through the event loop. Both
        // waits must come before the artifacts are read below, since until then there may be none.
        QTRY_COMPARE(s.model.stage().at(0).kind, Kind::finder);
        QTRY_COMPARE(s.model.stage().at(1).kind, Kind::sheet);
        const auto& listing = s.model.stage().at(0);
        QCOMPARE(listing.status, ChatViewModel::StageStep::Status::ok);
        QCOMPARE(listing.artifact->path(), dir.path());
        QCOMPARE(listing.artifact->rows().size(), 2);
        QCOMPARE(listing.artifact->rows().at(0).name, QStringLiteral("A"));
        QCOMPARE(listing.artifact->rows().at(0).kind, QStringLiteral("folder"));
        QCOMPARE(listing.artifact->rows().at(1).kind, QStringLiteral("doc"));
        const auto& sheet = s.model.stage().at(1).artifact->sheetData();
        QCOMPARE(sheet.title, QStringLiteral("contas.csv"));
        QCOMPARE(sheet.columns, (QStringList{"nome", "valor"}));
        // Rows are counted from zero without the header: `nome;valor` gives the columns, `luz;10`
        // is row 0 and `agua;vencido` is row 1.
        QCOMPARE(sheet.vencRows, QSet<int>{1});
        const auto& failed = s.model.stage().at(2);
        QCOMPARE(failed.kind, Kind::shell);
        QCOMPARE(failed.status, ChatViewModel::StageStep::Status::error);
        // A failed step produces no artifact, so the current one is still the sheet of the step
        // before it.
        QVERIFY(!failed.artifact);
        QCOMPARE(s.model.currentArtifact()->kind(), Artifact::Case::Sheet);

        // Three steps in 61 whole seconds, counted from the prompt to the result on the manual
        // clock.
        QCOMPARE(s.model.lastRunSummary(), std::optional<ChatViewModel::RunSummary>({3, 61, true}));
        QCOMPARE(s.model.activity().phase, Phase::done);
    }

    void approvalGate_data()
    {
        QTest::addColumn<bool>("autoApprove");
        // The value -1 is never used as an answer: the row that has it approves automatically and
        // skips the branch that reads the column.
        QTest::addColumn<int>("answer"); // -1 none, 0 deny, 1 allow
        QTest::addColumn<QStringList>("responses");
        QTest::addColumn<int>("phase");
        QTest::newRow("automatic approval on")
            << true << -1 << QStringList{"req-1/tu-1/allow"} << int(Phase::acting);
        QTest::newRow("held, user allows")
            << false << 1 << QStringList{"req-1/tu-1/allow"} << int(Phase::acting);
        // The phase after the answer depends on it: an allowed tool goes on acting, while after a
        // denial the engine has to think again.
        QTest::newRow("held, user denies")
            << false << 0 << QStringList{"req-1/tu-1/deny"} << int(Phase::thinking);
    }

    void approvalGate()
    {
        QFETCH(bool, autoApprove);
        QFETCH(int, answer);
        QFETCH(QStringList, responses);
        QFETCH(int, phase);
        VuskSettings::shared().setAutoApproveAll(autoApprove);
        // The notifications object is shared by the whole process, so the spy is made before the
        // prompt arrives and counts only what this row posts.
        QSignalSpy posted(&InProcessNotifications::shared(), &InProcessNotifications::posted);

        Session s;
        s.say(QStringLiteral("apague"));
        feed(s.model, readFixture(QStringLiteral("turn_approval.jsonl")));
        // While the prompt is held nothing may reach the engine; the user is called by the waiting
        // phase, one activation of the cockpit, one in-process notification and one on the
        // desktop.
        if (!autoApprove) {
            QVERIFY(s.engine.responses.isEmpty());
            QCOMPARE(s.model.activity().phase, Phase::waiting);
            QCOMPARE(s.model.activity().step, std::optional<qint64>(1)); // changed in place
            QCOMPARE(s.model.pending()->summary, QStringLiteral("Bash"));
            QCOMPARE(s.model.pending()->toolName, QStringLiteral("Bash"));
            QCOMPARE(s.presenter.activations, 1);
            QCOMPARE(posted.size(), 1);
            QCOMPARE(posted.at(0).at(0).toString(), QStringLiteral("qx.approvalPending"));
            // The desktop notification travels over D-Bus to the fake server, so it arrives some
            // time later and has to be waited for. The in-process one is there at once.
            QTRY_COMPARE(m_notifications.shown,
                         QStringList{QStringLiteral("A Vandrelis precisa da sua aprovação|Bash")});
            s.model.respondApproval(answer == 1);
        }
        QCOMPARE(s.engine.responses, responses);
        QVERIFY(!s.model.pending());
        QCOMPARE(int(s.model.activity().phase), phase);
        // With nothing pending an answer must have no effect, in the automatic row as well;
        // otherwise a double click would answer the same request twice.
        s.model.respondApproval(true);
        QCOMPARE(s.engine.responses, responses);
        if (autoApprove) {
            QCOMPARE(posted.size(), 0);
            QCOMPARE(s.presenter.activations, 0);
        }
    }

    // Approvals are held in order of arrival and `pending()` is the first of them, so each answer
    // goes to that one and brings up the next.
    void severalHeldApprovalsAreAnsweredOnceEach()
    {
        Session s;
        s.say(QStringLiteral("limpe tudo"));
        feed(s.model, readFixture(QStringLiteral("turn_held_approvals.jsonl")));
        // The harmless one is allowed at once; the other subtype and the nameless prompts are ignored.
        QCOMPARE(s.engine.responses, QStringList{"req-2/tu-2/allow"});
        QCOMPARE(s.model.heldApprovals().size(), 2);
        QCOMPARE(s.model.pending()->requestId, QStringLiteral("req-1"));
        QCOMPARE(s.model.pending()->toolName, QStringLiteral("mcp__qx-vusk__vusk_calendar"));
        QCOMPARE(s.model.activity().phase, Phase::waiting);

        // Answering `req-1` moves `req-3` to the front. The phase stays waiting as long as one
        // approval is held, even though a tool has just been allowed.
        s.model.respondApproval(true);
        QCOMPARE(s.model.pending()->requestId, QStringLiteral("req-3"));
        QCOMPARE(s.model.activity().phase, Phase::waiting);
        s.model.respondApproval(false);
        // The third answer finds the list empty and is dropped, so the engine still has one
        // response per request.
        s.model.respondApproval(true);
        QCOMPARE(s.engine.responses,
                 (QStringList{"req-2/tu-2/allow", "req-1/tu-1/allow", "req-3/tu-3/deny"}));
        // The last answer given was a denial, hence thinking and not acting.
        QCOMPARE(s.model.activity().phase, Phase::thinking);
        QCOMPARE(s.model.approvalsModel()->rowCount(), 0);
    }

    // Prompts are judged strictly in turn. A long one is read on a worker, and the ones that
    // follow must wait for it even when they could be decided at once, or the user would see
    // approvals out of order.
    void longPromptsKeepTheOrderOfArrival()
    {
        Session s;
        s.say(QStringLiteral("organize"));
        // What had been answered each time an approval was held.
        QStringList heldAfter;
        // The recorder must be connected before the first prompt. It looks the approval up by its
        // row, so the entry has to be in `heldApprovals()` already when the row is announced.
        connect(s.model.approvalsModel(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int row) {
                    heldAfter << s.model.heldApprovals().at(row).requestId + u':' +
                                     s.engine.responses.join(u',');
                });
        // The four prompts mix both properties: 1 is long and dangerous, 2 short and harmless, 3
        // long and harmless, 4 short and dangerous. So 1 and 4 must be held, 2 and 3 allowed.
        s.model.handleEvent(prompt(QStringLiteral("1"), longCommand(QStringLiteral("rm -rf ~/Documentos"))));
        s.model.handleEvent(prompt(QStringLiteral("2"), QStringLiteral("ls -la")));
        s.model.handleEvent(prompt(QStringLiteral("3"), longCommand(QStringLiteral("echo fim"))));
        s.model.handleEvent(prompt(QStringLiteral("4"), QStringLiteral("sudo reboot")));
        // The first is still being read: the short ones behind it wait.
        QVERIFY(s.engine.responses.isEmpty());
        // Not even the first is pending yet, because its reading can only be handled once the
        // event loop runs.
        QVERIFY(!s.model.pending());

        QTRY_COMPARE(s.model.heldApprovals().size(), 2);
        // When 1 was held nothing had been answered; when 4 was held, 2 and 3 had both been
        // allowed. Holding 1 therefore does not block the prompts behind it, but its reading does.
        QCOMPARE(heldAfter, (QStringList{"req-1:", "req-4:req-2/tu-2/allow,req-3/tu-3/allow"}));
        // The dangerous command is the last line of the long text, so finding it in the reasons
        // shows that the text was read to its end.
        QVERIFY(s.model.pending()->reasons.value(0).contains(QStringLiteral("rm -rf")));
        QCOMPARE(s.model.activity().phase, Phase::waiting);
        // The answers go to `req-1` and then `req-4`, in the order they were held. The automatic
        // ones were written earlier and so come first in the list.
        s.model.respondApproval(false);
        s.model.respondApproval(true);
        QCOMPARE(s.engine.responses, (QStringList{"req-2/tu-2/allow", "req-3/tu-3/allow", "req-1/tu-1/deny",
                                                  "req-4/tu-4/allow"}));
    }

    // A reading that comes back after its prompt was dropped writes nothing and holds nothing.
    void longPromptDroppedWhileReadGetsNoLateAnswer_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("responses");
        // Only stop still has an engine to answer: it denies the prompt being read and also the
        // one waiting behind it. In the other rows nothing may be written.
        QTest::newRow("stop") << "stop" << QStringList{"req-1/tu-1/deny", "req-2/tu-2/deny"};
        QTest::newRow("the engine ends") << "ended" << QStringList();
        QTest::newRow("panic key") << "panic" << QStringList();
        QTest::newRow("sign-out") << "signOut" << QStringList();
        QTest::newRow("the model goes away") << "delete" << QStringList();
    }

    // The first prompt is on a worker and the second waits behind it when the turn is ended in one
    // of five ways; only then are the workers drained, so a late answer would have had its chance
    // to appear.
    void longPromptDroppedWhileReadGetsNoLateAnswer()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, responses);
        auto s = std::make_unique<Session>();
        s->say(QStringLiteral("organize"));
        s->model.handleEvent(prompt(QStringLiteral("1"), longCommand(QStringLiteral("rm -rf ~/Documentos"))));
        s->model.handleEvent(prompt(QStringLiteral("2"), QStringLiteral("sudo reboot")));
        QVERIFY(s->engine.responses.isEmpty());
        // Points to the engine whose responses are checked at the end; the branch that deletes a
        // model switches it to its own engine.
        RecordingEngine* engine = &s->engine;
        std::unique_ptr<RecordingEngine> keptEngine;
        if (end == QLatin1String("stop")) {
            s->model.stop();
        } else if (end == QLatin1String("ended")) {
            s->model.handleEngineEnded(false);
        } else if (end == QLatin1String("panic")) {
            s->model.abandonTurn();
        } else if (end == QLatin1String("signOut")) {
            s->model.signOut();
        } else {
            // The engine outlives the model, as the supervisor does in the app.
            keptEngine = std::make_unique<RecordingEngine>();
            // Made with `new` so that it can be destroyed while its reading is still under way.
            auto* model = new ChatViewModel(keptEngine.get());
            model->handleEvent(
                prompt(QStringLiteral("1"), longCommand(QStringLiteral("rm -rf ~/Documentos"))));
            delete model;
            engine = keptEngine.get();
        }
        // Without this the comparison would pass simply because the reading had not come back yet.
        drainWorkers();
        QCOMPARE(engine->responses, responses);
        // In this row the model in question is gone and the session's own turn was never ended, so
        // the checks below do not apply to it.
        if (end == QLatin1String("delete"))
            return;
        QVERIFY(!s->model.pending());
        QVERIFY(s->model.heldApprovals().isEmpty());

        // The gate is free again: the next prompt of the engine is read as usual.
        s->model.handleEvent(prompt(QStringLiteral("3"), longCommand(QStringLiteral("sudo reboot"))));
        // If the dropped reading still occupied the gate, this prompt would wait behind it for
        // good and the check would time out.
        QTRY_VERIFY(s->model.pending());
        QCOMPARE(s->model.pending()->requestId, QStringLiteral("req-3"));
        // The new prompt is held and not answered, so the responses are the same as before it.
        QCOMPARE(engine->responses, responses);
    }

    // A prompt sent during a turn appears in the transcript at once but reaches the engine only
    // after the turn ends and a wait of 300 ms, one prompt per turn.
    void queuedPromptsGoOutInOrder()
    {
        Session s;
        const QJsonObject result{{"type", "result"}};
        s.say(QStringLiteral("a"));
        s.say(QStringLiteral("b"));
        s.say(QStringLiteral("c"));
        QCOMPARE(s.model.pendingQueue(), (QStringList{"b", "c"}));
        QCOMPARE(s.texts(), (QStringList{"a", "b", "c"}));

        // The result takes "b" out of the queue and starts its wait. From here until it is sent,
        // "b" is neither in the queue nor with the engine.
        s.model.handleEvent(result);
        QCOMPARE(s.model.activity().phase, Phase::done);
        QCOMPARE(s.model.pendingQueue(), QStringList{"c"});
        // Sent while "b" waits its 0.3 s: it must not overtake "b" or "c".
        s.say(QStringLiteral("d"));
        QCOMPARE(s.engine.userMessages, QStringList{"a"});
        QCOMPARE(s.model.pendingQueue(), (QStringList{"c", "d"}));
        // One millisecond short of the wait nothing has gone out; the next one sends "b" and
        // starts a turn.
        s.clock.advance(299ms);
        QCOMPARE(s.engine.userMessages, QStringList{"a"});
        s.clock.advance(1ms);
        QCOMPARE(s.engine.userMessages, (QStringList{"a", "b"}));
        QCOMPARE(s.model.activity().phase, Phase::thinking);

        // Each result lets exactly one more prompt go: "c" in the first round, "d" in the second.
        for (int i = 0; i < 2; ++i) {
            s.model.handleEvent(result);
            s.clock.advance(300ms);
        }
        QCOMPARE(s.engine.userMessages, (QStringList{"a", "b", "c", "d"}));
        s.model.handleEvent(result);
        // With the queue empty the done phase runs its 2500 ms and falls back to idle, and no
        // prompt is sent a second time.
        s.clock.advance(2500ms);
        QCOMPARE(s.model.activity().phase, Phase::idle);
        QCOMPARE(s.engine.userMessages.size(), 4);
    }

    // After a result with an empty queue there is nothing to wait for: "b" goes out without the
    // clock moving. The error phase is covered where the engine fails to start.
    void promptInDoneOrErrorPhaseGoesAtOnce()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.model.handleEvent({{"type", "result"}});
        s.say(QStringLiteral("b"));
        QCOMPARE(s.engine.userMessages, (QStringList{"a", "b"}));
        QVERIFY(s.model.pendingQueue().isEmpty());
    }

    void engineFailsToStart_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("authenticated");
        // A missing token is not shown as an error: the phase returns to idle and the model counts
        // as signed out. A launch error keeps the sign-in and sets the error phase.
        QTest::newRow("no access token")
            << int(EngineSession::StartResult::notAuthenticated)
            << QStringLiteral("Entre na sua conta Vandrelis para conversar.") << int(Phase::idle) << false;
        QTest::newRow("launch error")
            << int(EngineSession::StartResult::failed)
            << QStringLiteral("Falha ao iniciar o engine: executável ausente") << int(Phase::error) << true;
    }

    void engineFailsToStart()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, phase);
        QFETCH(bool, authenticated);
        Session s;
        // Set before the prompt, because the engine is started by sending.
        s.engine.startResult = EngineSession::StartResult(result);
        s.engine.startError = QStringLiteral("executável ausente");
        s.say(QStringLiteral("oi"));
        QVERIFY(s.engine.userMessages.isEmpty());
        // The prompt stays in the transcript, followed by a system line with the reason, but it
        // never reaches the engine.
        QCOMPARE(s.texts(), (QStringList{"oi", message}));
        QCOMPARE(s.model.messages().at(1).role, Role::system);
        QCOMPARE(int(s.model.activity().phase), phase);
        if (phase == int(Phase::error))
            QCOMPARE(s.model.activity().errorText, QStringLiteral("executável ausente"));
        // `init()` saved a token, so where false is expected it is the engine's answer that ended
        // the sign-in state.
        QCOMPARE(s.model.isAuthenticated(), authenticated);
        // Not busy: the next prompt tries again at once.
        s.engine.startResult = EngineSession::StartResult::started;
        // Holds for the signed-out row too: sending is not blocked by that state, the start of the
        // engine decides. "oi" is not sent again afterwards.
        s.say(QStringLiteral("de novo"));
        QCOMPARE(s.engine.starts, 2);
        QCOMPARE(s.engine.userMessages, QStringList{"de novo"});
    }

    // When the engine cannot start for a queued prompt, no result will come to release the next
    // one. The rest of the queue is therefore dropped and the transcript says how many.
    void queuedPromptThatCannotStartDoesNotStrandTheRest()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.say(QStringLiteral("b"));
        s.say(QStringLiteral("c"));
        s.engine.startResult = EngineSession::StartResult::failed;
        s.engine.startError = QStringLiteral("sem engine");
        s.model.handleEvent({{"type", "result"}});
        s.clock.advance(300ms);
        QCOMPARE(s.model.activity().phase, Phase::error);
        QVERIFY(s.model.pendingQueue().isEmpty());
        // The first three lines are the prompts. "b" is covered by the start error, so only "c"
        // counts as dropped.
        QCOMPARE(s.texts().mid(3),
                 (QStringList{"Falha ao iniciar o engine: sem engine", "1 pedido na fila foi descartado"}));
        s.engine.startResult = EngineSession::StartResult::started;
        s.say(QStringLiteral("d"));
        QCOMPARE(s.engine.userMessages, (QStringList{"a", "d"}));
    }

    void signOutEmptiesTheConversation()
    {
        Session s;
        s.model.setInput(QString());
        s.say(QStringLiteral("faça"));
        // Leaves a tool turn unfinished and then adds an approval, so that stage, console, plan
        // and held approvals all have something to lose.
        feed(s.model, readFixture(QStringLiteral("turn_tools.jsonl"), QDir::tempPath()).mid(0, 3));
        feed(s.model, readFixture(QStringLiteral("turn_approval.jsonl")));
        // Sent while an approval is waiting, so it is queued. It is the one prompt reported as
        // dropped below.
        s.say(QStringLiteral("depois"));
        s.model.setInput(QStringLiteral("rascunho"));
        QVERIFY(s.model.pending());

        s.model.signOut();
        QCOMPARE(s.engine.panics, QStringList{"user_signed_out"});
        QVERIFY(!KeychainStore::shared().oauthToken());
        QVERIFY(!s.model.isAuthenticated());
        // The notices are written after the transcript was emptied, so they are all that remains
        // of it.
        QCOMPARE(s.texts(), (QStringList{"Execução interrompida.", "1 pedido na fila foi descartado"}));
        QVERIFY(s.model.stage().isEmpty());
        QVERIFY(s.model.console().isEmpty());
        QVERIFY(s.model.plan().isEmpty());
        QVERIFY(s.model.pendingQueue().isEmpty());
        QVERIFY(!s.model.pending());
        QVERIFY(!s.model.lastRunSummary());
        QTRY_VERIFY(!s.model.currentArtifact()); // a listing still being read is not attached
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity());
        // The draft belongs to the user and not to the conversation, so it survives.
        QCOMPARE(s.model.input(), QStringLiteral("rascunho"));
        QVERIFY(!s.model.hasStreamingBubble());
        QVERIFY(!s.model.streamingMessageId());

        // A late event of the stopped engine is still mapped.
        s.model.handleEvent(readFixture(QStringLiteral("turn_text_only.jsonl")).at(1));
        QCOMPARE(s.texts().last(), QStringLiteral("Olá"));
    }

    void signIn()
    {
        Session s;
        int flows = 0;
        bool succeed = false;
        // The flow waits 5 ms of real time, not of the manual clock, so the signing-in state can
        // be seen. The captures live in the lambda and not in the coroutine, so the flow has to
        // stay set until an attempt has ended; the waits below see to that.
        s.model.setSignInFlow([&](auto) -> QCoro::Task<ChatViewModel::SignInOutcome> {
            ++flows;
            QTimer timer;
            timer.start(5ms);
            co_await timer;
            co_return ChatViewModel::SignInOutcome{succeed,
                                                   succeed ? QString() : QStringLiteral("state mismatch")};
        });
        // `init()` has saved a token, so the session starts signed in. Nothing is under way, so
        // signing out adds no line to the transcript.
        s.model.signOut();
        s.model.signIn();
        // A second call during a running attempt is ignored, which is why only one flow is
        // counted.
        s.model.signIn();
        QVERIFY(s.model.signingIn());
        QTRY_VERIFY(!s.model.signingIn());
        QCOMPARE(flows, 1);
        QVERIFY(!s.model.isAuthenticated());

        succeed = true;
        s.model.signIn();
        QTRY_VERIFY(!s.model.signingIn());
        QVERIFY(s.model.isAuthenticated());
        QCOMPARE(s.texts(), (QStringList{"Login falhou: state mismatch", "✅ Conectado. Pode conversar."}));
        // Signing in does not start the engine; that is left to the first prompt.
        QCOMPARE(s.engine.starts, 0);
    }

    // With no browser the attempt ends for the user at once (button back, reason and address
    // shown); its wait for the address opened by hand goes on until it ends or a new attempt
    // replaces it.
    void browserFailureEndsTheAttemptAtOnce_data()
    {
        // What happens after the browser failed: the address is opened by hand, the wait runs out,
        // or the user tries again.
        QTest::addColumn<QString>("then");
        QTest::newRow("address opened by hand") << "redirect";
        QTest::newRow("wait runs out") << "timeout";
        QTest::newRow("Entrar again") << "again";
    }

    void browserFailureEndsTheAttemptAtOnce()
    {
        QFETCH(QString, then);
        Session s;
        s.model.signOut();
        std::vector<std::shared_ptr<ChatViewModel::SignInAttempt>> attempts;
        // One per attempt, running for an hour: start(0) makes the attempt answer.
        std::vector<std::unique_ptr<QTimer>> gates;
        int cancels = 0;
        int finished = 0;
        bool succeed = false;
        // Each call adds one gate and one attempt with the same index, so `gates[n]` ends what
        // `attempts[n]` belongs to.
        s.model.setSignInFlow([&](std::shared_ptr<ChatViewModel::SignInAttempt> attempt)
                                  -> QCoro::Task<ChatViewModel::SignInOutcome> {
            // The timer is owned by the vector, so the test can fire it while the flow is
            // suspended. It is held by pointer because the vector may move its elements when it
            // grows.
            QTimer* gate = gates.emplace_back(std::make_unique<QTimer>()).get();
            gate->setSingleShot(true);
            gate->start(std::chrono::hours(1));
            bool cancelled = false;
            // `cancelled` lives in the coroutine, so `cancel` may be called only until the flow
            // has returned. It does not end the flow on the spot: the gate fires on a later pass
            // of the event loop, which leaves time for a new attempt to start first.
            attempt->cancel = [&cancels, &cancelled, gate] {
                ++cancels;
                cancelled = true;
                gate->start(0);
            };
            attempts.push_back(attempt);
            co_await *gate;
            ++finished;
            // A cancelled attempt reports failure even when `succeed` was already set for the one
            // that replaces it.
            co_return ChatViewModel::SignInOutcome{succeed && !cancelled, QStringLiteral("listener")};
        });
        const QString address = QStringLiteral("https://x.example/oauth/authorize?state=s");
        s.model.signIn();
        QVERIFY(s.model.signingIn());
        // `attempts[0]` exists here because the flow runs up to its first wait inside `signIn()`.
        attempts[0]->browserFailed(QStringLiteral("xdg-open terminou com o código 3"), address);
        QVERIFY(!s.model.signingIn());
        QCOMPARE(s.model.signInError(),
                 QStringLiteral("Não foi possível abrir o navegador (xdg-open terminou com o "
                                "código 3). Abra este endereço em um navegador para entrar:"));
        // The address is kept apart from the error text, so it can be shown and cleared on its
        // own.
        QCOMPARE(s.model.signInAddress(), address);
        const QString failed = QStringLiteral(
            "Login falhou: não foi possível abrir o navegador (xdg-open terminou com o código 3)");
        QCOMPARE(s.texts(), QStringList{failed});

        if (then == QLatin1String("redirect")) {
            succeed = true;
            // Restarting the gate with 0 stands for the redirect arriving: the first attempt,
            // already over for the user, still completes the sign-in and clears both error and
            // address.
            gates[0]->start(0);
            QTRY_VERIFY(s.model.isAuthenticated());
            QCOMPARE(s.model.signInError(), QString());
            QCOMPARE(s.model.signInAddress(), QString());
            QCOMPARE(s.texts(), (QStringList{failed, "✅ Conectado. Pode conversar."}));
        } else if (then == QLatin1String("timeout")) {
            gates[0]->start(0);
            QTRY_COMPARE(finished, 1);
            QVERIFY(!s.model.isAuthenticated());
            // The reason stays on show while the address goes, and the transcript gets no second
            // failure line for the same attempt.
            QVERIFY(!s.model.signInError().isEmpty());
            QCOMPARE(s.model.signInAddress(), QString()); // it leads nowhere now
            QCOMPARE(s.texts(), QStringList{failed});
        } else {
            succeed = true;
            s.model.signIn();
            // The new attempt cancels the earlier one before `signIn()` returns, exactly once.
            QCOMPARE(cancels, 1);
            QVERIFY(s.model.signingIn());
            QCOMPARE(s.model.signInAddress(), QString());
            QTRY_COMPARE(finished, 1);
            QVERIFY(s.model.signingIn()); // the earlier attempt's end changes nothing
            // A late browser failure of the replaced attempt must not bring its address back or
            // end the current attempt.
            attempts[0]->browserFailed(QStringLiteral("tarde"), address);
            QCOMPARE(s.model.signInAddress(), QString());
            gates[1]->start(0);
            QTRY_VERIFY(s.model.isAuthenticated());
            QCOMPARE(s.texts(), (QStringList{failed, "✅ Conectado. Pode conversar."}));
        }
        QVERIFY(!s.model.signingIn());
    }

    void signInFlowThatThrowsStillEnds()
    {
        Session s;
        s.model.signOut();
        // The exception is thrown after a wait, so it comes back through the task and not out of
        // `signIn()`. It must end the attempt and give its text as the reason, or the button would
        // stay blocked.
        s.model.setSignInFlow([](auto) -> QCoro::Task<ChatViewModel::SignInOutcome> {
            QTimer timer;
            timer.start(5ms);
            co_await timer;
            throw std::runtime_error("listener closed");
        });
        s.model.signIn();
        QTRY_VERIFY(!s.model.signingIn());
        QVERIFY(!s.model.isAuthenticated());
        QCOMPARE(s.texts(), QStringList{"Login falhou: listener closed"});
    }

    void stopAnswersHeldApprovalsAndEmptiesQueue()
    {
        Session s;
        s.say(QStringLiteral("apague"));
        feed(s.model, readFixture(QStringLiteral("turn_approval.jsonl")));
        s.say(QStringLiteral("x"));
        s.say(QStringLiteral("y"));
        s.model.stop();
        // The held prompt gets a denial, so the request does not stay open, and then the engine is
        // stopped with its reason.
        QCOMPARE(s.engine.responses, QStringList{"req-1/tu-1/deny"});
        QCOMPARE(s.engine.panics, QStringList{"user_pressed_stop"});
        QVERIFY(!s.model.console().at(0).running);
        QVERIFY(!s.model.pending());
        QVERIFY(s.model.pendingQueue().isEmpty());
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity());
        // The approval went with the turn, so an answer given too late writes nothing.
        s.model.respondApproval(true);
        QCOMPARE(s.engine.responses.size(), 1);

        // The model is ready again at once; "x" and "y" were dropped and never reach the engine.
        s.say(QStringLiteral("de novo"));
        QCOMPARE(s.engine.userMessages, (QStringList{"apague", "de novo"}));
    }

    void abandonTurnEndsTurnQueueAndApprovalsWithoutTheEngine()
    {
        Session s;
        s.say(QStringLiteral("apague"));
        feed(s.model, readFixture(QStringLiteral("turn_approval.jsonl")));
        s.say(QStringLiteral("x"));
        s.model.abandonTurn();
        // The engine is already gone: nothing is written to it.
        QVERIFY(s.engine.responses.isEmpty());
        QVERIFY(s.engine.panics.isEmpty());
        QVERIFY(!s.model.console().at(0).running);
        QVERIFY(!s.model.pending());
        QVERIFY(s.model.pendingQueue().isEmpty());
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity());
        // 3 s covers both the 300 ms before a queued prompt and the 2.5 s of the done phase, so
        // anything left scheduled would have run.
        s.clock.advance(3s);
        QCOMPARE(s.engine.userMessages, QStringList{"apague"});
    }

    void stopCancelsAQueuedDispatch()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.say(QStringLiteral("b"));
        // Takes "b" from the queue and starts its wait, so emptying the queue alone would not hold
        // it back; the scheduled sending has to be cancelled as well.
        s.model.handleEvent({{"type", "result"}});
        s.model.stop();
        s.clock.advance(3s);
        QCOMPARE(s.engine.userMessages, QStringList{"a"});
        QCOMPARE(s.model.activity().phase, Phase::idle);
    }

    // Every way a turn is stopped ends it whole: the steps under way fail with a reason (their
    // cards stop counting), the open bubble closes, held approvals go, the transcript says once
    // that the turn stopped and how many queued prompts were dropped, and nothing runs later.
    void everyStopEndsTheTurn_data()
    {
        // `how` names the way the turn ends, `queued` the prompts waiting; 1 and 2 are both used
        // because the line about dropped prompts differs for singular and plural.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("stoppedLine");
        QTest::addColumn<QStringList>("answers");
        const QString byUser = QStringLiteral("Execução interrompida.");
        const QString byEngine = QStringLiteral("O engine encerrou; a execução foi interrompida.");
        QTest::newRow("Parar") << "stop" << false << 2 << byUser << QStringList();
        // Only stop writes a denial. In the other rows that hold an approval it goes without an
        // answer.
        QTest::newRow("Parar during an approval")
            << "stop" << true << 1 << byUser << QStringList{"req-2/tu-2/deny"};
        QTest::newRow("panic key during an approval") << "panic" << true << 2 << byUser << QStringList();
        QTest::newRow("engine exits") << "crash" << false << 1 << byEngine << QStringList();
        QTest::newRow("engine exits during an approval") << "crash" << true << 2 << byEngine << QStringList();
        // No branch of the test handles this value: the model learns of it solely from the
        // engine's end.
        QTest::newRow("engine stopped from outside") << "killed" << false << 2 << byUser << QStringList();
        QTest::newRow("sign-out during an approval") << "signOut" << true << 1 << byUser << QStringList();
    }

    void everyStopEndsTheTurn()
    {
        QFETCH(QString, how);
        QFETCH(bool, approval);
        QFETCH(int, queued);
        QFETCH(QString, stoppedLine);
        QFETCH(QStringList, answers);
        Session s;
        s.say(QStringLiteral("faça"));
        s.model.handleEvent(
            ev(R"({"type":"assistant","message":{"content":[{"type":"text","text":"Vou olhar."},
            {"type":"tool_use","id":"tu-1","name":"Bash","input":{"command":"ls"}}]}})"));
        // The result names no tool use id and still finishes the step under way, so `tu-1` is
        // complete before the second command starts.
        s.model.handleEvent(
            ev(R"({"type":"user","message":{"content":[{"type":"tool_result","content":"a.txt"}]}})"));
        // This step gets no result, so it is the one under way when the turn is stopped.
        s.model.handleEvent(ev(R"({"type":"assistant","message":{"content":[
            {"type":"tool_use","id":"tu-2","name":"Bash","input":{"command":"sudo rm -rf /tmp/velho"}}]}})"));
        if (approval)
            s.model.handleEvent(ev(R"({"type":"control_request","request_id":"req-2","request":{
                "subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"tu-2","input":{"command":"sudo rm -rf /tmp/velho"}}})"));
        s.model.handleEvent(ev(R"({"type":"stream_event","event":{"delta":{"text":"Agora"}}})"));
        QVERIFY(s.model.hasStreamingBubble());
        // The turn is running, so each of these lands in the queue.
        for (int i = 0; i < queued; ++i)
            s.say(QStringLiteral("depois %1").arg(i));

        if (how == QLatin1String("stop")) {
            s.model.stop();
        } else if (how == QLatin1String("panic")) {
            // The engine is stopped first and the model told afterwards, which is why the model
            // must not write to it.
            s.engine.panicStop(QStringLiteral("user_pressed_panic_hotkey"));
            s.model.abandonTurn();
        } else if (how == QLatin1String("signOut")) {
            s.model.signOut();
        }
        // The engine's end is told last, as the supervisor tells it.
        s.engine.onEnded(how == QLatin1String("crash") ? false : true);
        // The engine's end reaches the model through the event loop. For an exit or an outside
        // stop it is the only news the model gets, so the reset has to be waited for.
        QTRY_COMPARE(s.model.activity(), ChatViewModel::AgentActivity());

        QCOMPARE(s.engine.responses, answers);
        QVERIFY(!s.model.pending());
        QVERIFY(s.model.pendingQueue().isEmpty());
        QVERIFY(!s.model.hasStreamingBubble());
        for (const auto& step : s.model.stage())
            QVERIFY(step.status != ChatViewModel::StageStep::Status::running);
        for (const auto& line : s.model.console())
            QVERIFY(!line.running);
        // Sign-out empties stage and console, so there are no steps left to look at.
        if (how != QLatin1String("signOut")) {
            QCOMPARE(s.model.stage().size(), 2);
            // A step that finished before the stop keeps its result; only the one under way is
            // failed, with the reason as its output.
            QCOMPARE(s.model.stage().at(0).status, ChatViewModel::StageStep::Status::ok);
            QCOMPARE(s.model.stage().at(1).status, ChatViewModel::StageStep::Status::error);
            QCOMPARE(s.model.stage().at(1).output, QStringLiteral("interrompido"));
            QVERIFY(s.model.console().last().failed);
        }
        const QString dropped = queued == 1
                                    ? QStringLiteral("1 pedido na fila foi descartado")
                                    : QStringLiteral("%1 pedidos na fila foram descartados").arg(queued);
        // Most rows report the end twice, first by the action and then by the engine. Each line
        // must still appear exactly once.
        QCOMPARE(s.texts().count(stoppedLine), 1);
        QCOMPARE(s.texts().count(dropped), 1);
        // The stop is told before the dropped prompts, and nothing follows them.
        QCOMPARE(s.texts().mid(s.texts().size() - 2), (QStringList{stoppedLine, dropped}));

        // Moves past every wait and handles what is left in the event loop; neither may send a
        // queued prompt or start a new activity.
        s.clock.advance(3s);
        QCoreApplication::processEvents();
        QCOMPARE(s.engine.userMessages, QStringList{"faça"});
        QCOMPARE(s.model.activity(), ChatViewModel::AgentActivity());
    }

    // Events the stopped engine had already written are still mapped; a tool call among them is
    // ended by the engine's exit, and the stop is not told twice.
    void lateToolCallAfterStopEndsWithTheEngine()
    {
        Session s;
        s.say(QStringLiteral("faça"));
        s.model.stop();
        s.model.handleEvent(ev(R"({"type":"assistant","message":{"content":[
            {"type":"tool_use","id":"tu-1","name":"Bash","input":{"command":"ls"}}]}})"));
        // The late tool call puts the model back to acting although the turn was stopped, so
        // without the engine's end it would stay busy.
        QCOMPARE(s.model.activity().phase, Phase::acting);
        s.engine.onEnded(true);
        // The end fails the late step and resets the activity, but adds no second line about the
        // stop.
        QTRY_COMPARE(s.model.activity(), ChatViewModel::AgentActivity());
        QCOMPARE(s.model.stage().at(0).status, ChatViewModel::StageStep::Status::error);
        QCOMPARE(s.texts().count(QStringLiteral("Execução interrompida.")), 1);
    }

    // A stop with nothing under way says nothing.
    void stopWhileIdleSaysNothing()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.model.handleEvent({{"type", "result"}});
        // The result already ended the turn, so neither this stop nor the engine's end has
        // anything to report.
        s.model.stop();
        s.engine.onEnded(true);
        QCoreApplication::processEvents();
        QCOMPARE(s.texts(), QStringList{"a"});
    }

    void panicDuringQueuedWaitDispatchesNothing()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.say(QStringLiteral("b"));
        s.say(QStringLiteral("c"));
        s.model.handleEvent({{"type", "result"}});
        // Calls the handler directly, so the end is dealt with at once. "b" was in its 300 ms wait
        // and "c" in the queue: both are dropped, which makes the 2 in the line below.
        s.model.handleEngineEnded(true);
        s.clock.advance(3s);
        QCOMPARE(s.engine.userMessages, QStringList{"a"});
        QVERIFY(s.model.pendingQueue().isEmpty());
        QCOMPARE(s.model.activity().phase, Phase::idle);
        // The prompt already taken from the queue counts; no turn ran, so none is said stopped.
        QCOMPARE(s.texts().mid(3), QStringList{"2 pedidos na fila foram descartados"});
    }

    void engineEndBetweenTurnsChangesNothing()
    {
        Session s;
        s.say(QStringLiteral("a"));
        s.model.handleEvent({{"type", "result"}});
        // An engine that exits after the result interrupts nothing: the done phase goes on as it
        // was and no line or summary is made.
        s.model.handleEngineEnded(false);
        QCOMPARE(s.model.activity().phase, Phase::done);
        QVERIFY(!s.model.lastRunSummary());
    }

    void eventsAreDeferredAndDroppedAfterTheModel()
    {
        // Built without a `Session` so that the model can be deleted while its engine lives on.
        RecordingEngine engine;
        auto* model = new ChatViewModel(&engine);
        // The engine's callback only queues the event, so there is no message until the event loop
        // has run.
        engine.onEvent(ev(R"({"type":"stream_event","event":{"delta":{"text":"oi"}}})"));
        QVERIFY(model->messages().isEmpty());
        QTRY_COMPARE(model->messages().size(), 1);
        // Queued and not yet delivered when the model is deleted. The following pass of the event
        // loop must drop it and not call into the dead model.
        engine.onEvent(QJsonObject{{"type", "result"}});
        delete model;
        QCoreApplication::processEvents();
    }

    void malformedEventsDoNothing()
    {
        Session s;
        s.say(QStringLiteral("oi"));
        // The fixture is fed in the middle of a turn, so it also shows that bad events do not end
        // or change the phase.
        feed(s.model, readFixture(QStringLiteral("turn_malformed.jsonl")));
        QCOMPARE(s.texts(), QStringList{"oi"});
        QVERIFY(s.model.stage().isEmpty());
        QCOMPARE(s.model.activity().phase, Phase::thinking);
    }

    void borderIsToldOnEveryWrite()
    {
        Session s;
        s.model.handleEvent({{"type", "result"}});
        s.model.handleEvent({{"type", "result"}});
        // Two results in a row leave the border off both times, and it is told both times.
        QCOMPARE(s.border.calls, (QList<bool>{false, false}));
        feed(s.model, readFixture(QStringLiteral("turn_approval.jsonl")).mid(0, 1));
        // The first two calls were checked above. The single event fed here writes the activity
        // four times, the first of them with the border still off.
        QCOMPARE(s.border.calls.mid(2), (QList<bool>{false, true, true, true}));
    }

    void derivedProperties()
    {
        Session s;
        // An empty piece already creates the row and its id, but an empty row does not count as a
        // streaming bubble.
        s.model.handleEvent(ev(R"({"type":"stream_event","event":{"delta":{"text":""}}})"));
        QVERIFY(!s.model.hasStreamingBubble());
        QCOMPARE(s.model.streamingMessageId(), std::optional<QUuid>(s.model.messages().at(0).id));
        // Two blocks of an event join in the row that is open, giving "ab" and no second message.
        s.model.handleEvent(ev(
            R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})"));
        QCOMPARE(s.texts(), QStringList{"ab"});
        QVERIFY(s.model.hasStreamingBubble());
        // A mixed tool result is split: the image becomes a message of its own, while the texts
        // around it are joined into one console line.
        s.model.handleEvent(ev(R"({"type":"user","message":{"content":[{"type":"tool_result","content":[
            {"type":"text","text":"a"},{"type":"image","source":{"data":"iVBO"}},{"type":"text","text":"b"}]}]}})"));
        QCOMPARE(s.model.messages().at(1).text, QStringLiteral("🖼️ screenshot"));
        QCOMPARE(s.model.messages().at(1).imageBase64, std::optional<QString>(QStringLiteral("iVBO")));
        QCOMPARE(s.model.console().at(0).text, QStringLiteral("ab"));
        // There are two messages, but the screenshot row is not part of the conversation.
        QCOMPARE(s.model.conversation().size(), 1);
    }

private:
    // `QDBusConnection` has no default constructor, so this is only a placeholder until
    // `initTestCase()` connects to the session bus.
    QDBusConnection m_bus{QString()};
    FakeNotifications m_notifications;
};

// The main function without a GUI: the event loop needed for timers, D-Bus and deferred events is
// there, and no display is required.
QTEST_GUILESS_MAIN(TestChatTurns)
#include "tst_chat_turns.moc"
