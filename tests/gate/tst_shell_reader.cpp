#include "ShellReader.h"

#include <QTest>

using namespace ApprovalGate;

namespace {

const QString kHome = QStringLiteral("/h");

// A command on one line: its assignments, its words, then each redirection target after ">".
QString shown(const ShellCommand& command)
{
    QStringList parts;
    for (const ShellWord& a : command.assignments)
        parts << a.text;
    for (const ShellWord& w : command.words)
        parts << w.text;
    for (const ShellWord& r : command.redirections)
        parts << QLatin1Char('>') + r.text;
    return parts.join(u' ');
}

QStringList shown(const QList<ShellCommand>& commands)
{
    QStringList out;
    for (const ShellCommand& c : commands)
        out << shown(c);
    return out;
}

bool offsetsInside(const QList<ShellCommand>& commands, qsizetype size)
{
    for (const ShellCommand& c : commands) {
        for (const QList<ShellWord>* list : {&c.words, &c.assignments, &c.redirections}) {
            for (const ShellWord& w : *list) {
                if (w.at < 0 || w.end < w.at || w.end > size)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

// What the reader finds beyond the words bash passes (which the bash judge checks): the order of
// commands, assignments and redirections, offsets, the second readings, the prefixes a program
// stands behind, and that no input breaks it.
class TestShellReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("substitutions before their command")
            << QStringLiteral("echo $(rm a) \"$(rm b)\" `rm c` <(rm d)")
            << QStringList{"rm a", "rm b", "rm c", "rm d", "echo $(rm a) $(rm b) `rm c` <(rm d)"};
        QTest::newRow("here-document bodies before the command they feed")
            << QStringLiteral("cat <<A <<'B' | rm x\n$(rm a)\nA\n$(rm no)\nB\nrm z")
            << QStringList{"rm a", "cat", "rm x", "rm z"};
        QTest::newRow("assignments and redirections apart")
            << QStringLiteral("A=~/x B+=a:~ >o rm a >~/o 2>&1 <<<s C=1")
            << QStringList{"A=/h/x B+=a:/h rm a C=1 >o >/h/o >1 >s"};
        QTest::newRow("a redirection alone")
            << QStringLiteral(">~/.config/x") << QStringList{">/h/.config/x"};
        QTest::newRow("descriptors only as whole numbers")
            << QStringLiteral("rm -r2>x \"1\">y 2147483648>z 2>w {fd}>v")
            << QStringList{"rm -r2 1 2147483648 >x >y >z >w >v"};
        QTest::newRow("a here-document's delimiter is no target")
            << QStringLiteral("cat <<EOF >out\nx\nEOF") << QStringList{"cat >out"};
        QTest::newRow("unfinished input read to its end")
            << QStringLiteral("echo $(rm a; if true; then rm -rf \"b c")
            << QStringList{"rm a", "true", "rm -rf b c", "echo $(rm a; if true; then rm -rf \"b c"};
        QTest::newRow("function bodies, not names")
            << QStringLiteral("f() { rm a; }; function g { rm b; }; h () ( rm c )")
            << QStringList{"rm a", "rm b", "rm c"};
        QTest::newRow("loop and case words are no command")
            << QStringLiteral("for x in a $(rm b); do rm c; done; case $(rm d) in x|y) rm e;; esac")
            << QStringList{"rm b", "rm c", "rm d", "rm e"};
        QTest::newRow("conditions and arithmetic run only their substitutions")
            << QStringLiteral("[[ -f $(rm a) ]] && (( $(rm b) )) && echo $((1+$(rm c)))")
            << QStringList{"rm a", "rm b", "rm c", "echo $((1+$(rm c)))"};
    }

    void reading()
    {
        QFETCH(QString, script);
        QTEST(shown(readShell(script, kHome)), "commands");
    }

    // A variable's default is read both ways: kept as written (set) and put in its place (unset),
    // each alone and all at once; a loop variable takes each word of its list in the body. The
    // readings after the first are what bash passes (checked against bash with HOME=/h).
    void readThrough_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("the usual spelling of the config home")
            << QStringLiteral("cp -r estagio/. \"${XDG_CONFIG_HOME:-$HOME/.config}\"/")
            << QStringList{"cp -r estagio/. ${XDG_CONFIG_HOME:-$HOME/.config}/",
                           "cp -r estagio/. $HOME/.config/"};
        QTest::newRow("a default as the program")
            << QStringLiteral("${X:-rm} -rf y") << QStringList{"${X:-rm} -rf y", "rm -rf y"};
        QTest::newRow("each operator, each alone, then all")
            << QStringLiteral("ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c} ${D=x}")
            << QStringList{
                   "ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c} ${D=x}", "ls /h/a ${B-\"b c\"} ${C:=~+/c} ${D=x}",
                   "ls ${A:-~/a} b c ${C:=~+/c} ${D=x}",          "ls ${A:-~/a} ${B-\"b c\"} $PWD/c ${D=x}",
                   "ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c} x",      "ls /h/a b c $PWD/c x"};
        QTest::newRow("nested") << QStringLiteral("${A:-${B:-~/c}}")
                                << QStringList{"${A:-${B:-~/c}}", "${B:-~/c}", "/h/c"};
        QTest::newRow("split where unquoted") << QStringLiteral("echo ${X:-a b} \"${Y:-c d}\"")
                                              << QStringList{"echo ${X:-a b} ${Y:-c d}", "echo a b ${Y:-c d}",
                                                             "echo ${X:-a b} c d", "echo a b c d"};
        QTest::newRow("in double quotes: no tilde, single quotes stay")
            << QStringLiteral("echo \"${X:-~/a 'b'}\"") << QStringList{"echo ${X:-~/a 'b'}", "echo ~/a 'b'"};
        QTest::newRow("quoting inside the default")
            << QStringLiteral("p ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} \"${E:-a\\ b}\" \"${E:-\\$x\\}}\"")
            << QStringList{"p ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} ${E:-a\\ b} ${E:-\\$x\\}}",
                           "p ~/a ${E:-\"~\"/a} ${E:-a\\ b} ${E:-a\\ b} ${E:-\\$x\\}}",
                           "p ${E:-\\~/a} ~/a ${E:-a\\ b} ${E:-a\\ b} ${E:-\\$x\\}}",
                           "p ${E:-\\~/a} ${E:-\"~\"/a} a b ${E:-a\\ b} ${E:-\\$x\\}}",
                           "p ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} a\\ b ${E:-\\$x\\}}",
                           "p ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} ${E:-a\\ b} $x}",
                           "p ~/a ~/a a b a\\ b $x}"};
        QTest::newRow("after brace expansion")
            << QStringLiteral("echo {a,b}${X:-c}") << QStringList{"echo a${X:-c} b${X:-c}", "echo ac bc"};
        QTest::newRow("an empty default is no word")
            << QStringLiteral("rm ${X:-} x \"${Y:-}\"")
            << QStringList{"rm ${X:-} x ${Y:-}", "rm x ${Y:-}", "rm ${X:-} x ", "rm x "};
        QTest::newRow("assignments and redirections, unsplit")
            << QStringLiteral("A=${X:-~/a b} cat >${Y:-~/o}")
            << QStringList{"A=${X:-~/a b} cat >${Y:-~/o}", "A=/h/a b cat >${Y:-~/o}",
                           "A=${X:-~/a b} cat >/h/o", "A=/h/a b cat >/h/o"};
        QTest::newRow("other expansions stay") << QStringLiteral("rm ${X:+a} ${X%b} ${#X} ${X[0]:-c}")
                                               << QStringList{"rm ${X:+a} ${X%b} ${#X} ${X[0]:-c}"};

        QTest::newRow("a loop over the config home")
            << QStringLiteral("for d in ~/.config; do cp -r estagio/. $d/; done")
            << QStringList{"cp -r estagio/. $d/", "cp -r estagio/. /h/.config/"};
        QTest::newRow("a glob in the list stays")
            << QStringLiteral("for f in ~/.config/*/*.conf; do sed -i s/a/b/ \"$f\"; done")
            << QStringList{"sed -i s/a/b/ $f", "sed -i s/a/b/ /h/.config/*/*.conf"};
        QTest::newRow("each word in turn, split where unquoted")
            << QStringLiteral("for x in a{1,2} \"b c\"; do rm ${x} \"$x\"; done")
            << QStringList{"rm ${x} $x", "rm a1 a1", "rm a2 a2", "rm b c b c"};
        QTest::newRow("nested loops, each in its body")
            << QStringLiteral("for a in 1 2\ndo for b in x; do rm $a$b; done; rm $b; done")
            << QStringList{"rm $a$b", "rm 1x", "rm 2x", "rm $b", "rm x"};
        QTest::newRow("after the loop, the last word")
            << QStringLiteral("for d in a ~/.config; do :; done; cp x $d/; for d in b; do rm $d; done")
            << QStringList{":", "cp x $d/", "cp x /h/.config/", "rm $d", "rm b"};
        QTest::newRow("a comment ends the list")
            << QStringLiteral("for d in a # b\ndo rm $d; done") << QStringList{"rm $d", "rm a"};
        QTest::newRow("a loop's list reads through")
            << QStringLiteral("for d in ${XDG_CONFIG_HOME:-~/.config}; do cp x $d/; done")
            << QStringList{"cp x $d/", "cp x ${XDG_CONFIG_HOME:-~/.config}/", "cp x /h/.config/"};
        QTest::newRow("select too, and a default in the body")
            << QStringLiteral("select x in a; do rm $x ${Y:-y}; done")
            << QStringList{"rm $x ${Y:-y}", "rm a ${Y:-y}", "rm a y"};
        QTest::newRow("over \"$@\", a name that is none, braces: as written")
            << QStringLiteral("for x; do rm $x; done; for 1 in a; do rm $1; done; for x in a; { rm $x; }")
            << QStringList{"rm $x", "rm $1", "rm $x"};
        QTest::newRow("inside a substitution and a redirection")
            << QStringLiteral("for x in a; do echo $(rm $x) >$x; done")
            << QStringList{"rm $x", "rm a", "echo $(rm $x) >$x", "echo $(rm $x) >a"};

        QTest::newRow("~+ and ~- where bash expands a tilde")
            << QStringLiteral("A=~+:~-/b cp ~+ ~-/x ~+x \"~+\" a=~- --d=~+ ~+: ~+=~")
            << QStringList{"A=$PWD:$OLDPWD/b cp $PWD $OLDPWD/x ~+x ~+ a=$OLDPWD --d=~+ $PWD: $PWD=~"};
    }

    void readThrough()
    {
        QFETCH(QString, script);
        ReadLimits limits;
        QTEST(shown(readShell(script, kHome, &limits)), "commands");
        QVERIFY(!limits.any());
    }

    // Past its bounds a reading through keeps what is left as written, and says so.
    void readThroughLimits()
    {
        auto read = [](const QString& script, ReadLimits& limits) {
            limits = ReadLimits();
            return shown(readShellEveryWay(script, kHome, &limits));
        };
        ReadLimits limits;
        QString words;
        for (int i = 0; i < 64; ++i)
            words += QStringLiteral(" w%1").arg(i);

        // 64 words are taken in turn, 65 are not; a long list whose variable goes unused is no
        // limit.
        QCOMPARE(read(QStringLiteral("for x in") + words + QStringLiteral("; do rm $x; done"), limits).size(),
                 65);
        QVERIFY(!limits.any());
        QCOMPARE(read(QStringLiteral("for x in") + words + QStringLiteral(" w64; do rm $x; done"), limits),
                 QStringList{"rm $x"});
        QVERIFY(limits.braces);
        read(QStringLiteral("for x in") + words + QStringLiteral(" w64; do rm y; done"), limits);
        QVERIFY(!limits.any());

        // Two loops of 64 make too many readings of one command: it stays as written.
        const QString nested = QStringLiteral("for a in") + words + QStringLiteral("; do for b in") + words +
                               QStringLiteral("; do rm $a$b; done; done");
        QCOMPARE(read(nested, limits), QStringList{"rm $a$b"});
        QVERIFY(limits.braces);

        // 33 loops nested: the innermost keeps its variable as written.
        const QString deep = QStringLiteral("for a in x; do ").repeated(33) + QStringLiteral("rm $a; ") +
                             QStringLiteral("done; ").repeated(33);
        QCOMPARE(read(deep, limits), (QStringList{"rm $a", "rm x"}));
        QVERIFY(limits.braces);

        // Defaults nested deep put in only values of a bounded length: the longer ones stay as
        // written.
        const QString junk = QStringLiteral("j").repeated(2500);
        const QString defaults = QStringLiteral("rm ${a:-") + (junk + QStringLiteral("${a:-")).repeated(199) +
                                 QStringLiteral("}").repeated(200);
        const QStringList deepDefaults = read(defaults, limits);
        QVERIFY(limits.braces);
        QCOMPARE(deepDefaults.size(), 3);
        QVERIFY(deepDefaults[2].startsWith(QStringLiteral("rm ") + junk + u'$'));

        // 17 defaults: 16 of them alone, then all at once.
        const QString many = QStringLiteral("rm") + QStringLiteral(" ${X:-x}").repeated(17);
        const QStringList readings = read(many, limits);
        QCOMPARE(readings.size(), 1 + 16 + 1);
        QCOMPARE(readings.last(), QStringLiteral("rm") + QStringLiteral(" x").repeated(17));
        QVERIFY(limits.braces);

        // Readings through spend the budget the whole text shares: past it, the text asks.
        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("for a in") + words + QStringLiteral("; do rm $a") +
                     QStringLiteral(" ${X:-x}").repeated(6) + QStringLiteral("; done\n");
        const QStringList spent = read(lines, limits);
        QVERIFY(limits.budget);
        QVERIFY(spent.size() < 200 * 64 * 8);
    }

    void offsets_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("command");
        QTest::addColumn<char>("list"); // words, assignments or redirections
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("end");

        QTest::newRow("plain") << QStringLiteral("rm -rf x") << 0 << 'w' << 1 << QString("-rf") << 3 << 6;
        QTest::newRow("quoted") << QStringLiteral("rm \"a b\"c") << 0 << 'w' << 1 << QString("a bc") << 3
                                << 9;
        QTest::newRow("in $(…)") << QStringLiteral("echo $(rm -rf a)") << 0 << 'w' << 1 << QString("-rf")
                                 << 10 << 13;
        QTest::newRow("in ${…} in quotes")
            << QStringLiteral("echo \"${x:-$(rm y)}\"") << 0 << 'w' << 1 << QString("y") << 16 << 17;
        QTest::newRow("in backquotes, unescaped")
            << QStringLiteral("echo `rm \\$x`") << 0 << 'w' << 1 << QString("$x") << 10 << 12;
        QTest::newRow("in a here-document")
            << QStringLiteral("cat <<E\n$(rm h)\nE") << 0 << 'w' << 1 << QString("h") << 13 << 14;
        QTest::newRow("one source for a brace expansion")
            << QStringLiteral("{rm,-rf}") << 0 << 'w' << 1 << QString("-rf") << 0 << 8;
        QTest::newRow("across a line continuation")
            << QStringLiteral("r\\\nm x") << 0 << 'w' << 0 << QString("rm") << 0 << 4;
        QTest::newRow("assignment") << QStringLiteral("A=1 rm") << 0 << 'a' << 0 << QString("A=1") << 0 << 3;
        QTest::newRow("redirection target")
            << QStringLiteral("rm 2> 'o'") << 0 << 'r' << 0 << QString("o") << 6 << 9;
    }

    void offsets()
    {
        QFETCH(QString, script);
        QFETCH(int, command);
        QFETCH(char, list);
        QFETCH(int, index);
        const QList<ShellCommand> commands = readShell(script, kHome);
        QVERIFY(command < commands.size());
        const ShellCommand& c = commands[command];
        const QList<ShellWord>& words = list == 'w' ? c.words : list == 'a' ? c.assignments : c.redirections;
        QVERIFY(index < words.size());
        QTEST(words[index].text, "text");
        QTEST(int(words[index].at), "at");
        QTEST(int(words[index].end), "end");
    }

    // Lines bash takes as part of something else are read once more on their own.
    void everyWay_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("bashReads");

        QTest::newRow("a quote in a comment") << QStringLiteral("# it's\n$\"rm\" -rf x") << true;
        QTest::newRow("a backslash-newline in a comment") << QStringLiteral("# a \\\nrm -rf x") << true;
        QTest::newRow("an escaped backslash at a line end")
            << QStringLiteral("echo C:\\\\\nrm -rf x") << true;
        QTest::newRow("after an unclosed quote") << QStringLiteral("echo \"a\nrm -rf x") << false;
        QTest::newRow("inside single quotes") << QStringLiteral("echo 'a\nrm -rf x\n'") << false;
        QTest::newRow("a here-document's body") << QStringLiteral("cat <<E\nrm -rf x\nE") << false;
        QTest::newRow("a line continued") << QStringLiteral("echo \\\nrm -rf x") << false;
    }

    void everyWay()
    {
        QFETCH(QString, script);
        auto found = [&](const QList<ShellCommand>& commands) {
            for (const ShellCommand& c : commands) {
                if (shown(c) == u"rm -rf x") {
                    // Offsets stay those of the whole text.
                    const qsizetype at = script.lastIndexOf(QLatin1String("-rf x"));
                    return c.words[1].at == at && c.words[2].at == at + 4;
                }
            }
            return false;
        };
        QTEST(found(readShell(script, kHome)), "bashReads");
        QVERIFY(found(readShellEveryWay(script, kHome)));
    }

    // A line the whole reading began and ended afresh reads the same alone: it is not added twice.
    void everyWayAddsNoSameReading()
    {
        const QString script = QStringLiteral("rm a\ncase x in y) rm b;; esac\necho \"c\nrm d\"");
        QCOMPARE(shown(readShellEveryWay(script, kHome)),
                 (QStringList{"rm a", "rm b", "echo c\nrm d", "echo c", "rm d"}));
    }

    void programIndex_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("appends");

        QTest::newRow("the program itself") << QStringLiteral("rm -rf x") << 0 << false;
        QTest::newRow("sudo is a program") << QStringLiteral("sudo rm -rf x") << 0 << false;
        QTest::newRow("env by a path") << QStringLiteral("/usr/bin/env rm") << 1 << false;
        QTest::newRow("env options and assignments")
            << QStringLiteral("env -i -u HOME A=1 -- B=2 rm x") << 7 << false;
        QTest::newRow("env options with values")
            << QStringLiteral("env -uHOME -C/tmp --unset X --chdir=/ -S 'a b' - rm") << 9 << false;
        QTest::newRow("nested") << QStringLiteral("nohup env X=1 command -p rm -rf x") << 5 << false;
        QTest::newRow("command -v still names it") << QStringLiteral("command -v rm") << 2 << false;
        QTest::newRow("builtin") << QStringLiteral("builtin command rm") << 2 << false;
        QTest::newRow("exec options") << QStringLiteral("exec -a name -cl rm") << 4 << false;
        QTest::newRow("time as a program")
            << QStringLiteral("command /usr/bin/time -f %e -o out -p rm") << 7 << false;
        QTest::newRow("xargs options") << QStringLiteral("xargs -0 -n 1 -I {} rm {}") << 6 << true;
        QTest::newRow("xargs -i takes only what is glued") << QStringLiteral("xargs -i rm") << 2 << true;
        QTest::newRow("xargs long options")
            << QStringLiteral("xargs --arg-file=list -E end -L2 --max-args 2 --replace rm") << 8 << true;
        QTest::newRow("xargs in a prefix chain") << QStringLiteral("nohup xargs -r nohup rm") << 4 << true;
        QTest::newRow("nothing left to run") << QStringLiteral("env -i A=1") << 3 << false;
    }

    void programIndex()
    {
        QFETCH(QString, script);
        const QList<ShellCommand> commands = readShell(script, kHome);
        QCOMPARE(commands.size(), 1);
        QFETCH(bool, appends);
        bool given = !appends;
        QTEST(int(ApprovalGate::programIndex(commands[0], &given)), "index");
        QCOMPARE(given, appends);
    }

    void ansiQuote_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("value");

        QTest::newRow("letters") << QStringLiteral("\\a\\b\\e\\E\\f\\n\\r\\t\\v")
                                 << QStringLiteral("\a\b\x1b\x1b\f\n\r\t\v");
        QTest::newRow("quotes") << QStringLiteral("\\\\\\'\\\"\\?") << QStringLiteral("\\'\"?");
        QTest::newRow("hex, one or two digits") << QStringLiteral("\\x41\\x4g") << QStringLiteral("A\x04g");
        QTest::newRow("octal, up to three digits") << QStringLiteral("\\101\\1011") << QStringLiteral("AA1");
        QTest::newRow("unicode") << QStringLiteral("\\u00e9\\U0001F600") << QStringLiteral("é\U0001F600");
        QTest::newRow("bytes make UTF-8") << QStringLiteral("\\xc3\\xa9") << QStringLiteral("é");
        QTest::newRow("controls") << QStringLiteral("\\cA\\c?\\cz\\c\\\\")
                                  << QStringLiteral("\x01\x7f\x1a\x1c");
        QTest::newRow("unknown escapes stay")
            << QStringLiteral("\\q\\x\\u\\8\\c") << QStringLiteral("\\q\\x\\u\\8\\c");
        QTest::newRow("a NUL ends it") << QStringLiteral("a\\0b") << QStringLiteral("a");
        QTest::newRow("a control NUL ends it") << QStringLiteral("a\\c@b") << QStringLiteral("a");
        QTest::newRow("a trailing backslash") << QStringLiteral("a\\") << QStringLiteral("a\\");
    }

    void ansiQuote()
    {
        QFETCH(QString, body);
        QTEST(decodedAnsiQuote(body), "value");
    }

    // Deep nesting, huge brace expansions and megabytes of input: read without breaking, bounded.
    void heavy()
    {
        const QString inner = QStringLiteral("rm -rf x");
        const std::pair<const char*, const char*> nests[] = {
            {"$(", ")"},   {"\"$(", ")\""}, {"${x:-", "}"}, {"<(", ")"}, {"$((", "))"}, {"(", ")"},
            {"{ ", "; }"}, {"a=(", ")"},    {"{a,", "}"},   {"`", "`"},  {"$[", "]"},   {"[[ $(", ") ]]"}};
        for (const auto& [open, close] : nests) {
            for (const int depth : {150, 5000}) {
                const QString script = QString::fromLatin1(open).repeated(depth) + inner +
                                       QString::fromLatin1(close).repeated(depth);
                const QList<ShellCommand> every = readShellEveryWay(script, kHome);
                QVERIFY2(offsetsInside(every, script.size()), open);
                if (depth == 150 && (qstrcmp(open, "$(") == 0 || qstrcmp(open, "{ ") == 0))
                    QVERIFY2(shown(every).contains(inner), open);
            }
        }

        // A brace expansion stops growing at its bound; the rest stays as written.
        const QList<ShellCommand> range = readShell(QStringLiteral("rm x{1..1000000}"), kHome);
        QCOMPARE(shown(range), QStringList{"rm x{1..1000000}"});
        const QList<ShellCommand> pairs =
            readShell(QStringLiteral("rm ") + QStringLiteral("{a,b}").repeated(20), kHome);
        QCOMPARE(pairs[0].words.size(), 1 + 8192);
        QCOMPARE(pairs[0].words[1].text,
                 QStringLiteral("aaaaaaaaaaaaa") + QStringLiteral("{a,b}").repeated(7));

        // 2 MB of lines of all kinds, and 2 MB on one line.
        QString lines;
        const QString kinds[] = {
            QStringLiteral("rm -rf \"$HOME/x\" {a,b}/c ~/d 2>/dev/null; echo $(ls | grep x)\n"),
            QStringLiteral("cat <<EOF\n$(date) 'it's\nEOF\n"),
            QStringLiteral("for f in *; do x=$'\\t' sed \"s/a/b/\" \"$f\"; done # don't\n"),
            QStringLiteral("echo \"open\n"), QStringLiteral("a=(1 2) ((x++)) [[ a < b ]] \\\n")};
        for (int i = 0; lines.size() < 2 * 1024 * 1024; ++i)
            lines += kinds[i % 5];
        const QList<ShellCommand> read = readShellEveryWay(lines, kHome);
        QVERIFY(read.size() > 10000);
        QVERIFY(offsetsInside(read, lines.size()));
        const QString line = QStringLiteral("{\"$(`'x{a,").repeated(2 * 1024 * 1024 / 10);
        QVERIFY(offsetsInside(readShellEveryWay(line, kHome), line.size()));
    }
};

QTEST_GUILESS_MAIN(TestShellReader)
#include "tst_shell_reader.moc"
