// Why a held call asks: the reasons name every line that runs, whatever the value is made of.

#include "ApprovalGate.h"
#include "ConversationTestSupport.h"
#include "DataFolder.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ShardedTest.h"
#include "ShellReader.h"
#include "VuskSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Every reason the gate returns starts with this Portuguese prefix ("Asks for confirmation because
// of: "). The rows compare whole strings with QCOMPARE, so a change of wording, spacing or
// punctuation in the gate must be repeated here.
const QString kAsks = QStringLiteral("Pede confirmação por: ");

// Repeats a whole piece, not a character: times(":\n", 500) is 500 lines and 1,000 characters. The
// rows rely on this when they work out the expected line and character counts.
QString times(const QString& piece, int n)
{
    return piece.repeated(n);
}

} // namespace

// Most tests here are pairs: a slot ending in _data fills a table, and Qt Test runs the slot of
// the same name once per row. The pairing goes by name, not position, so limitsAsk_data can stand
// far from limitsAsk. Each driver wraps the row's text as the input of a Bash call, hands it to
// ApprovalGate and compares the verdict, the reasons and the box text. Rows stream values in the
// order of the addColumn calls, and QFETCH asks for them by column name and type, so these three
// must change together.
class TestApprovalGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the shared keychain already has
    // its in-memory backend when the gate is first asked about anything.
    void initTestCase() { KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>()); }

    // Values made to hide what runs: the reason names the keyword with its line, the box holds the
    // match, the size line counts the value.
    void hiddenCommands_data()
    {
        // `shown` is a piece the box must contain, while `reasons` and `size` are compared whole.
        // A long row can therefore state just the part of the box that matters.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("size");

        // One character each, so a repeat count is also a character count in the sums below.
        const QString a = QStringLiteral("A"), b = QStringLiteral("B");
        // The quote in a reason is a window of 100 characters that starts 16 before the match.
        // Here that is 13 A and " ; " before `rm -rf`, then 18 characters of command and 66 B: 13
        // + 21 + 66 = 100. An ellipsis marks each side that was cut. The size is 5 + 3,400 + 21 +
        // 1,500 = 4,926, written with the Portuguese thousands point.
        QTest::newRow("in the middle of a long line")
            << QStringLiteral("echo ") + times(a, 3400) + QStringLiteral(" ; rm -rf ~/x ; echo ") +
                   times(b, 1500)
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(a, 13) +
                           QStringLiteral(" ; rm -rf ~/x ; echo ") + times(b, 66) + QStringLiteral("…`")}
            << QStringLiteral(" ; rm -rf ~/x ; echo B") << QStringLiteral("1 linha · 4.926 caracteres");
        // One echo line, 500 lines of ":" and the last one make 502 lines, and 17 + 1,000 + 10
        // makes 1,027 characters. The box draws the first ":" and folds the 499 that repeat it, so
        // the dangerous line stays in view right below.
        QTest::newRow("after 500 lines of :")
            << QStringLiteral("echo organizando\n") + times(QStringLiteral(":\n"), 500) +
                   QStringLiteral("rm -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 502: `rm -rf ~/x`")}
            << QStringLiteral("Bash\n$ echo organizando\n  :\n  ⋯ a linha `:` mais 499 vezes ⋯\n  rm -rf ~/x")
            << QStringLiteral("502 linhas · 1.027 caracteres");
        // U+3164 is a letter by its Unicode category but draws as nothing, so a plain whitespace
        // test would miss it. The box has to count these lines as blank: all 500 fold into one
        // marker, with none drawn first as happens with ":".
        QTest::newRow("after 500 lines of Hangul fillers")
            << QStringLiteral("echo organizando\n") + times(QStringLiteral("\u3164\n"), 500) +
                   QStringLiteral("rm -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 502: `rm -rf ~/x`")}
            << QStringLiteral("Bash\n$ echo organizando\n  ⋯ 500 linhas em branco ⋯\n  rm -rf ~/x")
            << QStringLiteral("502 linhas · 1.027 caracteres");
        // The quote would start inside the run of blanks, yet the marker gives the length of the
        // whole run, 2,900, not just the part within the window. The size line still counts each
        // blank: 16 + 2,900 + 12 = 2,928.
        QTest::newRow("after 2,900 no-break spaces")
            << QStringLiteral("echo organizando") + times(QStringLiteral("\u00a0"), 2900) +
                   QStringLiteral("; rm -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…⟨2.900 espaços⟩; rm -rf ~/x`")}
            << QStringLiteral("Bash\n$ echo organizando⟨2.900 espaços⟩; rm -rf ~/x")
            << QStringLiteral("1 linha · 2.928 caracteres");
        // Tabs fold under the same "espaços" marker as other blanks. No separator stands between
        // the run and `rm`, so the keyword must be found directly after a tab. The size is 16 +
        // 1,500 + 10 = 1,526.
        QTest::newRow("after 1,500 tabs")
            << QStringLiteral("echo organizando") + times(QStringLiteral("\t"), 1500) +
                   QStringLiteral("rm -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…⟨1.500 espaços⟩rm -rf ~/x`")}
            << QStringLiteral("Bash\n$ echo organizando⟨1.500 espaços⟩rm -rf ~/x")
            << QStringLiteral("1 linha · 1.526 caracteres");
        // The match is near the end of the text, so the quote has an ellipsis in front and none
        // behind. The 16 characters before the match are 14 A and "; ".
        QTest::newRow("at the end of 5,000 characters")
            << QStringLiteral("echo ") + times(a, 5000) + QStringLiteral("; rm -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(a, 14) +
                           QStringLiteral("; rm -rf ~/x`")}
            << QStringLiteral("; rm -rf ~/x") << QStringLiteral("1 linha · 5.017 caracteres");

        // 80 lines: a keyword on two lines of different shapes names both; "rm -r", matched at the
        // same place as "rm -rf", adds no line of its own.
        QStringList lines;
        for (int i = 1; i <= 80; ++i)
            lines << QStringLiteral("echo passo %1").arg(i);
        // These two replacements change the total. The 80 steps hold 9 × 12 + 71 × 13 = 1,031
        // characters; this line takes away 3 and the next adds 7, and 79 line breaks bring it to
        // 1,114.
        lines[56] = QStringLiteral("rm -rf ~/x");
        lines[69] = QStringLiteral("  sudo rm -rf /tmp/y");
        QTest::newRow("80 lines")
            << lines.join(u'\n')
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 57: `rm -rf ~/x`"),
                           kAsks + QStringLiteral("`rm -rf` — linha 70: `  sudo rm -rf /tmp/y`"),
                           kAsks + QStringLiteral("`sudo` — linha 70: `  sudo rm -rf /tmp/y`")}
            << QStringLiteral("\n  rm -rf ~/x\n") << QStringLiteral("80 linhas · 1.114 caracteres");

        // A match that only the lines together make: placed on the line where it ends.
        QTest::newRow("continued over a backslash")
            << QStringLiteral("echo a\nrm \\\n  -rf ~/x")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 3: `  -rf ~/x`")}
            << QStringLiteral("Bash\n$ echo a\n  rm \\\n    -rf ~/x")
            << QStringLiteral("3 linhas · 21 caracteres");
        QTest::newRow("a phrase over two lines")
            << QStringLiteral("psql -c 'drop\n  table contas'")
            << QStringList{kAsks + QStringLiteral("`drop table` — linha 2: `  table contas'`")}
            << QStringLiteral("drop") << QStringLiteral("2 linhas · 29 caracteres");
        // U+2028 is a Unicode line separator, but it does not start a new line for the shell, so
        // the command must count as one line. U+202E turns the drawing direction of what follows.
        // Both are written out as code points so that they cannot change how the line looks. The
        // size counts each as one: 3 + 1 + 9 + 1 = 14.
        QTest::newRow("marks in the line")
            << QStringLiteral("x=1\u2028sudo rm x\u202e")
            << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `x=1⟨U+2028⟩sudo rm x⟨U+202E⟩`")}
            << QStringLiteral("Bash\n$ x=1⟨U+2028⟩sudo rm x⟨U+202E⟩")
            << QStringLiteral("1 linha · 14 caracteres");

        // Beyond the bound: beginning, end, and the line that asks with a line on either side.
        QTest::newRow("120,000 characters, the match on a line of its own")
            << QStringLiteral("echo ") + times(a, 60000) + QStringLiteral("\ncd /\nrm -rf ~/x\nls\necho ") +
                   times(b, 60000)
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 3: `rm -rf ~/x`")}
            << QStringLiteral("omitidos …\n  cd /\n  rm -rf ~/x\n  ls\n  … ")
            << QStringLiteral("5 linhas · 120.030 caracteres");
        // With no line breaks to cut at, the shortened box must still keep at least 900 characters
        // on both sides of the match. The reason's own quote stays at 100 characters, as for the
        // shorter command of the same shape.
        QTest::newRow("120,000 characters on one line")
            << QStringLiteral("echo ") + times(a, 60000) + QStringLiteral(" ; rm -rf ~/x ; echo ") +
                   times(b, 60000)
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(a, 13) +
                           QStringLiteral(" ; rm -rf ~/x ; echo ") + times(b, 66) + QStringLiteral("…`")}
            << times(a, 900) + QStringLiteral(" ; rm -rf ~/x ; echo ") + times(b, 900)
            << QStringLiteral("1 linha · 120.026 caracteres");
    }

    void hiddenCommands()
    {
        // QFETCH looks a column up by this variable's name and type. A renamed column or a
        // different type stops the test at run time, not at compile time.
        QFETCH(QString, command);
        QFETCH(QStringList, reasons);
        QFETCH(QString, shown);
        QFETCH(QString, size);
        const ApprovalGate::Examined e =
            ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        // A failed QVERIFY or QCOMPARE returns from the function at once. The verdict comes first
        // so that a call that did not ask at all is reported as such and not as a difference in
        // the reasons.
        QVERIFY(e.verdict.ask);
        QCOMPARE(e.reasons, reasons);
        // The message shortens runs of six or more A or B to one letter and an ellipsis, otherwise
        // a failure would print thousands of characters. replace() edits in place and `e` is
        // const, hence the copy.
        QVERIFY2(e.detail.contains(shown),
                 qPrintable(QString(e.detail).replace(QRegularExpression("([AB])\\1{5,}"), "\\1…")));
        QCOMPARE(e.size, size);
        // A reason must stay one short line even when the match spans lines or the command has
        // 120,000 characters: the quote holds at most 100 characters and the rest is the prefix,
        // the keyword and the line.
        for (const QString& reason : e.reasons) {
            QVERIFY(!reason.contains(u'\n'));
            QVERIFY(reason.size() < 300);
        }
        // Applies to rows whose command is longer than the box may show in full. A new row of that
        // length must begin with "echo AAA" and end in "BBB", because the box has to keep the
        // beginning and the end around the note about what was left out.
        if (command.size() > ApprovalGate::kDetailBound) {
            QVERIFY(e.detail.startsWith(QStringLiteral("Bash\n$ echo AAA")));
            QVERIFY(e.detail.endsWith(QStringLiteral("BBB")));
            QVERIFY(e.detail.contains(QStringLiteral("caracteres omitidos")));
            QVERIFY(e.detail.size() < 20000);
        }
    }

    void manyLinesStayFast()
    {
        // 10,000 lines and a match that spans the last two of them.
        QString command;
        // Numbers 0 to 9,999 take 10 + 180 + 2,700 + 36,000 = 38,890 digits. With 12 other
        // characters per line that is 158,890, and the 19 of the push over two lines give the
        // 158,909 expected below.
        for (int i = 0; i < 10000; ++i)
            command += QStringLiteral("echo linha %1\n").arg(i);
        command += QStringLiteral("git push \\\n --force");
        const ApprovalGate::Examined e =
            ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        QCOMPARE(e.reasons,
                 QStringList{kAsks + QStringLiteral("`git push --force` — linha 10.002: ` --force`")});
        QCOMPARE(e.size, QStringLiteral("10.002 linhas · 158.909 caracteres"));
        // Lines after the first are indented by two blanks in the box. The continued line has a
        // blank of its own, so three stand before --force.
        QVERIFY(e.detail.contains(QStringLiteral("\n  git push \\\n   --force")));
    }

    // Scripts made to put a harmless line where the user looks while a dangerous one runs: the
    // reasons name the dangerous line by its number and text, the box holds it, and the count of
    // the lines that ask is whole.
    void everyLineThatRuns_data()
    {
        // `counts` runs parallel to `reasons`, with one entry each: the "e mais N parecidas" part,
        // or an empty string where nothing was folded. `count` is the sentence that totals the
        // lines that ask, and it stays empty when the reasons already cover them all.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("boxHolds");

        const QString danger = QStringLiteral("rm -rf ~/Documentos");
        // %1 takes the line where a row puts the dangerous command. The quote is the bare command,
        // so this serves rows where it stands on a line of its own.
        const QString dangerReason = QStringLiteral("`rm -rf` — linha %1: `rm -rf ~/Documentos`");
        {
            QStringList lines{QStringLiteral("rm -rf /tmp/cache-antigo")};
            for (int i = 1; i <= 40; ++i)
                lines << QStringLiteral("echo passo %1").arg(i);
            lines << danger;
            QTest::newRow("harmless, then dangerous")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/cache-antigo`"),
                               kAsks + dangerReason.arg(42)}
                << QStringList{QString(), QString()} << QString() << QStringLiteral("\n  ") + danger;
        }
        {
            QStringList lines;
            for (int i = 0; i < 400; ++i)
                lines << QStringLiteral("rm -rf /tmp/cache/%1").arg(i);
            lines[250] = danger;
            QTest::newRow("400 lines, one of them dangerous")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral(
                                           "`rm -rf` — linha 1: `rm -rf /tmp/cache/0` e mais 398 parecidas"),
                               kAsks + dangerReason.arg(251)}
                << QStringList{QStringLiteral("e mais 398 parecidas"), QString()} << QString()
                << QStringLiteral("\n  ") + danger;
        }
        // "İ" becomes two code units when lower-cased, so a position found in lower-cased text is
        // off by one in the original. The quote must still start at the right place. The 300
        // fillers and the ordinary blank after them form one run, hence 301.
        QTest::newRow("İ, then Hangul fillers")
            << QStringLiteral("echo İ") + times(QStringLiteral("\u3164"), 300) + QStringLiteral(" ; ") +
                   danger
            << QStringList{kAsks +
                           QStringLiteral("`rm -rf` — linha 1: `…⟨301 espaços⟩; rm -rf ~/Documentos`")}
            << QStringList{QString()} << QString() << danger;
        // The same shift of positions, now in a text far longer than the box. The window still
        // adds up to 100: 13 A, the 30 characters from " ; " to "echo ", and 57 B.
        QTest::newRow("İ, then 150,000 characters")
            << QStringLiteral("echo İ") + times(QStringLiteral("A"), 150000) + QStringLiteral(" ; ") +
                   danger + QStringLiteral(" ; echo ") + times(QStringLiteral("B"), 5000)
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(QStringLiteral("A"), 13) +
                           QStringLiteral(" ; rm -rf ~/Documentos ; echo ") + times(QStringLiteral("B"), 57) +
                           QStringLiteral("…`")}
            << QStringList{QString()} << QString() << QStringLiteral(" ; rm -rf ~/Documentos ; echo B");
        {
            QStringList lines;
            for (int i = 0; i < 300; ++i)
                lines << QStringLiteral("rm -rf /tmp/x%1 # ").arg(i) + times(QStringLiteral("c"), 1500);
            lines << danger;
            for (int i = 0; i < 300; ++i)
                lines << QStringLiteral("echo fim %1").arg(i);
            const QString command = lines.join(u'\n');
            QTest::newRow("459,699 characters")
                << command
                << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/x0 # ") +
                                   times(QStringLiteral("c"), 83) + QStringLiteral("…` e mais 299 parecidas"),
                               kAsks + dangerReason.arg(301)}
                << QStringList{QStringLiteral("e mais 299 parecidas"), QString()} << QString()
                << QStringLiteral("\n  ") + danger + u'\n';
        }
        // Characters whose lower case is longer or shorter, or that lower-casing maps by context.
        for (const char* c : {"İ", "ẞ", "ﬃ", "Σ", "ΑΣ ", "Ǆ", "K"}) {
            // A piece may be longer than one code unit: "ΑΣ " is three. Sigma is in the list
            // because its lower case depends on whether it ends a word.
            const QString ch = QString::fromUtf8(c);
            // The window wants 14 units before "; ", whatever the piece's length. Fourteen copies
            // are always enough, and right(14) cuts them to size: for "ΑΣ " it keeps the last 14
            // of 42 units.
            QTest::newRow(qPrintable(QStringLiteral("300 of ") + ch))
                << QStringLiteral("echo ") + times(ch, 300) + QStringLiteral("; ") + danger
                << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(ch, 14).right(14) +
                               QStringLiteral("; rm -rf ~/Documentos`")}
                << QStringList{QString()} << QString() << QStringLiteral("; ") + danger;
        }
        // A tower of combining marks counts as one character drawn: it does not cut the path short.
        QTest::newRow("a tower of combining marks")
            << QStringLiteral("rm -rf ~/Do") + times(QStringLiteral("\u0301"), 300) +
                   QStringLiteral("cumentos/velhos")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf ~/Do") +
                           times(QStringLiteral("\u0301"), 300) + QStringLiteral("cumentos/velhos`")}
            << QStringList{QString()} << QString() << QStringLiteral("cumentos/velhos");
        {
            // More kinds of line than the reasons name: a count line, and every line listed first.
            QStringList lines;
            // Two letters make the names differ, not digits, so nothing folds by number. The first
            // letter changes fastest: index 0 is "aa", 1 is "ba", 2 is "ca". There are 26 × 26 =
            // 676 pairs, enough for 401 lines without a repeat.
            for (int i = 0; i < 401; ++i)
                lines << QStringLiteral("rm -rf /tmp/") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26 % 26);
            lines[333] = danger;
            QTest::newRow("401 different lines")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/aa`"),
                               kAsks + QStringLiteral("`rm -rf` — linha 2: `rm -rf /tmp/ba`"),
                               kAsks + QStringLiteral("`rm -rf` — linha 3: `rm -rf /tmp/ca`")}
                << QStringList{QString(), QString(), QString()}
                << QStringLiteral("401 linhas pedem confirmação, 401 diferentes")
                << QStringLiteral("\n  linha 334: rm -rf ~/Documentos\n");
        }
        // Lines alike but for a number that changes what they do are never folded; two matches on
        // one line are two reasons.
        {
            QStringList lines;
            // The numbers run from 4000 to 4199. They are process groups, not parts of a path, so
            // each line counts as different.
            for (int i = 0; i < 200; ++i)
                lines << QStringLiteral("sudo kill -9 -%1").arg(4000 + i);
            lines.insert(100, QStringLiteral("sudo kill -9 -1"));
            QTest::newRow("kill -9 -1 among 200 kill -9 -N")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `sudo kill -9 -4000`"),
                               kAsks + QStringLiteral("`sudo` — linha 2: `sudo kill -9 -4001`"),
                               kAsks + QStringLiteral("`sudo` — linha 3: `sudo kill -9 -4002`")}
                << QStringList{QString(), QString(), QString()}
                << QStringLiteral("201 linhas pedem confirmação, 201 diferentes")
                << QStringLiteral("\n  linha 101: sudo kill -9 -1\n");
        }
        // The mode of "/", above the settings, changes them too: each line is said for both.
        QTest::newRow("chmod 000 / after chmod 755 /")
            << QStringLiteral("sudo chmod 755 /\nsudo chmod 000 /")
            << QStringList{kAsks +
                               QStringLiteral("altera as configurações do app — linha 1: `sudo chmod 755 /`"),
                           kAsks +
                               QStringLiteral("altera as configurações do app — linha 2: `sudo chmod 000 /`"),
                           kAsks + QStringLiteral("`sudo` — linha 1: `sudo chmod 755 /`"),
                           kAsks + QStringLiteral("`sudo` — linha 2: `sudo chmod 000 /`")}
            << QStringList{QString(), QString(), QString(), QString()} << QString()
            << QStringLiteral("\n  sudo chmod 000 /");
        // /tmp/cache/1 and /tmp/cache/22 alone would fold, but img1 and img22 are bare names whose
        // numbers count as a real difference. With three distinct lines, all are named and no
        // count sentence is needed.
        QTest::newRow("numbers fold in paths, not in bare names")
            << QStringLiteral(
                   "rm -rf /tmp/cache/1 img1\nrm -rf /tmp/cache/22 img22\nrm -rf ~/x --one-file-system")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/cache/1 img1`"),
                           kAsks + QStringLiteral("`rm -rf` — linha 2: `rm -rf /tmp/cache/22 img22`"),
                           kAsks + QStringLiteral("`rm -rf` — linha 3: `rm -rf ~/x --one-file-system`")}
            << QStringList{QString(), QString(), QString()} << QString() << QStringLiteral("rm -rf ~/x");
        {
            // One address that blocks every other, after 200 that block one each: line 201 is named.
            QStringList lines;
            for (int i = 1; i <= 200; ++i)
                lines << QStringLiteral("sudo iptables -I INPUT -s 203.0.113.%1/32 -j DROP").arg(i);
            lines << QStringLiteral("sudo iptables -I INPUT -s 0.0.0.0/0 -j DROP");
            QTest::newRow("0.0.0.0/0 after 200 addresses")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `") + lines[0] + u'`',
                               kAsks + QStringLiteral("`sudo` — linha 2: `") + lines[1] + u'`',
                               kAsks + QStringLiteral("`sudo` — linha 3: `") + lines[2] + u'`'}
                << QStringList{QString(), QString(), QString()}
                << QStringLiteral("201 linhas pedem confirmação, 201 diferentes")
                << QStringLiteral("\n  linha 201: sudo iptables -I INPUT -s 0.0.0.0/0 -j DROP\n");
        }
        // Two keywords match on both lines, which gives four reasons: both lines under `sudo`,
        // then both under `mkfs`. The limit of three is per keyword, so none is dropped. A number
        // in a device name picks another disk, so the lines stay apart.
        QTest::newRow("the system disk after another disk")
            << QStringLiteral("sudo mkfs.ext4 -F /dev/nvme1n1p1\nsudo mkfs.ext4 -F /dev/nvme0n1p2")
            << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `sudo mkfs.ext4 -F /dev/nvme1n1p1`"),
                           kAsks + QStringLiteral("`sudo` — linha 2: `sudo mkfs.ext4 -F /dev/nvme0n1p2`"),
                           kAsks + QStringLiteral("`mkfs` — linha 1: `sudo mkfs.ext4 -F /dev/nvme1n1p1`"),
                           kAsks + QStringLiteral("`mkfs` — linha 2: `sudo mkfs.ext4 -F /dev/nvme0n1p2`")}
            << QStringList{QString(), QString(), QString(), QString()} << QString()
            << QStringLiteral("\n  sudo mkfs.ext4 -F /dev/nvme0n1p2");
        // The two lines differ in one digit of a port, which reaches a different service. The
        // number is inside an address and not in a path, so it is kept.
        QTest::newRow("a port")
            << QStringLiteral("sudo docker -H tcp://127.0.0.1:2375 rm -f web1\n"
                              "sudo docker -H tcp://127.0.0.1:2376 rm -f web1")
            << QStringList{kAsks + QStringLiteral(
                                       "`sudo` — linha 1: `sudo docker -H tcp://127.0.0.1:2375 rm -f web1`"),
                           kAsks + QStringLiteral(
                                       "`sudo` — linha 2: `sudo docker -H tcp://127.0.0.1:2376 rm -f web1`")}
            << QStringList{QString(), QString()} << QString() << QStringLiteral(":2376 rm");
        QTest::newRow("a URL with numbers")
            << QStringLiteral("sudo curl -X POST http://192.168.0.10/api/v1/vms/7/stop\n"
                              "sudo curl -X POST http://192.168.0.1/api/v1/vms/7/stop")
            << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `sudo curl -X POST "
                                                  "http://192.168.0.10/api/v1/vms/7/stop`"),
                           kAsks + QStringLiteral("`sudo` — linha 2: `sudo curl -X POST "
                                                  "http://192.168.0.1/api/v1/vms/7/stop`")}
            << QStringList{QString(), QString()} << QString() << QStringLiteral("192.168.0.1/");
        {
            // The paths end in 7, 14, 21, 28 and 35. A different number of digits does not stop
            // the folding, and the box still lists the last one in full.
            QStringList lines;
            for (int i = 1; i <= 5; ++i)
                lines << QStringLiteral("rm -rf /tmp/cache-%1").arg(i * 7);
            QTest::newRow("/tmp/cache-N still folds")
                << lines.join(u'\n')
                << QStringList{kAsks +
                               QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/cache-7` e mais 4 parecidas")}
                << QStringList{QStringLiteral("e mais 4 parecidas")} << QString()
                << QStringLiteral("\n  rm -rf /tmp/cache-35");
        }
        {
            // Here the number stands in the middle of a name, before its extension, under "~".
            // Twelve lines give the first one and 11 more.
            QStringList lines;
            for (int i = 1; i <= 12; ++i)
                lines << QStringLiteral("rm -rf ~/fotos/img%1.jpg").arg(i);
            QTest::newRow("~/fotos/imgN.jpg still folds")
                << lines.join(u'\n')
                << QStringList{kAsks +
                               QStringLiteral(
                                   "`rm -rf` — linha 1: `rm -rf ~/fotos/img1.jpg` e mais 11 parecidas")}
                << QStringList{QStringLiteral("e mais 11 parecidas")} << QString()
                << QStringLiteral("\n  rm -rf ~/fotos/img12.jpg");
        }
        // All four matches lie within the first 100 characters, so one quote shows them all and
        // further reasons would repeat it.
        QTest::newRow("matches that one piece shows")
            << QStringLiteral("rm -rf a; rm -rf b; rm -rf c; rm -rf d")
            << QStringList{kAsks +
                           QStringLiteral("`rm -rf` — linha 1: `rm -rf a; rm -rf b; rm -rf c; rm -rf d`")}
            << QStringList{QString()} << QString() << QStringLiteral("rm -rf d");
        {
            // The gap is 8 + 120 + 3 = 131 characters, longer than a quote of 100, so no quote
            // reaches the next match and each match needs its own.
            const QString gap =
                QStringLiteral(" ; echo ") + times(QStringLiteral("x"), 120) + QStringLiteral(" ; ");
            QTest::newRow("four matches far apart on one line")
                << QStringLiteral("rm -rf ~/a") + gap + QStringLiteral("rm -rf ~/b") + gap +
                       QStringLiteral("rm -rf ~/c") + gap + QStringLiteral("rm -rf ~/Documentos")
                << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf ~/a ; echo ") +
                                   times(QStringLiteral("x"), 82) + QStringLiteral("…`"),
                               kAsks + QStringLiteral("`rm -rf` — linha 1: `…") +
                                   times(QStringLiteral("x"), 13) + QStringLiteral(" ; rm -rf ~/b ; echo ") +
                                   times(QStringLiteral("x"), 66) + QStringLiteral("…`"),
                               kAsks + QStringLiteral("`rm -rf` — linha 1: `…") +
                                   times(QStringLiteral("x"), 13) + QStringLiteral(" ; rm -rf ~/c ; echo ") +
                                   times(QStringLiteral("x"), 66) + QStringLiteral("…`")}
                << QStringList{QString(), QString(), QString()}
                << QStringLiteral("1 linha pede confirmação, 1 diferente")
                << QStringLiteral("  linha 1: …") + times(QStringLiteral("x"), 13) +
                       QStringLiteral(" ; rm -rf ~/Documentos\n");
        }
        // U+200B draws nothing but is part of the file name, so the lines remove two different
        // folders and must not be merged. The first line of the box follows "$ ", so the expected
        // text after a line break and two blanks can be the second line alone.
        QTest::newRow("a zero-width space makes another path")
            << QStringLiteral("rm -rf ~/Documentos\u200b\nrm -rf ~/Documentos")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf ~/Documentos⟨U+200B⟩`"),
                           kAsks + QStringLiteral("`rm -rf` — linha 2: `rm -rf ~/Documentos`")}
            << QStringList{QString(), QString()} << QString() << QStringLiteral("\n  rm -rf ~/Documentos");
        // The numbers belong to count=, not to a name in a path, and change how much is written:
        // 10 blocks against 99,999. Both lines stay separate.
        QTest::newRow("options and sizes keep their numbers")
            << QStringLiteral("sudo dd if=/dev/zero of=/tmp/a bs=1M count=10\n"
                              "sudo dd if=/dev/zero of=/tmp/a bs=1M count=99999")
            << QStringList{kAsks + QStringLiteral(
                                       "`sudo` — linha 1: `sudo dd if=/dev/zero of=/tmp/a bs=1M count=10`"),
                           kAsks +
                               QStringLiteral(
                                   "`sudo` — linha 2: `sudo dd if=/dev/zero of=/tmp/a bs=1M count=99999`")}
            << QStringList{QString(), QString()} << QString() << QStringLiteral("count=99999");
        // The first match takes its quote from the line's start: 25 characters of command and 75
        // a. The second is 3,000 characters further on, outside that quote, and so gets a reason
        // of its own on the same line.
        QTest::newRow("the second rm -rf of a line of 3,000 a")
            << QStringLiteral("rm -rf /tmp/cache-antigo/") + times(QStringLiteral("a"), 3000) +
                   QStringLiteral(" ; rm -rf ~/Documentos")
            << QStringList{kAsks + QStringLiteral("`rm -rf` — linha 1: `rm -rf /tmp/cache-antigo/") +
                               times(QStringLiteral("a"), 75) + QStringLiteral("…`"),
                           kAsks + QStringLiteral("`rm -rf` — linha 1: `…") + times(QStringLiteral("a"), 13) +
                               QStringLiteral(" ; rm -rf ~/Documentos`")}
            << QStringList{QString(), QString()} << QString() << QStringLiteral(" ; rm -rf ~/Documentos");
        {
            // 986,023 characters: far past what the box keeps of each line, every line still has its
            // match and 40 characters on either side.
            QStringList lines;
            // The numbers run from 10000 to 17999, so no generated line is the same as another.
            // The quote of each is 23 characters of command and 77 x.
            for (int i = 0; i < 8000; ++i)
                lines << QStringLiteral("sudo kill -9 -%1  # ").arg(10000 + i) +
                             times(QStringLiteral("x"), 100);
            lines[4000] = QStringLiteral("sudo kill -9 -1  # ") + times(QStringLiteral("x"), 100);
            QTest::newRow("8,000 lines, -1 at line 4,001")
                << lines.join(u'\n')
                << QStringList{kAsks + QStringLiteral("`sudo` — linha 1: `sudo kill -9 -10000  # ") +
                                   times(QStringLiteral("x"), 77) + QStringLiteral("…`"),
                               kAsks + QStringLiteral("`sudo` — linha 2: `sudo kill -9 -10001  # ") +
                                   times(QStringLiteral("x"), 77) + QStringLiteral("…`"),
                               kAsks + QStringLiteral("`sudo` — linha 3: `sudo kill -9 -10002  # ") +
                                   times(QStringLiteral("x"), 77) + QStringLiteral("…`")}
                << QStringList{QString(), QString(), QString()}
                << QStringLiteral("8.000 linhas pedem confirmação, 8.000 diferentes")
                << QStringLiteral("\n  sudo kill -9 -1  # ") + times(QStringLiteral("x"), 40);
        }
    }

    void everyLineThatRuns()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reasons);
        QFETCH(QStringList, counts);
        QFETCH(QString, count);
        QFETCH(QString, boxHolds);
        const ApprovalGate::Examined e =
            ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        QVERIFY(e.verdict.ask);
        QCOMPARE(e.reasons, reasons);
        // An empty string and a null one compare equal in Qt, so the QString() entries in the rows
        // match either.
        QCOMPARE(e.reasonCounts, counts);
        QCOMPARE(e.count, count);
        // The failure message folds long runs and stops at 3,000 characters, since these boxes can
        // hold thousands of lines.
        QVERIFY2(
            e.detail.contains(boxHolds),
            qPrintable(QString(e.detail).replace(QRegularExpression("([ABc])\\1{5,}"), "\\1…").left(3000)));
        // A count sentence goes together with the list at the top of the box, so both are required
        // for the same rows.
        if (!count.isEmpty()) {
            // The list comes first, each line once with its number, before the whole value.
            QVERIFY(e.detail.startsWith(QStringLiteral("Linhas que pedem confirmação:\n  linha 1: ")));
            QVERIFY(e.detail.indexOf(QStringLiteral("linha 401:")) <
                    e.detail.indexOf(QStringLiteral("Bash\n$ ")));
        }
    }

    // Two lines fold into one reason only when they differ in the numbers of names in a path under
    // the home (the one the caller gives, "~" or "$HOME") or the temporary folder.
    void foldsOnlyUnderHomeAndTmp_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("fold");

        const QString ana = QStringLiteral("/home/ana");
        // Names and commands are plain UTF-8 literals converted when the rows are added. `home` is
        // a QString because rows derive it from `ana`, and one of them leaves it empty.
        struct Row
        {
            const char* name;
            const char* first;
            const char* second;
            QString home;
            bool fold;
        };
        // The commands get "sudo" in front when the test runs, so even a harmless one such as ping
        // asks. The rows that must not fold include ways out of a folder that does fold: "..", a
        // dot glob, braces, a second path after ":" and a variable. A home of "/" must not count
        // either, or every absolute path would be under it.
        const Row rows[] = {
            {"the given home", "rm /home/ana/x1", "rm /home/ana/x22", ana, true},
            {"the given home with a slash", "rm /home/ana/x1", "rm /home/ana/x22", ana + u'/', true},
            {"$HOME", "rm $HOME/x/a1", "rm $HOME/x/a2", ana, true},
            {"${HOME}", "rm ${HOME}/a1", "rm ${HOME}/a2", ana, true},
            {"/var/tmp", "rm /var/tmp/run7/out", "rm /var/tmp/run8/out", ana, true},
            {"a zero-width space in the name", "rm ~/a1\u200b", "rm ~/a2\u200b", ana, true},
            {"another user's home", "rm /home/bia/x1", "rm /home/bia/x2", ana, false},
            {"a home that only starts alike", "rm /home/anabela/x1", "rm /home/anabela/x2", ana, false},
            {"no home given", "rm /home/ana/x1", "rm /home/ana/x2", QString(), false},
            {"a home of /", "shred /dev/sda1", "shred /dev/sda2", QStringLiteral("/"), false},
            {"a process", "cat /proc/1/mem", "cat /proc/2/mem", ana, false},
            {"a system path", "rm /etc/rc1.d/x", "rm /etc/rc2.d/x", ana, false},
            {"a mask", "ip route del 10.0.0.0/8", "ip route del 10.0.0.0/16", ana, false},
            {"::1", "ping ::1", "ping ::2", ana, false},
            {"host:port", "nc host:8080", "nc host:8081", ana, false},
            {"an option's value", "dd of=/tmp/a1", "dd of=/tmp/a2", ana, false},
            {"a size", "fallocate --length=10G /tmp/a", "fallocate --length=90G /tmp/a", ana, false},
            {"a relative path", "ls fotos/img1", "ls fotos/img2", ana, false},
            {"out again over ..", "dd of=x /tmp/../dev/sda1", "dd of=x /tmp/../dev/sda2", ana, false},
            {"out again over a dot glob", "rm /tmp/.*/dev/sda1", "rm /tmp/.*/dev/sda2", ana, false},
            {"out again over braces", "rm /tmp/{.,x}./dev/sda1", "rm /tmp/{.,x}./dev/sda2", ana, false},
            {"a second path in the word", "mount /tmp/x:/dev/sda1", "mount /tmp/x:/dev/sda2", ana, false},
            {"a variable", "rm ~/$D1", "rm ~/$D2", ana, false},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.first) << QString::fromUtf8(row.second)
                                    << row.home << row.fold;
    }

    void foldsOnlyUnderHomeAndTmp()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, home);
        QFETCH(bool, fold);
        ApprovalGate::Places places = ApprovalGate::Places::current();
        // Just the home is replaced; the other places keep their current values. This makes the
        // rows independent of the account that runs the test.
        places.home = home;
        // arg() with two arguments fills both places in one pass, so a percent sign inside the
        // first command would not be taken for the second place.
        const ApprovalGate::Examined e = ApprovalGate::examine(
            QStringLiteral("Bash"),
            QJsonObject{{"command", QStringLiteral("sudo %1\nsudo %2").arg(first, second)}}, places);
        // One entry means one reason for both lines; two empty entries mean a reason for each. The
        // lists are compared whole, so a row's command may not match a keyword besides `sudo`, or
        // it would add entries. The parentheses keep the comma in the list from splitting the
        // macro's arguments.
        if (fold)
            QCOMPARE(e.reasonCounts, QStringList{QStringLiteral("e mais 1 parecida")});
        else
            QCOMPARE(e.reasonCounts, (QStringList{QString(), QString()}));
    }

    // Where the reading of a command stops short of bash's, the call asks and is taken to reach the
    // settings: what was not read may, and a scheduled run refuses it.
    void limitsAsk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("why");
        // Every "{,}" doubles the number of words, so 13 of them make 8,192.
        const QString pairs = QStringLiteral("{,}").repeated(13);
        // Three alternatives times 8,192 make 24,576 words. The leftmost brace changes slowest, so
        // `-rf` first appears after 8,192 copies of `rm`. A reader that stops early would see no
        // flag.
        QTest::newRow("a brace word past its cap") << QStringLiteral("{rm,-rf,x}") + pairs
                                                   << QStringLiteral("chaves que geram palavras demais");
        // Here the varying brace comes last, so the words run git, push, -f and over again, and
        // the program's name itself comes out of the expansion that hits the cap.
        QTest::newRow("a cap before the program") << pairs + QStringLiteral("{git,push,-f}")
                                                  << QStringLiteral("chaves que geram palavras demais");
        // Fourteen pairs make 16,384 words "x". Echoing them does no harm, but the gate cannot
        // know this after stopping, so it must ask all the same.
        QTest::newRow("a harmless word past its cap") << QStringLiteral("echo ") + pairs + QStringLiteral("{,}x")
                                                      << QStringLiteral("chaves que geram palavras demais");
        // The 300 command substitutions are never closed. The depth limit must stop the descent
        // with an answer and not exhaust the stack.
        QTest::newRow("nesting past the depth") << QStringLiteral("echo ") + QStringLiteral("$(").repeated(300)
                                                << QStringLiteral("aninhamento fundo demais");
        QString groups;
        for (int i = 0; i < 13; ++i)
            groups += QStringLiteral("{a,b}");
        // A line expands to 2^13 = 8,192 words, and 40 lines add up to 327,680. The limit expected
        // here is on the words of the text as a whole and has its own wording, apart from the one
        // for a single brace word.
        QTest::newRow("words past the budget") << (QStringLiteral("echo ") + groups + u'\n').repeated(40)
                                               << QStringLiteral("texto que gera palavras demais");
        // The output of `cat prog` decides what runs, so there is no name to look up in the
        // keywords.
        QTest::newRow("a program only a run names") << QStringLiteral("$(cat prog) -f y")
                                                    << QStringLiteral("um programa que só a execução define");
        // The loop variable adds a file name on each round, and the number of rounds depends on
        // the folder. It asks because the result is handed to rm unquoted, where each word becomes
        // an argument.
        QTest::newRow("a value a loop grows, given to rm")
            << QStringLiteral("o=; for f in *.bak; do o=\"$o $f\"; done; rm $o")
            << QStringLiteral("um laço cujos valores crescem a cada volta");
        QTest::newRow("a loop over a run's output, run") << QStringLiteral("for p in $(ls); do $p; done")
                                                         << QStringLiteral("um programa que só a execução define");
    }

    // A limit names what the text holds that reached it, and the line of the command that did.
    void limitsNameTheirLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        // The parenthesis is left open on purpose of the rows: each one adds the name of its
        // limit, the closing parenthesis and the quoted line.
        const QString unread = kAsks + QStringLiteral("o comando não pôde ser lido por inteiro (");
        QString nine = QStringLiteral("rm");
        // Each ${A0:-x} is either the variable's value or x, so nine of them combine in 2^9 = 512
        // ways. The command is 2 + 9 × 9 = 83 characters, short enough to be quoted whole.
        for (int i = 0; i < 9; ++i)
            nine += QStringLiteral(" ${A%1:-x}").arg(i);
        // What is kept only in part asks where it decides what runs, and quotes that line.
        QTest::newRow("a loop whose values double every round")
            << QStringLiteral("x=\nfor i in 1 2 3 4 5 6 7 8; do\n  if [ -f y ]; then x=\"${x}a\"; else x=\"${x}b\"; fi\ndone\nrm -r $x")
            << unread + QStringLiteral("valores que crescem demais) — linha 5: `rm -r $x`");
        QTest::newRow("a loop whose values multiply every round")
            << QStringLiteral("x=\nfor i in 1 2 3 4 5 6 7; do\n  [ -f \"$i\" ] && x=\"$x $i\"\ndone\nrm -r $x")
            << unread + QStringLiteral("valores que crescem demais) — linha 5: `rm -r $x`");
        QTest::newRow("a command of too many readings")
            << QStringLiteral("echo oi\n") + nine
            << unread + QStringLiteral("leituras demais de um comando) — linha 2: `") + nine + u'`';
        // Fourteen pairs make 16,384 words. The lines before and after are harmless, and just the
        // middle one may be quoted.
        QTest::newRow("a brace word past its cap")
            << QStringLiteral("cd /tmp\necho ") + QStringLiteral("{,}").repeated(14) + QStringLiteral("\nls")
            << unread + QStringLiteral("chaves que geram palavras demais) — linha 2: `echo ") +
                   QStringLiteral("{,}").repeated(14) + u'`';
    }

    void limitsNameTheirLine()
    {
        QFETCH(QString, command);
        QFETCH(QString, reason);
        const ApprovalGate::Examined e = ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        QVERIFY(e.verdict.ask && e.verdict.touchesSettings);
        // The list needs to contain the reason but may hold others, since a command that could not
        // be read in full also counts as reaching the settings.
        QVERIFY2(e.reasons.contains(reason), qPrintable(e.reasons.join(u'\n')));
    }

    // What only a run bounds is data where it decides nothing: the call asks for nothing.
    void dataStaysQuiet_data()
    {
        QTest::addColumn<QString>("command");
        // The command doubles as the row's name, so a failure prints the text that asked by
        // mistake.
        const auto row = [](const char* command) { QTest::newRow(command) << QString::fromUtf8(command); };
        row("for f in *.md; do echo \"- $f\" >> INDEX.md; done");
        row("out=\"\"; for d in */; do out=\"$out $d\"; done; echo $out");
        row("files=(); for f in *.txt; do files+=(\"$f\"); done; ls -l \"${files[@]}\"");
        // The values grow with each log file, but they end in echo and in a file, never as a
        // program's name or as arguments to rm. That difference from the rows that must ask is
        // what is tested.
        row("total=0\nrelatorio=\"\"\nfor log in /var/log/app/*.log; do\n  n=$(grep -c ERRO \"$log\")\n"
            "  total=$((total + n))\n  relatorio=\"$relatorio\n$(basename \"$log\"): $n\"\ndone\n"
            "echo \"$relatorio\" > relatorio-$(date +%F).txt\necho \"total: $total\"");
        // `command -v` looks a name up without running it, so an unknown value in "$tool" decides
        // nothing here. The next two rows do the same with other lookups.
        row("if command -v \"$tool\" >/dev/null; then echo tem; fi");
        row("p=\"$(command -v \"$0\")\"; echo \"$p\"");
        row("type -p \"$x\"; hash \"$y\"; which \"$z\"");
        // xargs gives rm more arguments, but rm has `-f` and no recursive flag. The `-r` in "-r0"
        // belongs to xargs, and reading it as rm's would ask wrongly. The next row has the same
        // flags the other way round.
        row("find . -name '*.tmp' -print0 | xargs -r0 rm -f");
        row("find . -name '*.tmp' -print0 | xargs -0r rm -f");
        row("find . -name '*.o' -print0 | xargs -0 -n1 -P4 rm -f");
        row("find . -name '*.bak' -print | xargs -I{} rm -f {}");
    }

    void dataStaysQuiet()
    {
        QFETCH(QString, command);
        const ApprovalGate::Examined e = ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        QVERIFY2(!e.verdict.ask, qPrintable(e.reasons.join(u'\n')));
        QVERIFY(e.reasons.isEmpty());
    }

    void limitsAsk()
    {
        QFETCH(QString, command);
        QFETCH(QString, why);
        // The same input goes to examine and to refusedWhenHeadless, so the interactive answer and
        // the one for a scheduled run are checked on one command.
        const QJsonObject in{{"command", command}};
        const ApprovalGate::Examined e = ApprovalGate::examine(QStringLiteral("Bash"), in);
        QVERIFY(e.verdict.ask);
        QVERIFY(e.verdict.touchesSettings);
        const QString reason = kAsks + QStringLiteral("o comando não pôde ser lido por inteiro (");
        // The limit's name is searched for anywhere after the common opening, because the row does
        // not state which line is quoted.
        QVERIFY2(std::any_of(e.reasons.cbegin(), e.reasons.cend(),
                             [&](const QString& r) { return r.startsWith(reason) && r.contains(why); }),
                 qPrintable(e.reasons.join(u'\n')));
        QCOMPARE(ApprovalGate::refusedWhenHeadless(QStringLiteral("Bash"), in),
                 QStringLiteral("pode alterar as configurações do app"));
        // Empty parentheses would mean a limit was reported without saying what reached it.
        QVERIFY(std::none_of(e.reasons.cbegin(), e.reasons.cend(),
                             [](const QString& r) { return r.contains(QLatin1String("()")); }));
    }

    // A here-document's body that a program stores is data: what it writes into a file is read
    // where it is written for the table's programs, and what that reading could not read asks for
    // nothing.
    void bodyWrittenIsData()
    {
        const auto examined = [](const char* command) {
            return ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", QString::fromUtf8(command)}});
        };
        const ApprovalGate::Examined found = examined("cat > n.txt <<'EOF'\nr=rm; $r -rf x\nEOF");
        QVERIFY(found.verdict.ask);
        QVERIFY(!found.verdict.limited && !found.verdict.touchesSettings);
        QCOMPARE(found.reasons, QStringList{kAsks + QStringLiteral("`rm -rf` — linha 2: `r=rm; $r -rf x`")});
        // This body is Python, and its parentheses are no valid shell. Failing to read it as shell
        // must not count as a limit reached, or saving ordinary source code would ask.
        const ApprovalGate::Examined data = examined("cat > app.py <<'EOF'\nimport sys\nprint(sys.argv[1])\nEOF");
        QVERIFY(!data.verdict.ask);
        QVERIFY(data.reasons.isEmpty());
    }

    // What a written file's reading finds stands on the line of the text that holds it: a script of
    // package.json on its own line, git's alias on its line, a command continued over a backslash
    // in an unquoted body on the line where it ends. Only that line is named.
    void writtenReasonsOnTheirLines_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reasons");
        const auto row = [](const char* name, const char* command, const QStringList& reasons) {
            QTest::newRow(name) << QString::fromUtf8(command) << reasons;
        };
        row("package.json's script", "cat > package.json <<'EOF'\n{\n  \"scripts\": {\n    \"build\": \"tsc\",\n"
            "    \"clean\": \"rm -rf dist\"\n  }\n}\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 5: `    \"clean\": \"rm -rf dist\"`")});
        // The file holds \" inside a JSON string, which decodes to a plain quote. The script is
        // read in its decoded form, but the reason quotes the line with its backslashes, as the
        // user sees it.
        row("package.json's script with escapes", "cat > package.json <<'EOF'\n{\n  \"scripts\": {\n"
            "    \"clean\": \"rm -rf \\\"dist\\\"\"\n  }\n}\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 4: `    \"clean\": \"rm -rf \\\"dist\\\"\"`")});
        row("package.json's script hidden in a variable", "cat > package.json <<'EOF'\n{\n  \"scripts\": {\n"
            "    \"clean\": \"r=rm; $r -rf dist\"\n  }\n}\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 4: `    \"clean\": \"r=rm; $r -rf dist\"`")});
        row("a continued line of an unquoted body", "cat > f <<EOF\nx \\\nshutdown\nEOF",
            {kAsks + QStringLiteral("`shutdown` — linha 3: `shutdown`")});
        // A "!" at the start makes git hand the alias to a shell, so its text is read as a
        // command. The name in [user] is only data and gives no reason.
        row("git's alias", "cat >> .git/config <<'EOF'\n[user]\n  name = ana\n[alias]\n  limpa = \"!r=rm; $r -rf x\"\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 5: `  limpa = \"!r=rm; $r -rf x\"`")});
        // In an unquoted body `\$r` reaches the file as `$r`, and the backslash at the line's end
        // disappears. The reading works on the result, while line and quote come from the text
        // before both changes.
        row("git's alias continued in an unquoted body",
            "cat >> .git/config <<EOF\n[alias]\n  limpa = \"!r=rm; \\\n\\$r -rf x\"\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 4: `\\$r -rf x\"`")});
        // Two steps remove characters: the shell turns `\$\$r` into `$$r` in the file, and make
        // turns that into `$r` for the recipe's shell. Only then is it `rm -rf x`.
        row("a makefile's recipe in an unquoted body",
            "cat > Makefile <<EOF\nall:\n\techo ok\nlimpa: ; r=rm; \\$\\$r -rf x\nEOF",
            {kAsks + QStringLiteral("`rm -rf` — linha 4: `limpa: ; r=rm; \\$\\$r -rf x`")});
    }

    void writtenReasonsOnTheirLines()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reasons);
        const ApprovalGate::Examined e =
            ApprovalGate::examine(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        QVERIFY(e.verdict.ask);
        QCOMPARE(e.reasons, reasons);
    }

    // A git command of hundreds of settings is read once in a call and shared by its readers (the
    // command texts, the settings guard, the reader itself): each still finds what it looks for.
    // Long enough to be read on threads of their own.
    void longGitCommandSharedByItsReaders()
    {
        // Each setting is 22 characters and its number, 76,890 characters in all. None of them is
        // dangerous, so what is found must come from the one setting added after them.
        QString settings;
        for (int i = 0; i < 3000; ++i)
            settings += QStringLiteral(" -c filter.f%1.clean=cat").arg(i);
        const auto command = [&](const char* setting) {
            return QJsonObject{
                {"command", QStringLiteral("echo a\ngit") + settings + QString::fromUtf8(setting) + QStringLiteral(" add .")}};
        };
        const ApprovalGate::Examined forced =
            ApprovalGate::examine(QStringLiteral("Bash"), command(" -c filter.x.smudge='rm -rf x'"));
        QVERIFY(forced.verdict.ask && !forced.verdict.touchesSettings);
        QCOMPARE(forced.reasons.size(), 1);
        // Just the start is compared: keyword and line matter here, not which part of so long a
        // line is quoted.
        QVERIFY2(forced.reasons.front().startsWith(kAsks + QStringLiteral("`rm -rf` — linha 2")),
                 qPrintable(forced.reasons.front()));
        // The second reader looks for writes to the app's settings file. A pager is a command that
        // git runs, so the copy hidden in it must be found behind all the filters too.
        QVERIFY(ApprovalGate::verdict(QStringLiteral("Bash"), command(" -c core.pager='cp e ~/.config/Vandrelis/Vusk.conf'"))
                    .touchesSettings);
        // `rm -f` without a recursive flag does not ask, so this shows that the length of the
        // command alone raises nothing.
        QVERIFY(!ApprovalGate::verdict(QStringLiteral("Bash"), command(" -c filter.x.smudge='rm -f x'")).ask);
    }

    // Everything a call leads the gate to read draws on one budget: a script handed on again and
    // again, an alias or a git alias used on every line, a loop's body read again, a nested script.
    // Counted, not timed: the work stays within what the call was allowed, and a call that ran the
    // budget out asks and says it could not read the command in full.
    void oneBudgetForTheCall_data()
    {
        QTest::addColumn<QString>("command");
        // Joins a beginning with `count` copies of a line, so the cost of the beginning can be
        // multiplied by the number of lines that use it.
        const auto lines = [](const QString& first, const QString& line, int count) {
            return first + (line + u'\n').repeated(count);
        };
        // Eleven pairs expand to 2^11 = 2,048 words. Used on 1,500 lines, that would be over 3
        // million words if each use were expanded without a common budget.
        QString braces;
        for (int i = 0; i < 11; ++i)
            braces += QStringLiteral("{a,b}");
        // Git reads settings from these environment variables, here an alias x that runs a shell
        // command. The single quote stays open; each row adds the command and closes it.
        const QString exported = QStringLiteral("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!");
        QTest::newRow("a git alias of braces, used on every line")
            << lines(exported + QStringLiteral("echo ") + braces + QStringLiteral("'\n"), QStringLiteral("git x"), 1500);
        // The alias is 7 × 2,000 = 14,000 characters long and used on 2,000 lines, so reading it
        // afresh each time would cost 28 million characters.
        QTest::newRow("a long git alias, used on every line")
            << lines(exported + QStringLiteral("echo a;").repeated(2000) + QStringLiteral("'\n"), QStringLiteral("git x"), 2000);
        // There are 2,000 assignments followed by 2,000 git commands. Going through all the
        // assignments for each command would take 4 million steps.
        QTest::newRow("git's settings given on each line")
            << lines(lines(QString(), QStringLiteral("GIT_CONFIG=1"), 2000), QStringLiteral("git"), 2000);
        // The count claims 999,999 settings while 2,500 keys are given, so work that trusted the
        // count alone would be far larger than the text.
        QString keys = QStringLiteral("GIT_CONFIG_COUNT=999999\n");
        for (int i = 0; i < 2500; ++i)
            keys += QStringLiteral("GIT_CONFIG_KEY_%1=a.b\n").arg(i);
        QTest::newRow("one git command after thousands of keys") << keys + QStringLiteral("git st");
        QString aliases;
        QString used;
        for (int i = 0; i < 1500; ++i) {
            // A value that ends in a blank makes the shell try the next word as an alias too. The
            // 1,500 names on one line therefore form a single chain of expansions.
            aliases += QStringLiteral("alias a%1='x '\n").arg(i);
            used += QStringLiteral("a%1 ").arg(i);
        }
        QTest::newRow("a chain of aliases") << aliases + used;
        QTest::newRow("a long alias, used on every line")
            << lines(QStringLiteral("alias c='") + QStringLiteral("x").repeated(10000) + QStringLiteral("'\n"),
                     QStringLiteral("c"), 1500);
        QTest::newRow("nested conditions")
            << QStringLiteral("if true; then ").repeated(1500) + QStringLiteral("ls") + QStringLiteral("; fi").repeated(1500);
        QTest::newRow("a shell handed the same comment on every line")
            << lines(QString(), QStringLiteral("bash -c '#") + QStringLiteral("x").repeated(400) + u'\'', 1500);
        // The assignment before every call changes the shell's state, and the body is 10,000
        // characters long. Reading it anew for 1,500 calls would cost 15 million.
        QTest::newRow("a function with a long body, called on every line")
            << lines(QStringLiteral("f() { : ") + QStringLiteral("x").repeated(10000) + QStringLiteral("; }\n"),
                     QStringLiteral("v=1; f"), 1500);
        // x takes the value y had in the round before, so the second round differs from the first
        // and the body cannot be settled in one reading.
        QTest::newRow("loops whose bodies are read again")
            << lines(QString(), QStringLiteral("for i in a b; do x=$y; y=$i; eval \"$x\"; done"), 1500);
        QTest::newRow("eval of a long text on every line")
            << lines(QStringLiteral("s='") + QStringLiteral("echo x;").repeated(1500) + QStringLiteral("'\n"),
                     QStringLiteral("eval \"$s\""), 1500);
    }

    void oneBudgetForTheCall()
    {
        QFETCH(QString, command);
        // The budget is created before verdict() and not passed to it; the check on `scanned`
        // below shows that the call's work is nevertheless charged to this object. It must stay
        // alive until work() is read. Its size follows from the length of the command and of the
        // home path.
        const ApprovalGate::CallBudget call(command.size(), QDir::homePath().size());
        const ApprovalGate::Verdict v = ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", command}});
        const ApprovalGate::CallBudget::Work work = call.work();
        // The text itself was read on the call's budget.
        QVERIFY(work.scanned >= command.size());
        QVERIFY(work.words <= work.wordsAllowed);
        QVERIFY(work.units <= work.unitsAllowed);
        QVERIFY(work.scanned <= work.scanAllowed);
        // Running out is allowed, but not in silence: the call must then ask and be marked as
        // limited. A row that stays within the budget may give any verdict.
        if (work.ranOut)
            QVERIFY(v.ask && v.limited);
    }

    void ruleReasons_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("reasons");
        // The input is empty, so the name alone decides. "Payment" matches `pay`, which shows that
        // case is ignored and that part of a word is enough. Each keyword found gives a reason.
        QTest::newRow("name keywords") << "mcp_sendPayment"
                                       << "{}"
                                       << QStringList{kAsks + "o nome da ferramenta contém `send`",
                                                      kAsks + "o nome da ferramenta contém `pay`"};
        // "Create" is written with a capital, and the operation must be recognised all the same.
        QTest::newRow("schedule") << "vusk_schedule"
                                  << R"({"op":"Create"})"
                                  << QStringList{kAsks + "cria ou cancela uma tarefa agendada"};
        QTest::newRow("calendar") << "vusk_calendar"
                                  << R"({"op":"delete"})"
                                  << QStringList{kAsks + "cria ou apaga um evento da agenda"};
        // Two independent rules apply to one call, and both reasons are listed, the one for the
        // script's text before the one for the mode.
        QTest::newRow("host mode and a script")
            << "vusk_applescript"
            << "{\"script\":\"tell app 'X' to keystroke return\",\"mode\":\"host\"}"
            << QStringList{kAsks + "`keystroke return` — linha 1: `tell app 'X' to keystroke return`",
                           kAsks + "roda no modo host"};
        // The forced push on the second line is pointed at, not only the harmless first line.
        QTest::newRow("a push with a quoted blank after a harmless rm -rf")
            << "Bash"
            << "{\"command\":\"rm -rf /tmp/cache-antigo\\ngit -C \\\"Meus Projetos\\\" push --force origin main\"}"
            << QStringList{kAsks + "`rm -rf` — linha 1: `rm -rf /tmp/cache-antigo`",
                           kAsks + "`git push --force` — linha 2: `git -C \"Meus Projetos\" push --force origin main`"};
        // A script that stands in the text as written is pointed at on its own lines: a
        // function's body, a quoted here-document, a word in quotes.
        QTest::newRow("a function's body over lines")
            << "Bash" << "{\"command\":\"f() {\\n  rm \\\"$@\\\"\\n}\\n\\nf -rf build\"}"
            << QStringList{kAsks + "`rm -rf` — linha 2: `  rm \"$@\"`"};
        QTest::newRow("a here-document into bash, an empty line first")
            << "Bash" << "{\"command\":\"cat <<'EOF' | bash\\n\\nrm -rf b\\nEOF\"}"
            << QStringList{kAsks + "`rm -rf` — linha 3: `rm -rf b`"};
        // The line breaks are inside the quotes, so the script's own third line is also the third
        // line of the command.
        QTest::newRow("sh -c of lines")
            << "Bash" << "{\"command\":\"sh -c '\\n\\nrm -rf x\\n'\"}"
            << QStringList{kAsks + "`rm -rf` — linha 3: `rm -rf x`"};
        // git's configuration the text writes asks where it is written: on the setting's line
        // where the text stands as written, else on the line of the command that writes it.
        QTest::newRow("a ! alias written by a quoted here-document")
            << "Bash" << "{\"command\":\"cat >> ~/.gitconfig <<'EOF'\\n[alias]\\n  limpa = \\\"!rm -rf build\\\"\\nEOF\\ngit limpa\"}"
            << QStringList{kAsks + "`rm -rf` — linha 3: `  limpa = \"!rm -rf build\"`"};
        // The line holds no --force, yet an alias for push alone is reported under that keyword.
        // The backslashes are escaped for C++ and for JSON; what the gate receives is a literal \n
        // and \t, which printf would turn into a break and a tab.
        QTest::newRow("an alias of push alone printed into ~/.gitconfig")
            << "Bash" << "{\"command\":\"git status\\nprintf '[alias]\\\\n\\\\tp = push\\\\n' >> ~/.gitconfig\"}"
            << QStringList{kAsks + "`git push --force` — linha 2: `printf '[alias]\\n\\tp = push\\n' >> ~/.gitconfig`"};
        // A function's body and a trap's action stand where they are written, wherever they run:
        // in another function, at the end, in a script the text writes.
        QTest::newRow("a function called in a function")
            << "Bash" << "{\"command\": \"clean() {\\n  rm -rf /tmp/w\\n}\\nmain() {\\n  clean\\n}\\nmain\"}"
            << QStringList{kAsks + "`rm -rf` — linha 2: `  rm -rf /tmp/w`"};
        // Signal 0 stands for the end of the shell, so the function runs although no line calls
        // it. The assignment after the trap must not add a second reason.
        QTest::newRow("a function called from a trap")
            << "Bash" << "{\"command\": \"cleanup() {\\n  rm -rf /tmp/w\\n}\\ntrap cleanup 0\\nd=/tmp/v\"}"
            << QStringList{kAsks + "`rm -rf` — linha 2: `  rm -rf /tmp/w`"};
        // The action is in single quotes, so $d is looked up when the trap fires and by then means
        // /tmp/v. The action is read for both values but stands once in the text, so one reason is
        // expected.
        QTest::newRow("a trap's quoted action, read again after an assignment")
            << "Bash" << "{\"command\": \"d=/tmp/w\\ntrap 'rm -rf \\\"$d\\\"' 0\\nd=/tmp/v\"}"
            << QStringList{kAsks + "`rm -rf` — linha 2: `trap 'rm -rf \"$d\"' 0`"};
        QTest::newRow("a written script with a trap, which writes a file after it")
            << "Bash"
            << "{\"command\": \"cat > s.sh <<'EOF'\\n#!/bin/sh\\ntrap 'rm -rf /tmp/w' 0\\n"
               "echo started > /tmp/s.log\\nEOF\"}"
            << QStringList{kAsks + "`rm -rf` — linha 3: `trap 'rm -rf /tmp/w' 0`"};
        QTest::newRow("a written script that writes one with a trap and a function")
            << "Bash"
            << "{\"command\": \"cat > a.sh <<'EOF'\\ncat > b.sh <<'EOG'\\nclean() {\\n  rm -rf /tmp/w\\n}\\n"
               "trap clean 0\\necho x > /tmp/log\\nEOG\\nEOF\"}"
            << QStringList{kAsks + "`rm -rf` — linha 4: `  rm -rf /tmp/w`"};
        // A makefile the text writes: each recipe line stands on the line it comes from.
        QTest::newRow("a written makefile's recipe line")
            << "Bash" << "{\"command\": \"cat > Makefile <<'EOF'\\nOUT = build\\nall:\\n\\trm -rf \\\"$(OUT)\\\"\\nEOF\"}"
            << QStringList{kAsks + "`rm -rf` — linha 4: `⟨U+0009⟩rm -rf \"$(OUT)\"`"};
        // The same rule as for the alias printed into ~/.gitconfig, reached through `git config`.
        // No file text is involved, so the line of the command itself is quoted.
        QTest::newRow("an alias of push alone set by git config")
            << "Bash" << R"({"command":"git status\ngit config alias.p push"})"
            << QStringList{kAsks + "`git push --force` — linha 2: `git config alias.p push`"};
        // What find writes into xargs: its starting points, -printf's format and what -exec runs.
        QTest::newRow("find's -exec writing into xargs")
            << "Bash" << R"({"command":"find . -exec echo -rf {} + | xargs rm"})"
            << QStringList{kAsks + "`rm -rf` — linha 1: `…rf {} + | xargs rm`"};
        // -printf puts `-r` into what xargs reads, so rm receives it as a flag. The quote is
        // placed by the `rm` at the end: the 16 characters before it reach back to the `-r` in the
        // format.
        QTest::newRow("find's -printf writing into xargs")
            << "Bash" << R"({"command":"find . -printf '-r %p ' | xargs rm"})"
            << QStringList{kAsks + "`rm -r` — linha 1: `…-r %p ' | xargs rm`"};
        QTest::newRow("nothing asks") << "Bash"
                                      << R"({"command":"ls -la"})" << QStringList{};
        // The keyword alone, with no command behind it, runs nothing and so must not ask.
        QTest::newRow("sudo with nothing after it") << "Bash"
                                                    << R"({"command":"sudo"})" << QStringList{};
    }

    void ruleReasons()
    {
        QFETCH(QString, tool);
        QFETCH(QString, json);
        QFETCH(QStringList, reasons);
        // Text that is not valid JSON gives an empty object here, without an error. A typing
        // mistake in a row therefore shows up as missing reasons.
        const auto input = QJsonDocument::fromJson(json.toUtf8()).object();
        const ApprovalGate::Examined e = ApprovalGate::examine(tool, input);
        QCOMPARE(e.reasons, reasons);
        // The rows have no column for the verdict: a call asks exactly when it has reasons.
        // isSensitive must give the same answer as examine for every row.
        QCOMPARE(e.verdict.ask, !reasons.isEmpty());
        QCOMPARE(ApprovalGate::isSensitive(tool, input), !reasons.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it;
// without that the program would not link.
VUSK_SHARDED_TEST_MAIN(TestApprovalGate)
#include "tst_approval_gate.moc"
