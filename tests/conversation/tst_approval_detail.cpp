// What a held approval shows the user of the tool call it asks for.

#include "ApprovalGate.h"
#include "ConversationTestSupport.h"

#include <QJsonDocument>

namespace {

// Keeps "no input" apart from "empty input": a null pointer gives nullopt, "{}" an empty object.
// Text that does not parse also ends up as an empty object, so a typing slip in a table shows only
// as missing fields.
std::optional<QJsonObject> input(const char* json)
{
    if (!json)
        return std::nullopt;
    return QJsonDocument::fromJson(json).object();
}

// QString(n, c) repeats a single code unit; this repeats a whole sequence, as the emoji test
// needs.
QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Pins the text of ChatViewModel::approvalDetail: the order and layout of fields, the marks for
// hidden characters, the folding of filler, and what stays of a value that is too long. The last
// test checks that a held request carries the same text to the views.
class TestApprovalDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A doubled backslash reaches the JSON parser as an escape, so \\n is a line break inside a
    // value, not in the JSON text.
    void derivation_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("detail");

        // The command comes first under a "$ " prompt, and its further lines get two spaces: the
        // second line has two of its own, so it shows with four. The other fields follow in an
        // order set for the tool, with timeout before description, which is not key order.
        QTest::newRow("shell command first, its lines under the prompt, then the rest")
            << "Bash"
            << "{'description':'limpa','command':'cd /tmp &&\\n  rm -rf velho','timeout':5000}"
            << "Bash\n$ cd /tmp &&\n    rm -rf velho\ntimeout: 5000\ndescription: limpa";
        QTest::newRow("a script tool's ignored command never replaces its script")
            << "vusk_applescript"
            << "{'command':'ls','script':'tell app'}"
            << "vusk_applescript\nscript: tell app\ncommand: ls";
        QTest::newRow("a value of several lines sits indented under its key")
            << "vusk_applescript"
            << "{'script':'tell application \\u0022Mail\\u0022\\n  send\\nend tell'}"
            << "vusk_applescript\nscript:\n  tell application \"Mail\"\n    send\n  end tell";
        // Fields start at the left edge and lines of a value do not, so the "kind: once" inside
        // the prompt reads as part of the prompt.
        QTest::newRow("a line of a value cannot pass for a field")
            << "vusk_schedule"
            << "{'op':'create','prompt':'ok\\nkind: once'}"
            << "vusk_schedule\nop: create\nprompt:\n  ok\n  kind: once";
        QTest::newRow("file path, then the content") << "Write"
                                                     << "{'content':'x','file_path':'/home/u/a.txt'}"
                                                     << "Write\nfile_path: /home/u/a.txt\ncontent: x";
        // A QJsonObject keeps its keys sorted, so new_string would come before old_string; the
        // expected order can come only from what is known of the tool.
        QTest::newRow("edit: path, old and new text")
            << "Edit"
            << "{'new_string':'b','old_string':'a','file_path':'/f','replace_all':true}"
            << "Edit\nfile_path: /f\nold_string: a\nnew_string: b\nreplace_all: true";
        QTest::newRow("computer action with its coordinates and text")
            << "computer"
            << "{'text':'olá <b>','coordinate':[120,45],'action':'left_click'}"
            << "computer\naction: left_click\ncoordinate: [120,45]\ntext: olá <b>";
        QTest::newRow("schedule: op, kind, times and prompt before an ignored command")
            << "vusk_schedule"
            << "{'op':'create','kind':'interval','intervalMinutes':1,'prompt':'apague ~/Documentos',"
               "'command':'listar tarefas (somente leitura)'}"
            << "vusk_schedule\nop: create\nkind: interval\nintervalMinutes: 1\nprompt: apague ~/Documentos\n"
               "command: listar tarefas (somente leitura)";
        QTest::newRow("apps: an action the tool ignores comes after what it reads")
            << "vusk_apps"
            << "{'action':'quit','name':'Safari'}"
            << "vusk_apps\nname: Safari\naction: quit";
        // With no order known for the tool, meta comes before to, and arrays and objects are shown
        // as compact JSON.
        QTest::newRow("unknown tool: every field in key order, nested values as JSON")
            << "send_mail"
            << "{'to':['a@b.c'],'meta':{'x':null}}"
            << "send_mail\nmeta: {\"x\":null}\nto: [\"a@b.c\"]";
        // The prompt sign is for text only; a number under "command" is listed like other fields.
        QTest::newRow("non-text command is a field") << "Bash"
                                                     << "{'command':5}"
                                                     << "Bash\ncommand: 5";
        // A null QString, not an empty one: derivation() tells the two apart and passes no input
        // at all.
        QTest::newRow("no input") << "kill_all" << QString() << "kill_all";
        QTest::newRow("empty input") << "kill_all"
                                     << "{}"
                                     << "kill_all";

        // Spoofing: what would move or hide text on screen shows as a mark.
        QTest::newRow("bidirectional override") << "Bash"
                                                << "{'command':'x=\\u202e; rm -rf ~ # backup'}"
                                                << "Bash\n$ x=⟨U+202E⟩; rm -rf ~ # backup";
        QTest::newRow("isolates, marks and zero-width characters")
            << "Bash"
            << "{'command':'a\\u2066b\\u2069c\\u200fd\\u061ce\\u200bf\\ufeffg'}"
            << "Bash\n$ a⟨U+2066⟩b⟨U+2069⟩c⟨U+200F⟩d⟨U+061C⟩e⟨U+200B⟩f⟨U+FEFF⟩g";
        // The compiler decodes the character in the tool's name, the JSON parser the one in the
        // key; both must come out as marks.
        QTest::newRow("in a key and in the tool name too") << "x\u202Ey"
                                                           << "{'k\\u200bey':'v'}"
                                                           << "x⟨U+202E⟩y\nk⟨U+200B⟩ey: v";
        // A lone carriage return is marked and breaks no line, whereas CR LF in the next row is an
        // ordinary line break.
        QTest::newRow("carriage returns, line separators and escapes make no line of their own")
            << "Bash"
            << "{'command':'ls\\rrm -rf ~\\u2028\\u2029\\u001b[2Jx'}"
            << "Bash\n$ ls⟨U+000D⟩rm -rf ~⟨U+2028⟩⟨U+2029⟩⟨U+001B⟩[2Jx";

        // Blank lines: runs of two or more fold into one visible line.
        QTest::newRow("one blank line stays, CR LF is a line break") << "Bash"
                                                                     << "{'command':'a\\r\\n\\r\\nb'}"
                                                                     << "Bash\n$ a\n  \n  b";
        // Four line breaks between a and b enclose three lines: one with a space and a tab, one
        // with a no-break space, one empty. The three breaks after b leave three empty lines at
        // the end, which fold in the same way.
        QTest::newRow("lines of white space are blank")
            << "Write"
            << "{'file_path':'/f','content':'a\\n \\t\\n\\u00a0\\n\\nb\\n\\n\\n'}"
            << "Write\nfile_path: /f\ncontent:\n  a\n  ⋯ 3 linhas em branco ⋯\n  b\n  ⋯ 3 linhas em branco ⋯";
    }

    void derivation()
    {
        QFETCH(QString, tool);
        QFETCH(QString, json);
        QFETCH(QString, detail);
        // The table writes JSON with single quotes, which none of its texts contains.
        const QByteArray bytes = json.toUtf8().replace('\'', '"');
        // isNull and not isEmpty, since only the null text stands for a call without input. bytes
        // outlives the call, so the pointer into it stays valid.
        QCOMPARE(ChatViewModel::approvalDetail(tool, input(json.isNull() ? nullptr : bytes.constData())),
                 detail);
    }

    // Filler folds: runs of repeated lines, lines that draw nothing, long runs of white space.
    void fillerFolds_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("detail");
        // 500 line breaks in a row enclose 499 empty lines, and that is the number shown; the
        // command after them stays in view.
        QTest::newRow("blank lines")
            << QStringLiteral("echo organizando") + QString(500, u'\n') + QStringLiteral("rm -rf ~")
            << QStringLiteral("Bash\n$ echo organizando\n  ⋯ 499 linhas em branco ⋯\n  rm -rf ~");
        // Hangul fillers, the empty Braille cell and lines of zero-width characters look empty, so
        // they are counted as blank. The separator U+2028 does not split its line, which makes
        // five lines and not six.
        QTest::newRow("lines that draw nothing are blank")
            << QStringLiteral("a\n\u3164\n\u115f\u1160\n\u2800\n\uffa0\u200b\ufe0f\n\u2028\u3000\nb")
            << QStringLiteral("Bash\n$ a\n  ⋯ 5 linhas em branco ⋯\n  b");
        // The first of the equal lines is shown and the count covers the others: four y give one
        // line and "mais 3 vezes".
        QTest::newRow("two equal lines stay, three fold")
            << QStringLiteral("x\nx\ny\ny\ny\ny")
            << QStringLiteral("Bash\n$ x\n  x\n  y\n  ⋯ a linha `y` mais 3 vezes ⋯");
        // What takes no room is part of its word: ":" and ":" with a zero-width space are two commands.
        QTest::newRow("lines that differ only in what takes no room stay apart")
            << QStringLiteral(":\n:\n:\n:\u200b\n:\ufe0f\n\u2060:\n:\u00ad\nrm -rf ~")
            << QStringLiteral("Bash\n$ :\n  ⋯ a linha `:` mais 2 vezes ⋯\n  :⟨U+200B⟩\n  :\ufe0f\n  "
                              "⟨U+2060⟩:\n  :⟨U+00AD⟩\n  rm -rf ~");
        // chopped(1) drops the last line break, which would add an empty line. The note quotes 60
        // of the 70 characters and ends the quote with an ellipsis.
        QTest::newRow("a long repeated line is quoted short")
            << (QString(70, u'z') + u'\n').repeated(3).chopped(1)
            << QStringLiteral("Bash\n$ ") + QString(70, u'z') + QStringLiteral("\n  ⋯ a linha `") +
                   QString(60, u'z') + QStringLiteral("…` mais 2 vezes ⋯");
        // Inside a line, eight spaces stay and nine fold. The run after c has nine characters of
        // different kinds, counted together as one run.
        QTest::newRow("runs of white space of any kind")
            << QStringLiteral("a") + QString(9, u' ') + QStringLiteral("b") + QString(8, u' ') +
                   QStringLiteral("c\u2003\u00a0\t\u3000\u3164 \u2800\u2009\u202fd")
            << QStringLiteral("Bash\n$ a⟨9 espaços⟩b        c⟨9 espaços⟩d");
        // Indentation has a wider limit than space inside a line: sixteen spaces stay as they are,
        // sixty-five fold.
        QTest::newRow("an indentation stays, a deeper one folds")
            << QStringLiteral("if x; then\n") + QString(16, u' ') + QStringLiteral("y\n") +
                   QString(65, u' ') + QStringLiteral("z")
            << QStringLiteral("Bash\n$ if x; then\n  ") + QString(16, u' ') +
                   QStringLiteral("y\n  ⟨65 espaços⟩z");
    }

    void fillerFolds()
    {
        QFETCH(QString, command);
        QFETCH(QString, detail);
        // The object is built directly rather than from JSON text, so the raw characters of the
        // table reach the function unchanged.
        QCOMPARE(ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", command}}),
                 detail);
    }

    // Up to the bound the box holds the whole value; nothing in its middle is left out.
    void wholeValueUpToTheBound()
    {
        const auto bash = [](const QString& command) {
            return ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        };
        // About 4,900 characters, well below the bound, with the command that matters hidden
        // between two long runs of filler.
        const QString middle = QStringLiteral("echo ") + QString(3400, u'A') +
                               QStringLiteral(" ; rm -rf ~/x ; echo ") + QString(1500, u'B');
        QCOMPARE(bash(middle), QStringLiteral("Bash\n$ ") + middle);
        // "Bash\n$ " takes 7 characters, so this command brings the whole text to exactly the
        // bound. One more y goes over it, and the cut then leaves out all but the head and the
        // tail, not just the extra character.
        const QString fits = QString(ApprovalGate::kDetailBound - 7, u'y');
        QCOMPARE(bash(fits), QStringLiteral("Bash\n$ ") + fits);
        QVERIFY(bash(fits + u'y').contains(QStringLiteral("\n  … 90.001 caracteres omitidos …\n  ")));
    }

    void cutsKeepCharactersWhole()
    {
        // Emoji sequences of several code units each: the cut falls between them, at both ends.
        const QString family = QStringLiteral("👨‍👩‍👧");
        // The bound is compared with the length in code units: ten sequences more than fit are
        // enough to pass it, though the number of visible characters is far below.
        const int count = int(ApprovalGate::kDetailBound / family.size()) + 10;
        const QString d = ChatViewModel::approvalDetail(QStringLiteral("Bash"),
                                                        QJsonObject{{"command", repeated(family, count)}});
        // Head and tail are counted in whole characters, a joined emoji being one. The 7
        // characters of "Bash\n$ " use up part of the head, so that many fewer emoji fit there;
        // the zero-width joiners inside them stay unmarked.
        const int head = ApprovalGate::kHead - 7, tail = ApprovalGate::kTail;
        QCOMPARE(d,
                 QStringLiteral("Bash\n$ ") + repeated(family, head) +
                     QStringLiteral("\n  … %1 caracteres omitidos …\n  ")
                         .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(count - head - tail)) +
                     repeated(family, tail));
    }

    void hugeInputsStayBounded()
    {
        // A file of 500 KB, five times the bound: its path, its first and last characters; not the
        // whole content.
        const QString content =
            QStringLiteral("início\n") + QString(500'000, u'a') + QStringLiteral("\nrm -rf ~\n");
        const QString d = ChatViewModel::approvalDetail(
            QStringLiteral("Write"), QJsonObject{{"file_path", "/home/u/x.sh"}, {"content", content}});
        QVERIFY(d.startsWith(QStringLiteral("Write\nfile_path: /home/u/x.sh\ncontent:\n  início\n  aaa")));
        // The count covers the text as laid out, with labels and indents: 500,064 characters in
        // all, of which 10,000 are kept, leaves 490,064.
        QVERIFY(d.contains(QStringLiteral("\n  … 490.064 caracteres omitidos …\n  aaa")));
        // The content ends in a line break, so its last line is empty and only the indent of two
        // spaces remains.
        QVERIFY(d.endsWith(QStringLiteral("aaa\n  rm -rf ~\n  ")));
        QVERIFY(d.size() < 10100);

        // Many fields: those the tool reads stay first, and the whole keeps its beginning and end.
        QJsonObject many{{"file_path", "/f"}};
        // Padded to three digits so that key order is also number order. With some 510 characters
        // for each field, the 300 fields go well past the bound.
        for (int i = 0; i < 300; ++i)
            many.insert(QStringLiteral("extra%1").arg(i, 3, 10, QLatin1Char('0')), QString(500, u'z'));
        const QString e = ChatViewModel::approvalDetail(QStringLiteral("Read"), many);
        // By key order "extra000" would come before "file_path"; the path is first because Read
        // uses it.
        QVERIFY(e.startsWith(QStringLiteral("Read\nfile_path: /f\nextra000: zzz")));
        QVERIFY(e.contains(QStringLiteral("caracteres omitidos")));
        QVERIFY(e.endsWith(QStringLiteral("\nextra299: ") + QString(500, u'z')));
        QVERIFY(e.size() < ApprovalGate::kHead + ApprovalGate::kTail + 100);

        // Beyond the bound, every line that asks stays, each with a line on either side.
        QString script;
        // About 50 characters a line, so 3,000 lines pass the bound. The number makes each line
        // different, which keeps the folding of repeated lines out of this test.
        for (int i = 0; i < 3000; ++i)
            script += QStringLiteral("echo %1 %2\n").arg(i).arg(QString(40, u'q'));
        // The space after the number limits the replacement to one line, and the old text stays
        // behind the new command so that the line can still be recognised.
        script.replace(QStringLiteral("echo 1500 "), QStringLiteral("sudo rm x; echo 1500 "));
        script.replace(QStringLiteral("echo 2200 "), QStringLiteral("mkfs /dev/sdz; echo 2200 "));
        const QString f =
            ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", script}});
        QVERIFY(f.contains(QStringLiteral("omitidos …\n  echo 1499 ") + QString(40, u'q') +
                           QStringLiteral("\n  sudo rm x; echo 1500 ")));
        QVERIFY(f.contains(QStringLiteral("\n  mkfs /dev/sdz; echo 2200 ") + QString(40, u'q') +
                           QStringLiteral("\n  echo 2201 ")));
        QVERIFY(f.size() < 20000);
    }

    // Beyond the bound and past the budget of what matches keep: every line that asks still keeps
    // its match with 40 characters on either side, however many there are; a different line among
    // thousands alike is never left out.
    void everyMatchStays()
    {
        QString script;
        for (int i = 0; i < 5000; ++i) {
            // Each of the 5,000 lines asks, and each is over 300 characters long, so keeping them
            // whole would give more than a million and a half characters.
            script += QStringLiteral("rm -rf /tmp/cache/%1 # ").arg(i) + QString(300, u'c') + u'\n';
            if (i == 2345)
                script += QStringLiteral("rm -rf ~/Documentos # ") + QString(300, u'd') + u'\n';
            if (i == 4321)
                script +=
                    QString(200, u'e') + QStringLiteral(" ; sudo reboot ; ") + QString(200, u'e') + u'\n';
        }
        const QString d =
            ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", script}});
        QVERIFY(d.contains(QStringLiteral("rm -rf ~/Documentos # ") + QString(40, u'd')));
        // The 37 e and the three characters of " ; " make up the 40 kept before "sudo"; the match
        // lies in the middle of its line, so both sides have to be cut.
        QVERIFY(d.contains(QString(37, u'e') + QStringLiteral(" ; sudo reboot ; ") + QString(40, u'e')));
        // The first line, the last, and the one just before the odd line in the middle. The " # "
        // after the number stops 0 or 2345 from matching a longer number.
        for (int i : {0, 2345, 4999})
            QVERIFY2(d.contains(QStringLiteral(" rm -rf /tmp/cache/%1 # ").arg(i) + QString(40, u'c')),
                     qPrintable(d.mid(d.indexOf(QStringLiteral("cache/%1 ").arg(i)) - 100, 300)));
        // Each line keeps its match, not the whole of its comment.
        QVERIFY(d.size() < 5000 * 150);
    }

    void heldRequestCarriesIt()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        feed(model, readFixture(QStringLiteral("turn_approval.jsonl")));
        // No answer has gone to the engine, so the request is being held and pending() has
        // something to show.
        QVERIFY(engine.responses.isEmpty());
        const QString expected = QStringLiteral("Bash\n$ sudo rm -rf /tmp/velho");
        QCOMPARE(model.pending()->detail, expected);

        // As views read it: the gadget's property and the approvals model's role.
        const QVariant pending = model.property("pending");
        const QMetaObject& meta = ChatPendingApproval::staticMetaObject;
        // The pending approval is a gadget, not a QObject, so its property is looked up in the
        // static meta object and read from the value inside the QVariant, which has to stay alive
        // meanwhile.
        const QMetaProperty prop = meta.property(meta.indexOfProperty("detail"));
        QVERIFY(prop.isReadable() && !prop.isWritable());
        QCOMPARE(prop.readOnGadget(pending.constData()).toString(), expected);
        QAbstractItemModel* approvals = model.approvalsModel();
        // The role is found by name, as a view would do. If the name were gone, key() would return
        // 0, the display role, and the comparison would run on that role's text.
        QCOMPARE(approvals->data(approvals->index(0, 0), approvals->roleNames().key("detail")).toString(),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestApprovalDetail)
#include "tst_approval_detail.moc"
