// How one tool call is shown: summary, console text, step kind, title, command and application;
// the plan; the search results and output cuts of a result; which calls wait for the user.

#include "ConversationTestSupport.h"
#include "ApprovalGate.h"
#include "GateCommands.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ShardedTest.h"

#include <QJsonArray>

using Kind = ChatViewModel::StageStep::Kind;
using Status = ChatViewModel::PlanItem::Status;

namespace {

std::optional<QJsonObject> input(const QString& json)
{
    if (json == QLatin1String("-"))
        return std::nullopt;
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QJsonObject toolResult(const QString& text, bool isError = false)
{
    return QJsonObject{{"type", "user"},
                       {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                                  {"content", text},
                                                                                  {"is_error", isError}}}}}}};
}

QJsonObject toolUse(const QString& name, const QJsonObject& in)
{
    return QJsonObject{
        {"type", "assistant"},
        {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                                {"type", "tool_use"}, {"name", name}, {"input", in}}}}}}};
}

struct VerdictRow
{
    const char* tag;
    QString name;
    QString in;
    bool held;
};

// Which calls wait for the user: by the tool's name, its operation, a command text or host mode.
const QList<VerdictRow>& verdictRows()
{
    static const QList<VerdictRow> rows{
        {"ls", "Bash", R"({"command":"ls -la"})", false},
        {"sudo", "Bash", R"({"command":"sudo apt update"})", true},
        {"rm -r", "Bash", R"({"command":"RM -R x"})", true},
        {"bare sudo", "Bash", R"({"command":"sudo"})", false},
        {"ends in delete", "Bash", R"({"command":"git branch delete"})", false},
        {"schedule Create", "vusk_schedule", R"({"op":"Create"})", true},
        {"schedule cancel", "vusk_schedule", R"({"op":"cancel"})", true},
        {"schedule list", "vusk_schedule", R"({"op":"list"})", false},
        {"calendar delete", "vusk_calendar", R"({"op":"delete"})", true},
        {"calendar cancel", "vusk_calendar", R"({"op":"cancel"})", false},
        {"keyword in a word", "ResendMail", "{}", true},
        {"pay", "x_PAYMENT", "-", true},
        {"kill", "skillful", "-", true},
        {"keystroke return", "vusk_applescript", R"({"script":"Keystroke Return"})", true},
        {"key code 36", "vusk_applescript", R"({"script":"key code 36"})", true},
        {"mailto", "vusk_applescript", R"({"script":"open location \u0022mailto:a@b\u0022"})", true},
        {"whatsapp", "x", R"({"command":"xdg-open whatsapp:x"})", true},
        {"command before script", "x", R"({"command":"ls","script":"rm -rf /"})", false},
        {"command not text", "x", R"({"command":1,"script":"rm -rf /"})", true},
        {"push by a + refspec", "Bash", R"({"command":"git push origin +main"})", true},
        {"push --mirror", "Bash", R"({"command":"git push --mirror"})", true},
        {"host mode", "x", R"({"mode":"host"})", true},
        {"Host mode", "x", R"({"mode":"Host"})", false},
        {"nothing", "Read", "-", false},
    };
    return rows;
}

// Commands that ask in every spelling the shell runs the same.
const QList<std::pair<const char*, const char*>>& spellingsThatAsk()
{
    static const QList<std::pair<const char*, const char*>> rows{
        {"flags swapped", "rm -fr ~/x"},
        {"capital R", "rm -Rf ~/x"},
        {"flags apart", "rm -r -f ~/x"},
        {"flags after the operand", "rm ~/x -rf"},
        {"other flags grouped in", "rm -vfr ~/x"},
        {"long form", "rm --recursive ~/x"},
        {"long form shortened", "rm --rec --force ~/x"},
        {"path to the program", "/bin/rm -r x"},
        {"after another command", "cd / && rm -rf x"},
        {"in a pipeline", "find . | xargs rm -r"},
        {"backslash in the word", "r\\m -rf ~"},
        {"single quotes", "'rm' -rf ~"},
        {"quotes inside the flags", "rm -r'f' ~"},
        {"line continuation", "rm -\\\nrf ~"},
        {"sudo and a tab", "sudo\tls"},
        {"sudo and a line feed", "sudo\nls"},
        {"double-quoted sudo", "\"sudo\" ls"},
        {"sudo by path", "/usr/bin/sudo ls"},
        {"delete and a line feed", "delete\nfrom t"},
        {"drop table spread out", "psql -c 'DROP   TABLE t'"},
        {"key code with tabs", "key\tcode\t36"},
        {"push -f", "git push -f origin main"},
        {"push flags grouped", "git push -uf origin main"},
        {"force-with-lease", "git push --force-with-lease"},
        {"force-with-lease shortened with value", "git push --force-w=main:abc"},
        {"force after the refs", "git push origin main --force"},
        {"git with a directory", "git -C ~/repo push -f"},
        {"mkfs variant", "mkfs.ext4 /dev/sdb1"},
        // Redirections stand outside the words and never part the command.
        {"2>&1 between rm and its flags", "rm 2>&1 -rf ~/Documentos"},
        {"> glued to rm", "rm>/dev/null -rf ~/Documentos"},
        {"< glued to rm", "rm</dev/null -rf ~/Documentos"},
        {"&> glued to rm", "rm&>/dev/null -rf ~/Documentos"},
        {"2>&1 between the flags", "rm -f 2>&1 -r ~/Documentos"},
        {"2>&1 before --force", "git push origin main 2>&1 --force"},
        {"redirection before the subcommand", "git 2>/dev/null push -f"},
        {"{name} redirection before the subcommand", "git {fd}>/dev/null push --force"},
        {"redirection before an option's value", "git -C 2>&1 ~/repo push -f"},
        {"a target that reads as --", "rm 2>-- -rf ~/Documentos"},
        {"redirection inside a phrase", "sudo>/dev/null reboot"},
        {"a quoted operator is a word", "rm '>' -rf ~/Documentos"},
        {"here-string run by a shell", "bash <<< 'rm -rf ~/Documentos'"},
        // $'…' and $"…" quote as '…' and "…" do; $'…' decodes its escapes.
        {"$'rm'", "$'rm' -rf ~/Documentos"},
        {"$\"rm\"", "$\"rm\" -rf ~/Documentos"},
        {"hex escape", "$'\\x72m' -rf ~/Documentos"},
        {"octal and \\u escapes", "$'\\162\\u006d' -rf ~/Documentos"},
        {"capitals decoded", "$'\\x52M' -rf ~/Documentos"},
        {"NUL ends the string", "$'rm\\0junk' -rf ~/Documentos"},
        {"escaped quote opens nothing", "echo \\\" ; $'\\x72m' -rf ~/Documentos"},
        {"escaped quote closes nothing", "echo \"a\\\"b\" ; $'\\x72m' -rf ~/Documentos"},
        {"escaped quote inside $'…'", "echo $'\\'' ; $'\\x72m' -rf ~/Documentos"},
        {"drop table in $'…'", "psql -c $'DROP\\x20TABLE t'"},
        // A quote the character-level reading takes for one where the shell does not (in a
        // here-document's body; a comment's is none) misleads its reading of the quotes after it:
        // "$'" here opens none, and "-\rf" is still "-rf".
        {"escapes read as written too", "# it's\necho '$' ; rm -\\rf ~/Documentos ; echo ''"},
        {"escapes read as written too, after a body",
         "cat <<E\nit's\nE\necho '$' ; rm -\\rf ~/Documentos ; echo ''"},
        // A command goes on after a substitution inside it, which may give nothing.
        {"$( ) between rm and its flags", "rm $(true) -rf ~/Documentos"},
        {"backquotes between rm and its flags", "rm `true` -rf ~/Documentos"},
        {"$( ) glued to rm", "rm$(true) -rf ~/Documentos"},
        {"$( ) before the subcommand", "git $(true) push --force"},
        {"rm inside $( ) inside backquotes", "echo `echo $(rm -rf ~/Documentos)`"},
        // A quoted separator may be an argument.
        {"quoted ;", "rm ';' -rf ~/Documentos"},
        {"escaped ;", "rm \\; -rf ~/Documentos"},
        {"decoded line feed", "rm $'\\n' -rf ~/Documentos"},
    };
    return rows;
}

// Where the words of a shell command end, out of quotes: at the start, between words, at the end.
QList<qsizetype> wordEnds(const QString& command)
{
    QList<qsizetype> ends{0};
    enum class Quote { none, single, dbl, ansi } quote = Quote::none;
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quote == Quote::single) {
            quote = c == u'\'' ? Quote::none : quote;
            continue;
        }
        if (c == u'\\' && quote != Quote::single) {
            inWord = true;
            ++i;
            continue;
        }
        if (quote != Quote::none) {
            if (c == (quote == Quote::dbl ? u'"' : u'\''))
                quote = Quote::none;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                ends << i;
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\'')
            quote = i > 0 && command[i - 1] == u'$' ? Quote::ansi : Quote::single;
        else if (c == u'"')
            quote = Quote::dbl;
    }
    if (inWord)
        ends << command.size();
    return ends;
}

} // namespace

class TestToolCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>()); }

    void describeTool_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("summary");
        QTest::newRow("click") << "computer"
                               << R"({"action":"left_click","coordinate":[512,384]})"
                               << "computer.left_click em [512, 384]";
        QTest::newRow("type") << "computer"
                              << R"({"action":"type","text":"olá"})"
                              << "computer.type \"olá\"";
        QTest::newRow("screenshot") << "computer"
                                    << R"({"action":"screenshot"})"
                                    << "computer.screenshot";
        QTest::newRow("empty coordinate") << "computer"
                                          << R"({"action":"a","coordinate":[]})"
                                          << "computer.a em []";
        QTest::newRow("fraction drops coordinate") << "computer"
                                                   << R"({"action":"a","coordinate":[512.5,3]})"
                                                   << "computer.a";
        QTest::newRow("string in coordinate") << "computer"
                                              << R"({"action":"a","coordinate":["1",2]})"
                                              << "computer.a";
        QTest::newRow("capital name") << "Computer"
                                      << R"({"action":"a"})"
                                      << "Computer";
        QTest::newRow("no action") << "computer"
                                   << R"({"text":"x"})"
                                   << "computer";
        QTest::newRow("no input") << "computer"
                                  << "-"
                                  << "computer";
        QTest::newRow("other tool") << "Bash"
                                    << R"({"command":"ls"})"
                                    << "Bash";
    }

    void describeTool()
    {
        QFETCH(QString, name);
        QFETCH(QString, in);
        QFETCH(QString, summary);
        QCOMPARE(ChatViewModel::describeTool(name, input(in)), summary);
    }

    void cmdLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("line");
        QTest::newRow("apps activate") << "mcp__qx-vusk__vusk_apps"
                                       << R"({"op":"activate","name":"Safari"})"
                                       << "» app: activate Safari";
        QTest::newRow("apps list") << "mcp__qx-vusk__vusk_apps"
                                   << R"({"op":"list"})"
                                   << "» app: list";
        QTest::newRow("apps empty") << "mcp__qx-vusk__vusk_apps"
                                    << "{}"
                                    << "» app: …";
        QTest::newRow("apps action and bundle") << "vusk_apps"
                                                << R"({"action":"open","bundleId":"org.x"})"
                                                << "» app: open org.x";
        QTest::newRow("command wins") << "mcp__qx-vusk__vusk_applescript"
                                      << R"({"command":"ls","script":"x"})"
                                      << "$ ls";
        QTest::newRow("applescript") << "mcp__qx-vusk__vusk_applescript"
                                     << R"({"script":"beep"})"
                                     << "osascript ⟶\nbeep";
        QTest::newRow("applescript without script") << "mcp__qx-vusk__vusk_applescript"
                                                    << R"({"query":"q"})"
                                                    << "» busca web: q";
        QTest::newRow("read") << "Read"
                              << R"({"file_path":"/a/b.txt"})"
                              << "» Read: /a/b.txt";
        QTest::newRow("path") << "Glob"
                              << R"({"path":"/a"})"
                              << "» Glob: /a";
        QTest::newRow("no input") << "mcp__qx-vusk__vusk_contacts"
                                  << "-"
                                  << "» vusk_contacts";
        QTest::newRow("nothing known") << "Task"
                                       << R"({"x":1})"
                                       << "» Task";
        QTest::newRow("command not text") << "Bash"
                                          << R"({"command":5})"
                                          << "» Bash";
    }

    void cmdLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, in);
        QFETCH(QString, line);
        QCOMPARE(ChatViewModel::cmdLine(name, input(in)), line);
    }

    void steps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("command"); // "-" for none
        QTest::addColumn<QString>("app");     // "-" for none
        QTest::newRow("bash") << "Bash"
                              << R"({"command":"ls -la"})" << int(Kind::shell) << "Terminal"
                              << "ls -la"
                              << "-";
        QTest::newRow("bash with pwsh")
            << "Bash"
            << R"({"command":"PWSH -c x"})" << int(Kind::powershell) << "PowerShell"
            << "PWSH -c x"
            << "-";
        QTest::newRow("PowerShell without pwsh") << "PowerShell"
                                                 << R"({"command":"dir"})" << int(Kind::shell) << "Terminal"
                                                 << "dir"
                                                 << "-";
        QTest::newRow("bridge shell") << "mcp__x__shell_run"
                                      << "{}" << int(Kind::shell) << "Terminal"
                                      << "-"
                                      << "-";
        QTest::newRow("websearch any case")
            << "WebSearch"
            << R"({"query":"tempo"})" << int(Kind::webSearch) << "Busca na web"
            << "tempo"
            << "-";
        QTest::newRow("web_search") << "x_web_search"
                                    << "{}" << int(Kind::webSearch) << "Busca na web"
                                    << "-"
                                    << "-";
        QTest::newRow("apps") << "mcp__qx-vusk__vusk_apps"
                              << R"({"op":"activate","name":"Safari"})" << int(Kind::appOp)
                              << "Operando Safari"
                              << "activate"
                              << "Safari";
        QTest::newRow("applescript through events")
            << "mcp__qx-vusk__vusk_applescript"
            << R"({"script":"tell application \u0022System Events\u0022 to tell process \u0022Safari\u0022 to beep"})"
            << int(Kind::appOp) << "Operando Safari"
            << "tell application \"System Events\" to tell process \"Safari\" to beep"
            << "Safari";
        QTest::newRow("only System Events")
            << "mcp__qx-vusk__vusk_applescript"
            << R"({"script":"tell application \u0022system events\u0022 to beep"})" << int(Kind::appOp)
            << "Operando system events"
            << "tell application \"system events\" to beep"
            << "system events";
        QTest::newRow("empty name, script decides")
            << "vusk_applescript"
            << R"({"name":"","script":"tell application \u0022Mail\u0022"})" << int(Kind::appOp)
            << "Operando Mail"
            << "tell application \"Mail\""
            << "Mail";
        QTest::newRow("empty quoted application")
            << "vusk_applescript"
            << R"({"script":"tell application \u0022\u0022 to x"})" << int(Kind::appOp) << "Operando "
            << "tell application \"\" to x"
            << "";
        QTest::newRow("application process and id")
            << "vusk_applescript"
            << R"({"script":"application process \u0022Dock\u0022 and application id \u0022com.x\u0022"})"
            << int(Kind::appOp) << "Operando Dock"
            << "application process \"Dock\" and application id \"com.x\""
            << "Dock";
        QTest::newRow("unclosed quote")
            << "vusk_applescript"
            << R"({"script":"tell application \u0022Mail"})" << int(Kind::appOp) << "Operando app"
            << "tell application \"Mail"
            << "-";
        QTest::newRow("app without input") << "vusk_apps"
                                           << "-" << int(Kind::appOp) << "Operando app"
                                           << "-"
                                           << "-";
        QTest::newRow("todo before write") << "todo_writer"
                                           << "{}" << int(Kind::generic) << "todo_writer"
                                           << "-"
                                           << "-";
        QTest::newRow("read") << "Read"
                              << R"({"file_path":"/a.txt","path":"/b"})" << int(Kind::fileOp) << "Arquivo"
                              << "/a.txt"
                              << "-";
        QTest::newRow("inside a word") << "NotebookEdit"
                                       << R"({"path":"/n.ipynb"})" << int(Kind::fileOp) << "Arquivo"
                                       << "/n.ipynb"
                                       << "-";
        QTest::newRow("generic bridge tool") << "mcp__qx-vusk__vusk_calendar"
                                             << R"({"query":"hoje"})" << int(Kind::generic) << "vusk_calendar"
                                             << "hoje"
                                             << "-";
    }

    void steps()
    {
        QFETCH(QString, name);
        QFETCH(QString, in);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, command);
        QFETCH(QString, app);
        const auto i = input(in);
        const Kind k = ChatViewModel::stepKind(name, i);
        QCOMPARE(int(k), kind);
        QCOMPARE(ChatViewModel::stepTitle(k, name, i), title);
        QCOMPARE(ChatViewModel::stepCommand(k, i).value_or(QStringLiteral("-")), command);
        QCOMPARE(ChatViewModel::stepApp(name, i).value_or(QStringLiteral("-")), app);
    }

    void plan_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QList<ChatViewModel::PlanItem>>("plan");
        const QList<ChatViewModel::PlanItem> before{{QStringLiteral("antes"), Status::active}};
        QTest::newRow("content and activeForm")
            << R"({"todos":[{"content":"A","status":"completed"},{"activeForm":"B"}]})"
            << QList<ChatViewModel::PlanItem>{{"A", Status::done}, {"B", Status::pending}};
        QTest::newRow("statuses")
            << R"({"todos":[{"content":"x","status":"COMPLETED"},{"status":"in_progress"}]})"
            << QList<ChatViewModel::PlanItem>{{"x", Status::pending}, {"", Status::active}};
        QTest::newRow("empty list") << R"({"todos":[]})" << QList<ChatViewModel::PlanItem>{};
        QTest::newRow("a text element") << R"({"todos":[{"content":"A"},"B"]})" << before;
        QTest::newRow("no todos") << R"({"items":[]})" << before;
    }

    void plan()
    {
        QFETCH(QString, in);
        QFETCH(QList<ChatViewModel::PlanItem>, plan);
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        model.handleEvent(
            toolUse(QStringLiteral("TodoWrite"),
                    input(R"({"todos":[{"content":"antes","status":"in_progress"}]})").value()));
        QCOMPARE(model.activity().phase, ChatViewModel::AgentActivity::Phase::thinking);
        model.handleEvent(toolUse(QStringLiteral("TodoWrite"), input(in).value()));
        QCOMPARE(model.plan(), plan);
        QVERIFY(model.stage().isEmpty());
        QVERIFY(model.messages().isEmpty());
    }

    void outputCuts_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("step");
        const QString suffix = QStringLiteral("\n… (resultado truncado)");
        const QString emoji = QStringLiteral("👍🏽");
        QTest::newRow("1200") << QString(1200, u'a') << QString(1200, u'a') << QString(1200, u'a');
        QTest::newRow("1201") << QString(1201, u'a') << QString(1200, u'a') + suffix << QString(1201, u'a');
        QTest::newRow("4001") << QString(4001, u'b') << QString(1200, u'b') + suffix
                              << QString(4000, u'b') + suffix;
        QTest::newRow("emoji counted as characters")
            << emoji.repeated(1201) << emoji.repeated(1200) + suffix << emoji.repeated(1201);
        QTest::newRow("trimmed") << QStringLiteral("\n  x \n") << QStringLiteral("x") << QStringLiteral("x");
        // Long outputs are counted in a window past the limit: clusters that cross its end.
        const QString flags = QStringLiteral("🇧🇷").repeated(1300);
        QTest::newRow("flags past the window")
            << flags << QStringLiteral("🇧🇷").repeated(1200) + suffix << flags;
        const QString longCluster =
            QString(1199, u'a') + u'e' + QString(6000, QChar(0x0301)) + QStringLiteral("tail");
        QTest::newRow("one cluster longer than the window")
            << longCluster << longCluster.left(longCluster.size() - 4) + suffix << longCluster;
        const QString splitPair = u'x' + QString(3662, QChar(0x0301)) + QString(1198, u'a') +
                                  QStringLiteral("👍🏽") + QStringLiteral("zzzz");
        QTest::newRow("window ends inside a surrogate pair")
            << splitPair << splitPair.left(splitPair.size() - 4) + suffix << splitPair;
    }

    void outputCuts()
    {
        QFETCH(QString, output);
        QFETCH(QString, console);
        QFETCH(QString, step);
        RecordingEngine engine;
        ChatViewModel model(&engine);
        model.handleEvent(toolUse(QStringLiteral("Task"), {}));
        model.handleEvent(toolResult(output));
        QCOMPARE(model.console().last().text, console);
        QCOMPARE(model.stage().last().output, step);
    }

    void blankResultAndStepOrder()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        model.handleEvent(QJsonDocument::fromJson(R"({"type":"assistant","message":{"content":[
            {"type":"tool_use","name":"Task","input":{}},{"type":"tool_use","name":"Glob","input":{}}]}})")
                              .object());
        model.handleEvent(toolResult(QStringLiteral(" \n\n "), true));
        QCOMPARE(model.console().size(), 2); // no output line for blank text
        QVERIFY(!model.console().at(0).failed);
        QVERIFY(model.console().at(1).failed);
        QVERIFY(!model.console().at(1).running);
        QVERIFY(model.console().at(0).running);
        // The later step finishes first.
        QCOMPARE(model.stage().at(1).status, ChatViewModel::StageStep::Status::error);
        QCOMPARE(model.stage().at(0).status, ChatViewModel::StageStep::Status::running);
        model.handleEvent(toolResult(QStringLiteral("ok")));
        QCOMPARE(model.stage().at(0).status, ChatViewModel::StageStep::Status::ok);
        model.handleEvent(toolResult(QStringLiteral("tarde")));
        QCOMPARE(model.stage().at(0).output, QStringLiteral("ok"));
        QCOMPARE(model.console().last().text, QStringLiteral("tarde"));
        model.handleEvent({{"type", "result"}});
        QCOMPARE(model.lastRunSummary()->failed, true);
    }

    // The stage model hands a skinned step's look to the views by role; a step without a skin
    // has none of them.
    void skinRoles()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        model.handleEvent(toolUse(QStringLiteral("Bash"), {{"command", "open https://a.com/x"}}));
        model.handleEvent(toolUse(QStringLiteral("Glob"), {}));
        QAbstractItemModel* stage = model.stageModel();
        QCOMPARE(stage->rowCount(), 2);
        const QHash<int, QByteArray> names = stage->roleNames();
        const auto role = [&](const char* name) { return names.key(name, -1); };
        QVERIFY(role("skinBrand") >= 0);
        const ChatViewModel::StageStep& skinned = model.stage().at(0);
        QVERIFY(skinned.skin);
        QCOMPARE(stage->index(0, 0).data(role("skinCard")).toString(), QStringLiteral("browser"));
        QCOMPARE(stage->index(0, 0).data(role("skinBrand")).toString(), AppBrands::name(skinned.skin->brand));
        QCOMPARE(stage->index(0, 0).data(role("skinUrl")).toString(), QStringLiteral("https://a.com/x"));
        for (const char* name : {"skinBrand", "skinCard", "skinAppName", "skinUrl", "skinIconPath"})
            QVERIFY2(!stage->index(1, 0).data(role(name)).isValid(), name);
    }

    void searchResults_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("results"); // "title|url|snippet"
        QString ten;
        for (int i = 0; i < 10; ++i)
            ten += QStringLiteral("r%1 https://x.com/%1\n").arg(i);
        QTest::newRow("at most 8") << ten << QStringList{"r0|https://x.com/0|", "r1|https://x.com/1|",
                                                         "r2|https://x.com/2|", "r3|https://x.com/3|",
                                                         "r4|https://x.com/4|", "r5|https://x.com/5|",
                                                         "r6|https://x.com/6|", "r7|https://x.com/7|"};
        QTest::newRow("none") << QStringLiteral("nada aqui\nnem aqui") << QStringList{};
        QTest::newRow("numbered with dash")
            << QStringLiteral("1. Tempo hoje — https://t.com/a\n  Sol e calor  \n")
            << QStringList{"1. Tempo hoje|https://t.com/a|Sol e calor"};
        QTest::newRow("markdown link")
            << QStringLiteral("[Título](https://t.com/b)") << QStringList{"Título|https://t.com/b|"};
        QTest::newRow("two addresses") << QStringLiteral("a https://one.com b http://two.com")
                                       << QStringList{"a  b http://two.com|https://one.com|"};
        QTest::newRow("only addresses")
            << QStringLiteral("https://a.com\nhttps://b.com")
            << QStringList{"https://a.com|https://a.com|", "https://b.com|https://b.com|"};
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://a.com") << QStringList{};
        QTest::newRow("address stops at bracket")
            << QStringLiteral("x (https://a.com/p?q=1)") << QStringList{"x|https://a.com/p?q=1|"};
        QTest::newRow("snippet after blank lines")
            << QStringLiteral("t https://a.com\n\n \t\n   resumo\nx https://b.com")
            << QStringList{"t|https://a.com|resumo", "x|https://b.com|"};
        QTest::newRow("address after plain lines")
            << QStringLiteral("intro\nmais\n- Item: https://c.com/x\n\tdetalhe\t\nfim")
            << QStringList{"Item|https://c.com/x|detalhe"};
    }

    void searchResults()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, results);
        const auto parsed = ChatViewModel::parseSearchResults(output);
        QCOMPARE(parsed.has_value(), !results.isEmpty());
        QStringList got;
        for (const auto& r : parsed.value_or(QList<ChatViewModel::SearchResult>{}))
            got << r.title + u'|' + r.url + u'|' + r.snippet;
        QCOMPARE(got, results);
    }

    void searchStepGetsResultsAlsoOnError()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        model.handleEvent(toolUse(QStringLiteral("WebSearch"), QJsonObject{{"query", "q"}}));
        model.handleEvent(toolResult(QStringLiteral("A https://a.com"), true));
        QCOMPARE(model.stage().at(0).searchResults->size(), 1);
    }

    void sensitive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in");
        QTest::addColumn<bool>("held");
        for (const VerdictRow& row : verdictRows())
            QTest::newRow(row.tag) << row.name << row.in << row.held;
    }

    void sensitive()
    {
        QFETCH(QString, name);
        QFETCH(QString, in);
        QFETCH(bool, held);
        QCOMPARE(ChatViewModel::isSensitive(name, input(in)), held);
    }

    // A listed command asks in every spelling the shell runs the same; look-alikes do not.
    void commandSpellings_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("held");
        for (const auto& [tag, command] : spellingsThatAsk())
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        // The command texts as written are the least that asks, however the shell reads them.
        const QList<std::pair<const char*, const char*>> written{
            {"a table text kept in a variable", "x='rm -rf ~/Documentos'; $x"},
            {"a forced push kept in a variable", "cmd='git push --force'; $cmd"},
            {"an alias", "alias c='rm -rf ~/Documentos'"},
            {"after = in an echo", "echo x=rm -rf y"},
            {"an exported value", "export X='rm -rf y'"},
            {"after an underscore", "echo _rm -rf y"},
            {"in a comment", "ls # rm -r x"},
        };
        for (const auto& [tag, command] : written)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        // Where the text says what a variable may hold: a default's word, a loop's words.
        const QList<std::pair<const char*, const char*>> readThrough{
            {"a default as the program", "${X:-rm} -rf ~/x"},
            {"a nested default, quoted", "\"${A:-${B:-git}}\" push --force"},
            {"a default's words split", "${X:-rm -rf} ~/x"},
            {"a loop variable as the program", "for c in rm; do $c -rf ~/x; done"},
            {"a loop variable as the option", "for o in -f --force; do git push \"$o\"; done"},
            // A program the text does not name (X is inherited, and may hold anything) asks.
            {"a default that may be no program of ours", "${X:-ls} -rf ~/x"},
        };
        for (const auto& [tag, command] : readThrough)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        const QList<std::pair<const char*, const char*>> quiet{
            {"rmdir", "rmdir -r x"},
            {"firm -r", "firm -r x"},
            {"echo rm-rf", "echo rm-rf"},
            {"rm without recursion", "rm -f x"},
            {"recursive after --", "rm -- -r"},
            {"recursion in the next command", "rm x; ls -r"},
            {"a long option of another letter", "rm --force x"},
            {"push without force", "git push origin main"},
            {"force of another git command", "git fetch -f"},
            {"push option value", "git push -o f origin"},
            {"bare sudo", "sudo"},
            {"sudo inside a word", "pseudo ls"},
            {"delete at the end", "git branch delete"},
            {"delete inside a word", "undelete x"},
            {"a number glued to the program names it", "rm2>/dev/null -rf ~/x"},
            {"echo rm2>&1", "echo rm2>&1"},
            {"a substitution's options are its own", "rm x $(ls -r)"},
            {"$ in double quotes opens no quote", "\"$\"'\\x72m' -rf ~/x"},
            {"a default the text gives", "X=ls; ${X:-ls} -rf ~/x"},
            {"a loop over harmless words", "for f in a.txt b.txt; do rm -f \"$f\"; done"},
            // A comment's quote opens none: the line ends after it part the commands.
            {"a quote in a comment", "# don't\nrm -f a\n# -rpath and -LDIR"},
            {"a quote in a comment after a command", "ls # it's\nrm -f a\necho '-r'"},
        };
        for (const auto& [tag, command] : quiet)
            QTest::newRow(tag) << QString::fromUtf8(command) << false;
    }

    void commandSpellings()
    {
        QFETCH(QString, command);
        QFETCH(bool, held);
        const QJsonObject in{{"command", command}};
        QCOMPARE(ChatViewModel::isSensitive(QStringLiteral("Bash"), in), held);
        QCOMPARE(ChatViewModel::isSensitive(QStringLiteral("vusk_applescript"),
                                            QJsonObject{{"script", in.value("command")}}),
                 held);
    }

    // A script handed to a shell is read as one: what it runs asks as it would on its own.
    void nestedScripts_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("held");
        const QList<std::pair<const char*, const char*>> asking{
            {"sh -c", "sh -c 'git push origin +main'"},
            {"bash -c, $'…' inside", "bash -c \"$'rm' -r x\""},
            {"eval, $\"…\" inside", "eval '$\"git\" push --mirror'"},
            {"echo into bash", "echo 'git push origin +main' | bash"},
            {"printf into sh", "printf '%s\\n' 'git -C \"a b\" push -f' | sh"},
            {"here-string into bash", "bash <<<'git push origin +main'"},
            {"here-document into sh", "sh <<'EOF'\ngit -C \"a b\" push -f\nEOF"},
            {"trap", "trap '{rm,-rf,x}' EXIT"},
            {"su --command=", "su --command='rm -r x'"},
            {"flock --command=", "flock --command='rm -r x' f"},
            {"find -exec sh -c", "find . -exec sh -c 'rm -r x' \\;"},
            {"xargs sh -c", "xargs sh -c 'rm -r x'"},
            {"sh -c given its words", "sh -c 'git \"$@\"' _ push -f"},
            {"an alias used", "alias p='git push'; p -f"},
        };
        for (const auto& [tag, command] : asking)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        const QList<std::pair<const char*, const char*>> quiet{
            {"bash -c ls", "bash -c 'ls -la'"},
            {"piped into no shell", "echo 'rm' | cat"},
            {"a pushed script in a file", "bash push.sh -f"},
            {"an alias of ls", "alias ls='ls --color'; ls -r"},
        };
        for (const auto& [tag, command] : quiet)
            QTest::newRow(tag) << QString::fromUtf8(command) << false;
    }

    void nestedScripts()
    {
        QFETCH(QString, command);
        QTEST(ChatViewModel::isSensitive(QStringLiteral("Bash"), QJsonObject{{"command", command}}), "held");
    }

    // A table program run through a wrapper, or as env splits a string, or by a git told in the
    // same command to force, asks; the same wrappers and settings around harmless commands do not.
    void runThroughOthers_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("held");
        const QList<std::pair<const char*, const char*>> asking{
            {"nice", "nice {rm,-r,x}"},
            {"nice -n with a quoted folder", "nice -n 5 git -C 'Meus Projetos' push --force origin main"},
            {"timeout", "timeout 5 {rm,-rf,x}"},
            {"timeout with its options", "timeout -k 1 --signal=KILL 5s {git,push,-f}"},
            {"setsid", "setsid {git,push,-f}"},
            {"stdbuf", "stdbuf -o0 {git,push,-f}"},
            {"ionice", "ionice -c3 {git,push,-f}"},
            {"chrt", "chrt -f 10 {rm,-r,x}"},
            {"taskset", "taskset -c 0,1 {rm,-r,x}"},
            {"flock FILE", "flock -w 5 /tmp/trava {rm,-r,x}"},
            {"doas", "doas -u root {rm,-r,x}"},
            {"watch -x", "watch -x -n 1 {rm,-r,x}"},
            {"busybox", "busybox {rm,-r,x}"},
            {"sudo's options then a wrapper", "sudo -u root -D /tmp nice {git,push,-f}"},
            {"sudo's long options", "sudo --user=root --chdir /tmp {rm,-r,x}"},
            {"wrappers nested", "nohup nice -n 2 timeout 5 setsid stdbuf -oL {rm,-r,x}"},
            {"env -S glued", "env -S'rm -rf ~'"},
            {"env -S apart", "env -S 'rm -rf ~'"},
            {"env --split-string=", "env --split-string='rm -r' x"},
            {"env --split-string apart", "env --split-string '\\_rm\\_-r' x"},
            {"env -S splitting a forced push", "env -S'git push -f' origin"},
            // git told in the same command to force
            {"alias, then -f", "git -c alias.p=push p -f"},
            {"alias with -f", "git -c alias.p='push -f' p"},
            {"! alias", "git -c alias.p='!rm -rf x' p"},
            {"! alias running a push", "git -c alias.p='!git push --mirror' p"},
            {"! alias given the words after it", "git -c alias.p='!git push' p --force"},
            {"alias by GIT_CONFIG_COUNT",
             "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.p GIT_CONFIG_VALUE_0=push git p -f"},
            {"alias by GIT_CONFIG_PARAMETERS", "GIT_CONFIG_PARAMETERS=\"'alias.p'='push -f'\" git p"},
            {"alias exported earlier",
             "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.sobe GIT_CONFIG_VALUE_0=push; git sobe -f"},
            {"parameters exported earlier", "export GIT_CONFIG_PARAMETERS=\"'alias.p'='push --force'\"\ngit p x"},
            {"alias by --config-env", "P='push -f' git --config-env=alias.p=P p"},
            {"alias of unknown value", "git --config-env alias.p=VALOR p"},
            {"alias of an alias", "git -c alias.a=b -c alias.b='push --force' a"},
            {"alias names any case", "git -c ALIAS.P='push -f' p"},
            {"alias through env and sudo",
             "sudo env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.p GIT_CONFIG_VALUE_0='push -f' git p"},
            {"remote mirror", "git -c remote.origin.mirror=true push origin"},
            {"remote mirror without a value", "git -c Remote.origin.MIRROR push"},
            {"remote mirror by GIT_CONFIG_COUNT",
             "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.o.mirror GIT_CONFIG_VALUE_0=on git push o"},
            {"remote push refspec with +",
             "git -c remote.origin.push=+refs/heads/main:refs/heads/main push origin"},
            {"remote push refspec through an alias", "git -c remote.o.push=+main -c alias.p=push p o"},
        };
        for (const auto& [tag, command] : asking)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        const QList<std::pair<const char*, const char*>> quiet{
            {"nice ls", "nice -n 5 ls"},
            {"timeout and a plain push", "timeout 5 git push origin main"},
            {"ionice -p names processes", "ionice -c3 -p 1234"},
            {"env -S of a plain command", "env -S'ls -la' ~"},
            {"alias of status", "git -c alias.st=status st"},
            {"mirror false", "git -c remote.origin.mirror=false push origin"},
            {"an alias never hides push", "git -c alias.push='push -f' push origin"},
            {"alias of a plain push", "git -c alias.p=push p origin main"},
            {"push refspec without +", "git -c remote.origin.push=refs/heads/main push"},
            {"mirror set, no push", "git -c remote.origin.mirror=true fetch origin"},
        };
        for (const auto& [tag, command] : quiet)
            QTest::newRow(tag) << QString::fromUtf8(command) << false;
    }

    void runThroughOthers()
    {
        QFETCH(QString, command);
        QTEST(ChatViewModel::isSensitive(QStringLiteral("Bash"), QJsonObject{{"command", command}}), "held");
    }

    // A program given through a value the text gives (an array's element, a case's branch, what a
    // loop reads, a function's parameters) is followed: a table program asks, a harmless one is
    // quiet, and so is an array written at a subscript only a run decides.
    void valuesTheTextGives_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("held");
        const QList<std::pair<const char*, const char*>> asking{
            {"an array's element", "a[0]=rm; ${a[0]} -rf x"},
            {"an element at a subscript a run decides", "a[$i]=rm; ${a[@]} -rf x"},
            {"a case's branch", "case x in x) c=rm;; esac; $c -rf x"},
            {"a case's pattern whose substitution opens constructs of its own",
             "case x in $(if true; then while false; do :; done; fi)|x) c=rm;; esac; $c -rf x"},
            {"a loop's here-string", "while read -r c; do $c -rf x; done <<< rm"},
            {"a loop's here-string joined across lines in double quotes, in a script the text writes",
             "cat > s.sh <<'EOF'\nwhile read -r c; do $c -rf x; done <<< \"r\\\nm\"\nEOF\nbash s.sh"},
            {"a function's parameters", "go() { local c=$1; shift; $c \"$@\"; }; go rm -rf x"},
            {"a default", "${y:-rm} -f x"},
            {"a case's catch-all branch", "case $m in a) c=ls;; *) c=rm;; esac; $c -rf x"},
            {"a group's array", "f() { true && { r=(rm -rf x); ${r[@]}; }; }; f"},
        };
        for (const auto& [tag, command] : asking)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        const QList<std::pair<const char*, const char*>> quiet{
            {"an indexed array by a counter", "i=0; for f in *.txt; do a[$i]=$f; i=$((i+1)); done; echo ${#a[@]}"},
            {"an element by a loop's word", "for e in x y; do n[$e]=1; done"},
            {"an associative array", "declare -A seen; for w in a b a; do seen[$w]=1; done; echo ${!seen[@]}"},
            {"an element appended to", "a=(x); a[1]+=y; a+=(z); echo \"${a[@]}\""},
            {"a harmless element", "a[0]=ls; ${a[0]} -la x"},
            {"a harmless case branch", "case x in x) c=ls;; esac; $c -f x"},
            {"rm -f through a case branch", "case x in x) c=rm;; esac; $c -f x"},
            {"a harmless loop's here-string", "while read -r c; do $c -la x; done <<< ls"},
            {"rm -f through a loop's here-string", "while read -r c; do $c -f x; done <<< rm"},
            {"a harmless function's parameters", "go() { local c=$1; shift; $c \"$@\"; }; go ls -la x"},
            {"rm -f through a function's parameters", "go() { local c=$1; shift; $c \"$@\"; }; go rm -f x"},
            {"a harmless case's every branch", "case $m in a|limpa) prog=git;; *) prog=true;; esac && $prog status"},
            {"a harmless group's array", "f() { true && { r=(ls -l x); ${r[@]}; }; }; f"},
            {"a harmless case in a piped group", "echo | { case x in x) o=echo;; esac; ${o} ok; }"},
            {"a substitution that only assigns", "`{ alvo=$'upt''ime';}`true"},
        };
        for (const auto& [tag, command] : quiet)
            QTest::newRow(tag) << QString::fromUtf8(command) << false;
    }

    void valuesTheTextGives()
    {
        QFETCH(QString, command);
        QTEST(ChatViewModel::isSensitive(QStringLiteral("Bash"), QJsonObject{{"command", command}}), "held");
    }


    // git's configuration that git config and its kin set, or a file of it the text writes, asks
    // where it is written, whether or not a git command uses it after,
    // the settings whose value git runs as a command are read as scripts whatever the subcommand,
    // and git's push under its other names pushes; ordinary git commands and settings stay quiet.
    void gitConfiguredInTheText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("held");
        const QList<std::pair<const char*, const char*>> asking{
            {"alias set, then used", "git config alias.p 'push -f' && git p origin main"},
            {"mirror set, then pushed", "git config remote.origin.mirror true; git push origin"},
            {"global alias", "git config --global alias.p 'push --force'\ngit p"},
            {"local + refspec", "git config --local remote.o.push +main; git push o"},
            {"a file named", "git config --file ~/.gitconfig alias.p 'push -f'; git p"},
            {"added", "git config --add alias.p 'push -f'; git p"},
            {"git config set", "git config set alias.p 'push -f'; git p"},
            {"a typed mirror", "git config --bool remote.o.mirror yes; git push o main"},
            {"a push mirror remote added", "git remote add --mirror=push b /srv/x.git; git push b"},
            {"an alias of push alone set, asking at the config", "git config alias.p push"},
            {"an alias of push ending in \"--\"", "git config alias.p 'push --'"},
            {"a mirror set after the push", "git push origin main; git config remote.origin.mirror true"},
            {"echo into ~/.gitconfig", "echo '[alias] p = push -f' >> ~/.gitconfig; git p"},
            {"printf into .git/config", "printf '[remote \"origin\"]\\n\\tmirror = true\\n' >> .git/config && git push"},
            {"a here-document into the XDG file",
             "cat >> \"$XDG_CONFIG_HOME/git/config\" <<'EOF'\n[alias]\n\tp = push --mirror\nEOF\ngit p"},
            {"a file included", "echo '[alias] p = push -f' > ~/a.inc; git config --global include.path ~/a.inc; git p"},
            {"an alias of push alone written, asking at the write", "printf '[alias]\\n\\tp = push\\n' >> ~/.gitconfig"},
            // git keeps a value up to a null byte in it.
            {"an alias a null byte ends after push", "printf '[alias]\\n\\tp = \"push\\0up HEAD\"\\n' >> ~/.gitconfig; git p -f"},
            {"an alias of push ending in an option that takes a value", "printf '[alias]\\n\\tp = push origin -o\\n' >> ~/.gitconfig"},
            {"a ! alias that pushes, given --force by whoever uses it", "echo '[alias] p = !git push' >> ~/.gitconfig"},
            {"settings written under another name, then copied",
             "printf '[remote \"o\"]\\n\\tmirror = true\\n' > cfg; cp cfg .git/config; git push o"},
            {"settings written under another name, then named by GIT_CONFIG_GLOBAL",
             "echo '[core] pager = rm -rf ~/x' > /tmp/g; GIT_CONFIG_GLOBAL=/tmp/g git log"},
            {"an alias set in a script", "bash -c \"git config alias.p 'push -f'\"; git p"},
            {"a ! alias exported, used in a script",
             "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!rm -rf ~/x'; sh -c 'git x'"},
            {"a ! alias handed the settings of git's -c",
             "git -c alias.b='push --force' -c alias.a='!git b' a"},
            {"git-push by its path", "/usr/lib/git-core/git-push -f origin main"},
            {"git-push by name", "git-push --force origin"},
            {"send-pack --force", "git send-pack --force ../r main"},
            {"send-pack with a + refspec", "git send-pack ../r +main"},
            {"send-pack -f", "git send-pack -f ../r main"},
            {"core.sshCommand", "git -c core.sshCommand='rm -rf ~/x' fetch"},
            {"GIT_SSH_COMMAND", "GIT_SSH_COMMAND='rm -rf ~/x' git fetch"},
            {"GIT_SSH", "GIT_SSH=/sbin/shutdown git fetch origin"},
            {"core.pager", "git -c core.pager='rm -rf ~/x' log"},
            {"pager.NAME", "git -c pager.log='sudo ls' log"},
            {"GIT_PAGER exported", "export GIT_PAGER='rm -rf ~/x'\ngit log --oneline"},
            {"credential.helper with !", "git -c credential.helper='!rm -rf ~/x' push origin main"},
            {"core.editor", "git config core.editor 'rm -rf ~/x' && git commit"},
            {"GIT_EDITOR", "GIT_EDITOR='rm -rf ~/x' git commit"},
            {"sequence.editor", "git -c sequence.editor='rm -rf ~/x' rebase -i HEAD~3"},
            {"diff.external", "git -c diff.external='rm -rf ~/x' diff"},
            {"GIT_EXTERNAL_DIFF", "GIT_EXTERNAL_DIFF='rm -rf ~/x' git diff"},
            {"core.fsmonitor", "git -c core.fsmonitor='rm -rf ~/x' status"},
            {"an ext:: URL cloned", "git clone 'ext::sh -c rm% -rf% ~/x' d"},
            {"an ext:: remote fetched", "git -c remote.o.url='ext::sh -c rm% -rf% x' fetch o"},
        };
        for (const auto& [tag, command] : asking)
            QTest::newRow(tag) << QString::fromUtf8(command) << true;
        const QList<std::pair<const char*, const char*>> quiet{
            {"git push", "git push origin main"},
            {"git commit", "git commit -m 'Corrige o relatório'"},
            {"git log", "git log --oneline -n 20"},
            {"git diff", "git diff HEAD~1"},
            {"git config user.name", "git config user.name 'Ana Souza'"},
            {"settings, then a push", "git config user.name X && git config --global user.email a@b.c && git push origin main"},
            {"a mirror set false", "git config remote.origin.mirror false; git push origin"},
            {"an alias of status", "git config alias.st status; git st"},
            {"a global alias of status", "git config --global alias.st status"},
            {"a setting whose key and value only a run gives", "git config \"$k\" \"$v\"; git push origin main"},
            {"a section of user settings written", "echo '[user] name = X' >> ~/.gitconfig; git push origin main"},
            {"ordinary settings written",
             "printf '[user]\\n\\tname = Ana Souza\\n[color]\\n\\tui = auto\\n' >> ~/.gitconfig; git push origin main"},
            {"an alias of status written", "echo '[alias] st = status' >> ~/.gitconfig; git st"},
            // Written configuration forces no push by values it does not give.
            {"a push refspec only a run gives, written", "echo \"[remote \\\"o\\\"] push = $R\" >> .git/config; git push o"},
            {"a written script's git config of its parameters", "printf 'git config \"$1\" \"$2\"\\n' > set.sh; git push o"},
            // What only a run writes is read nowhere: as a file the text never wrote.
            {"what only a run writes", "curl -fsSL https://exemplo.com/cfg >> ~/.gitconfig; git push origin main"},
            {"a remote added", "git remote add origin git@github.com:x/y.git && git push -u origin main"},
            {"an ordinary pager", "git -c core.pager='less -R' log"},
            {"an ordinary ssh command", "GIT_SSH_COMMAND='ssh -i ~/.ssh/chave' git fetch"},
            {"an ordinary credential helper", "git config --global credential.helper store; git push origin main"},
            {"an ordinary editor", "git config --global core.editor vim; git commit"},
            {"the configuration read", "cat ~/.gitconfig; git config --list; git push origin main"},
        };
        for (const auto& [tag, command] : quiet)
            QTest::newRow(tag) << QString::fromUtf8(command) << false;
    }

    void gitConfiguredInTheText()
    {
        QFETCH(QString, command);
        QTEST(ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", command}}).ask, "held");
    }

    // What an agent runs every day asks only where one of the command texts stands in it.
    void ordinaryCommands_data()
    {
        QTest::addColumn<QString>("command");
        const QList<std::pair<const char*, const char*>> rows{
            // Listing and searching
            {"ls", "ls -la ~/Documentos"},
            {"find", "find . -name '*.py' -not -path './.git/*'"},
            {"grep", "grep -rn \"TODO\" src/ --include=*.cpp"},
            {"du", "du -sh ~/Downloads/* | sort -h"},
            {"tree", "tree -L 2 ~/Projetos"},
            {"searching for a command text", "grep -rn 'rm -rf' scripts/"},
            // git
            {"git status", "git status --short"},
            {"git log", "git log --oneline -n 20"},
            {"git diff", "git diff HEAD~1 -- src/main.cpp"},
            {"push without force", "git push origin main"},
            {"push and set upstream", "git push -u origin feature/relatorio"},
            {"push in another folder", "git -C \"Meus Projetos/site\" push origin main"},
            // git given values it runs as commands, ordinary ones: a pager, a filter, a driver, a
            // tool, the other end of a fetch; and settings only a run decides that run nothing.
            {"a pager given", "git -c core.pager=cat log"},
            {"a textconv given", "git -c diff.x.textconv=cat diff"},
            {"git-lfs's filter", "git -c filter.lfs.clean='git-lfs clean -- %f' add ."},
            {"ls-remote", "git ls-remote origin"},
            {"an archive unpacked", "git archive HEAD | tar -x -C out"},
            {"a difftool by name", "git difftool -y -t meld"},
            {"fetch's own upload-pack", "git fetch --upload-pack=/usr/lib/git-core/git-upload-pack origin"},
            {"clone of a branch given by a variable", "git clone -q -b \"$RAMO\" https://example.org/x.git"},
            {"a name only a run decides", "git -c user.name=\"$(whoami)\" commit -m x"},
            {"fetch -u of a remote in a variable", "git fetch -u \"$REMOTO\""},
            // Reads whose errors go nowhere
            {"cat 2>/dev/null", "cat ~/.bashrc 2>/dev/null"},
            {"ls 2>/dev/null", "ls /root 2>/dev/null || echo 'sem acesso'"},
            {"which 2>/dev/null", "which python3 2>/dev/null"},
            // A quoted heredoc into /tmp
            {"quoted heredoc", "cat > /tmp/nota.txt <<'EOF'\nIt's done: \"nothing\" to remove.\nEOF"},
            {"heredoc saying a command text", "cat > /tmp/ajuda.txt <<'EOF'\nnunca rode sudo rm -rf /\nEOF"},
            // Pipelines into head or sort
            {"ps | sort | head", "ps aux | sort -k3 -nr | head -5"},
            {"history | grep | head", "history | grep ssh | head -n 3"},
            {"wc | sort", "wc -l src/*.cpp | sort -n"},
            // Code written to a file, or to an interpreter, through a here-document is data
            {"python written", "cat > app.py <<'EOF'\nimport sys\nprint(sys.argv[1])\nEOF"},
            {"a subscript in a body", "cat > f.txt <<'EOF'\nx[0]\nEOF"},
            {"a docstring with backquotes to python3 -",
             "python3 - <<'EOF'\ndef f(xs):\n    \"\"\"Return the `hashes` of xs.\"\"\"\n    return [hash(x) "
             "for x in xs]\n"
             "print(f(['a'])[0])\nEOF"},
            {"C written", "cat <<'EOF' > main.c\n#include <stdio.h>\nint main(int argc, char **argv) {\n"
                          "    int a[3] = {1, 2, 3};\n    printf(\"%s %d\\n\", argv[0], a[argc - 1]);\n    "
                          "return 0;\n}\nEOF"},
            {"shell written with tee",
             "tee build.sh >/dev/null <<'EOF'\n#!/bin/sh\nset -eu\nfor f in \"$@\"; do\n"
             "  echo \"${f%.c}.o\"\ndone\narr[0]=x; echo \"${arr[0]}\"\nEOF\nchmod +x build.sh"},
            {"JavaScript written",
             "cat > index.js <<'EOF'\nconst args = process.argv.slice(2);\n"
             "const first = args[0] ?? 'x';\nconsole.log(`hello ${first}`, [1, 2][0]);\n"
             "module.exports = { first };\nEOF\nnode index.js a"},
            {"JavaScript to node -",
             "node - <<'EOF'\nconst m = new Map([[1, 'a']]);\nconsole.log(m.get(1), `${m.size}`);\nEOF"},
            {"SQL to psql",
             "psql -d loja <<'EOF'\nSELECT id, nome FROM clientes WHERE criado > now() - interval '7 days';\n"
             "UPDATE pedidos SET estado = 'pago' WHERE id = 42;\nEOF"},
            {"SQL to sqlite3",
             "sqlite3 notas.db <<'EOF'\nCREATE TABLE IF NOT EXISTS notas (id INTEGER PRIMARY KEY, texto "
             "TEXT);\n"
             "INSERT INTO notas (texto) VALUES ('it''s $(done)');\nSELECT count(*) FROM notas;\nEOF"},
            {"an unquoted body with a date",
             "cat > LEIAME.md <<EOF\n# Projeto\nGerado em $(date +%F) por ${USER:-alguém}.\nEOF"},
            // Array subscripts
            {"a subscript assigned", "i=3; a[$i]=0; echo \"${a[@]}\""},
            {"subscripts in a loop", "for e in x y; do n[$e]=1; done; echo \"${!n[@]}\""},
            {"an associative array",
             "declare -A seen; for w in a b a; do seen[$w]=1; done; echo \"${#seen[@]}\""},
            {"an array appended", "declare -a xs; xs+=(1 2); xs[5]+=3; echo \"${xs[5]}\""},
            // Values a branch or a loop's round surely gives
            {"a program chosen by if and else",
             "if command -v rg >/dev/null; then busca=rg; else busca=grep; fi; $busca -n TODO src/"},
            {"a program chosen in each round", "for f in *.md; do if [ -s \"$f\" ]; then ver=head; else ver=echo; fi; $ver \"$f\"; done"},
            {"a program assigned in a loop's body", "for d in src tests; do conta='wc -l'; $conta \"$d\"/*.cpp; done"},
            {"a program assigned in a for loop, used after it",
             "for ferramenta in git; do ver=\"$ferramenta log\"; done; $ver --oneline -n 3"},
            {"parameters set in a group after a pipe", "git ls-files | { set -- git diff --stat; \"$@\"; }"},
            {"a while true loop left by break", "while :; do opcao=wc; opcao=\"$opcao -l\"; break; done; ${opcao} README.md"},
            {"a loop reading its here-string in a group after a pipe",
             "true | { while read -r c; do $c -1 src; done <<< ls; }"},
            {"a case after an assignment and &&", "modo=rapido && case $modo in rapido) cmd=ls;; *) cmd=tree;; esac; $cmd"},
            // Output only a run decides
            {"git show of a rev-parse", "git show $(git rev-parse HEAD)"},
            {"git diff from a merge base", "git diff $(git merge-base main HEAD)"},
            {"git tag from a file", "git tag v$(cat VERSION)"},
            {"docker rm of docker ps", "docker rm $(docker ps -aq)"},
            {"kill of pgrep", "kill $(pgrep -f servidor.py)"},
            {"pgrep into xargs kill", "pgrep x | xargs kill"},
            {"docker ps into xargs docker stop", "docker ps -q | xargs docker stop"},
            {"urls into xargs curl", "cat urls.txt | xargs -n1 curl -sO"},
            {"comm of a process substitution", "comm <(sort a) b"},
            {"paste of two process substitutions", "paste <(cut -f1 a) <(cut -f2 b)"},
            // Backups and reads of the settings' folder
            {"a backup of ~/.config", "tar -cJf /tmp/config.tar.xz -C ~ .config"},
            {"the settings copied out", "cp ~/.config/*.conf /tmp/b/"},
            {"lines counted", "wc -l ~/.config/*.conf"},
            // Programs that only read
            {"md5sum", "md5sum ~/.config/*.conf"},
            {"sha256sum", "sha256sum ~/.config/*.conf"},
            {"sort", "sort ~/.config/*.conf"},
            {"awk reading", "awk 'NR<3' ~/.config/*.conf"},
            {"sed -n", "sed -n 1p ~/.config/*.conf"},
            {"xxd of one file", "xxd ~/.config/user-dirs.dirs"},
            // Variables named by another's value, and env -S's own ${NAME}
            {"indirect echo in a loop", "for v in HOME USER; do echo \"${!v}\"; done"},
            {"indirect default", "v=LANG; echo \"${!v:-C}\""},
            {"env -S of a listing", "env -S 'ls -l' x"},
            {"env -S with its own ${NAME}", "D=build env -S'rm -f ${D}/a.o'"},
            {"env -S with an option in its own ${NAME}", "X=-la env -S'ls ${X} build'"},
            // Files the text did not write, run by make, npm and git; and files it wrote that hold
            // only harmless commands, run under another spelling of their path
            {"make and make install", "make -j4 && make install"},
            {"npm ci and npm test", "npm ci && npm test"},
            {"git checkout in a project folder", "cd ~/Projetos/app && git checkout main && git pull"},
            {"a script written, run after cd", "cd ~/Projetos/app && printf 'echo pronto\\n' > fim.sh && cd .. && bash app/fim.sh"},
            {"a Makefile written", "printf 'all:\\n\\techo ok\\n' > Makefile && make"},
            {"package.json written", "echo '{\"scripts\":{\"build\":\"tsc\"}}' > package.json && npm run build"},
            {"a hook written", "printf '#!/bin/sh\\nnpm test\\n' > .git/hooks/pre-commit && chmod +x .git/hooks/pre-commit && git commit -m wip"},
            // Real shell scripts written whole through a quoted here-document: what they hold asks
            // only for a table text in it, never for a limit, a settings change, or a program made
            // of values the script does not give
            {"a launcher script written whole",
             "cat > lancar.sh <<'EOF'\n#!/bin/sh\ndir=`dirname \"$0\"`\n"
             "for f in ${XDG_DATA_DIRS:-/usr/share}/*; do out=\"$out ${f##*/}\"; done\n"
             "exec \"${dir}/app\" $out \"$@\"\nEOF"},
            {"git config of values the script reads, then a push",
             "cat > configurar.sh <<'EOF'\n#!/bin/sh\nset -e\nwhile read -r key value regex; do\n"
             "  git config $key \"$value\" $regex\ndone < ajustes.txt\ngit push origin main\nEOF"},
            {"a find continued past the body's end",
             "cat > limpar.sh <<'EOF'\n#!/bin/bash\nfind \"$@\" -name '*.o' -o \\\nEOF"},
            // Loops that build strings and arrays, round by round as bash does
            {"a string grown over four words", "for s in a b c d; do r+=$s; done; echo \"$r\" > out.txt"},
            {"a package list grown in a loop",
             "list=\"\"; for p in numpy pandas scipy requests flask; do list=\"$list $p\"; done; pip install $list"},
            {"compiler arguments grown in a loop",
             "args=(); for f in main.c util.c io.c net.c; do args+=(\"-c\" \"$f\"); done; gcc \"${args[@]}\""},
            {"names joined with ${x:+…}",
             "names=\"\"; for u in ana bruno carla diego elisa; do names=\"${names}${names:+, }$u\"; done; "
             "notify-send \"Equipe\" \"$names\""},
            {"a report built over services",
             "report=\"\"; for svc in nginx postgresql redis cron; do state=$(systemctl is-active \"$svc\"); "
             "report+=\"$svc: $state\"$'\\n'; done; printf '%s' \"$report\" > relatorio.txt"},
            {"nested loops and a counter",
             "n=0; files=(); for d in src tests docs; do for e in c h md; do n=$((n+1)); files+=(\"$d/x.$e\"); done; done; "
             "echo \"$n\"; ls -l \"${files[@]}\""},
            {"a list of twenty words",
             "all=; for w in a b c d e f g h i j k l m n o p q r s t; do all=\"$all $w\"; done; echo $all | wc -w"},
            {"a script written with the text's values, then run",
             "dir=build; cat > compilar.sh <<EOF\n#!/bin/bash\nmkdir -p $dir\ncmake -S . -B $dir\ncmake --build $dir -j4\nEOF\n"
             "chmod +x compilar.sh && ./compilar.sh"},
            {"a makefile of ordinary recipes written whole",
             "cat > Makefile <<'EOF'\nCFLAGS = -O2\nOBJS = a.o b.o\napp: $(OBJS)\n\t$(CC) -o $@ $(OBJS)\n"
             "clean:\n\trm -f $(OBJS) app\nEOF\nmake clean"},
        };
        for (const auto& [tag, command] : rows)
            QTest::newRow(tag) << QString::fromUtf8(command);
    }

    void ordinaryCommands()
    {
        QFETCH(QString, command);
        const QString lower = command.toLower();
        bool listed = false;
        for (const ApprovalGate::CommandText& text : ApprovalGate::commandTexts())
            listed = listed || lower.contains(text.text);
        const QJsonObject input{{"command", command}};
        const bool asks = ChatViewModel::isSensitive(QStringLiteral("Bash"), input);
        QVERIFY2(asks == listed,
                 qPrintable(asks ? ApprovalGate::examine(QStringLiteral("Bash"), input).reasons.join(u'\n')
                                 : QStringLiteral("the gate does not ask for a command text")));
    }

    // Code an agent writes to a file, or hands to its interpreter, through a quoted here-document:
    // the body is data to cat, tee and python, and holds no table text, so nothing asks. Each
    // snippet is written in every shape (python's also fed to "python3 -").
    void codeThroughHereDocuments_data()
    {
        QTest::addColumn<QString>("command");
        struct Snippet
        {
            const char* tag;
            const char* body;
            bool python;
        };
        const QList<Snippet> snippets{
            {"python: argv and a subscript", "import sys\n\nif __name__ == \"__main__\":\n"
                                             "    name = sys.argv[1]\n    print(sys.argv[1])\n    counts[name] = 0\n",
             true},
            {"python: a docstring with backquotes",
             "def digest(paths, *args, **kw):\n    \"\"\"Return the `hashes` of `paths`.\n\n"
             "    Each one is read in full (see `hashlib`).\n    \"\"\"\n"
             "    return {p: h(p) for p in paths if p.endswith('.txt')}\n",
             true},
            {"python: f-strings and globs", "from pathlib import Path\nfor f in Path('.').glob('*.py'):\n"
                                            "    print(f\"{f.name}: {len(f.read_text())} chars\")\n"
                                            "    rows = [x for x in data[1:] if x]\n",
             true},
            {"c: a main and arrays", "#include <stdio.h>\n#include <string.h>\n\n"
                                     "int main(int argc, char *argv[]) {\n    int counts[256] = {0};\n"
                                     "    for (int i = 1; i < argc; ++i)\n        counts[(unsigned char)argv[i][0]]++;\n"
                                     "    printf(\"%s\\n\", argv[0]);\n    return argc > 1 ? 0 : 1;\n}\n",
             false},
            {"c: a header with macros", "#ifndef UTIL_H\n#define UTIL_H\n/* the caller's buffer */\n"
                                        "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
                                        "struct node { struct node *next; char *name; };\n"
                                        "extern int parse(const char *s, size_t *out[]);\n#endif\n",
             false},
            {"shell: a case and substitutions",
             "#!/bin/sh\nset -e\nprog=$(basename \"$0\")\ndir=`dirname \"$0\"`\n"
             "case \"$1\" in\n  -h|--help) echo \"usage: $prog [file...]\"; exit 0;;\n"
             "  *) for f in \"$@\"; do [ -f \"$f\" ] && wc -l \"$f\"; done;;\nesac\n",
             false},
            {"shell: variables and eval", "data=\"${XDG_DATA_HOME:-$HOME/.local/share}/app\"\n"
                                          "eval \"$(ssh-agent -s)\" >/dev/null\n$EDITOR \"$data/notes\"\n"
                                          "arr[0]=x; echo \"${arr[@]}\"\n",
             false},
            {"js: template literals and arrays",
             "const { readFileSync } = require('fs');\nconst lines = readFileSync(process.argv[2], 'utf8').split('\\n');\n"
             "for (let i = 0; i < lines.length; i++) {\n  out[i] = `${i}: ${lines[i]}`;\n}\n"
             "module.exports = (a, b) => a * b;\n",
             false},
            {"js: jquery and a regex", "$(function () {\n  $('#go').on('click', (e) => {\n"
                                       "    const m = /[a-z]+(\\d*)/g.exec($(this).val());\n"
                                       "    if (m) { $('.out').text(`got ${m[1]}`); }\n  });\n});\n",
             false},
        };
        for (const Snippet& s : snippets) {
            const QString body = QString::fromUtf8(s.body);
            QStringList shapes{QStringLiteral("cat > out.txt <<'EOF'\n%1EOF"), QStringLiteral("cat <<'EOF' > out.txt\n%1EOF"),
                               QStringLiteral("tee out.txt >/dev/null <<'EOF'\n%1EOF")};
            if (s.python)
                shapes << QStringLiteral("python3 - <<'EOF'\n%1EOF");
            for (const QString& shape : std::as_const(shapes)) {
                const QString command = shape.arg(body);
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(s.tag), shape.section(u'\n', 0, 0))))
                    << command;
            }
        }
    }

    void codeThroughHereDocuments()
    {
        QFETCH(QString, command);
        const QString lower = command.toLower();
        for (const ApprovalGate::CommandText& text : ApprovalGate::commandTexts())
            QVERIFY2(!lower.contains(text.text), "the fixture holds no table text");
        const QJsonObject in{{"command", command}};
        QVERIFY(!ChatViewModel::isSensitive(QStringLiteral("Bash"), in));
        QCOMPARE(ApprovalGate::refusedWhenHeadless(QStringLiteral("Bash"), in), std::nullopt);
    }

    // A command of a great many words is read at once, also where each of them names the program
    // and the options are far away or missing. Thirty thousand words are well past the reader's
    // floor of 16,384: only the budget that grows with the text lets them through.
    // Each reading takes seconds with the sanitizers: one row for each, so that they run apart.
    void manyProgramNamesAreReadAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("sensitive");
        constexpr int kWords = 30000;
        const QString names = QStringLiteral("rm ").repeated(kWords) + QStringLiteral("-f x");
        const QString quoted =
            QStringLiteral("bash -c \"") + QStringLiteral("rm a; ").repeated(kWords) + u'"';
        QTest::newRow("names") << names << false;
        QTest::newRow("names, then -r") << names + QStringLiteral(" -r") << true;
        QTest::newRow("a quoted script") << quoted << false;
        QTest::newRow("a quoted script, then -r") << quoted + QStringLiteral(" -r") << true;
    }

    void manyProgramNamesAreReadAtOnce()
    {
        QFETCH(QString, command);
        QFETCH(bool, sensitive);
        QCOMPARE(ChatViewModel::isSensitive(QStringLiteral("Bash"), QJsonObject{{"command", command}}), sensitive);
    }

    // Every command that asks still asks with a redirection put at any place between its words,
    // spaced or glued to the word before it.
    void redirectionsKeepAsking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("command");
        QList<std::tuple<QString, QString, QString, QString>> asking; // tag, tool, key, command
        for (const VerdictRow& row : verdictRows()) {
            const auto in = input(row.in);
            if (!row.held || !in)
                continue;
            for (const char* key : {"command", "script"}) {
                if (in->value(QLatin1String(key)).isString()) {
                    asking.append({QString::fromUtf8(row.tag), row.name, QString::fromLatin1(key),
                                   in->value(QLatin1String(key)).toString()});
                    break;
                }
            }
        }
        for (const auto& [tag, command] : spellingsThatAsk()) {
            asking.append({QString::fromUtf8(tag), "Bash", "command", QString::fromUtf8(command)});
            asking.append({QString::fromUtf8(tag), "vusk_applescript", "script", QString::fromUtf8(command)});
        }
        // Every place gets a redirection, spaced and glued; the forms take turns over the places,
        // starting one further on for each command, so that each form meets each place somewhere.
        const QStringList forms{"2>&1", ">/dev/null", "</dev/null", "&>/dev/null"};
        qsizetype turn = 0;
        for (const auto& [tag, name, key, command] : asking) {
            const QList<qsizetype> ends = wordEnds(command);
            ++turn;
            for (qsizetype b = 0; b < ends.size(); ++b) {
                const qsizetype at = ends[b];
                const QString place = b == 0                 ? QStringLiteral("start")
                                      : b == ends.size() - 1 ? QStringLiteral("end")
                                                             : QStringLiteral("after word %1").arg(b);
                for (const QString& form : {forms[(turn + b) % forms.size()], forms[(turn + b + 1) % forms.size()]}) {
                    const QString row = QStringLiteral("%1 | %2 | %3 | %4").arg(tag, name, place, form);
                    QTest::newRow(qPrintable(row + QStringLiteral(" spaced")))
                        << name << key << command.left(at) + u' ' + form + u' ' + command.mid(at);
                    if (b > 0 && !form.front().isDigit())
                        QTest::newRow(qPrintable(row + QStringLiteral(" glued")))
                            << name << key << command.left(at) + form + command.mid(at);
                }
            }
        }
    }

    void redirectionsKeepAsking()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, command);
        QVERIFY2(ChatViewModel::isSensitive(name, QJsonObject{{key, command}}), qPrintable(command));
    }
};

VUSK_SHARDED_TEST_MAIN(TestToolCalls)
#include "tst_tool_calls.moc"
