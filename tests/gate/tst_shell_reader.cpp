#include "ShellReader.h"
#include "ShardedTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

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

// Real git run in `dir` with a scratch home and no system configuration: its standard output, or a
// null string where it failed.
QString runGit(const QString& dir, const QStringList& args, const QStringList& env = {})
{
    QProcess git;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), dir);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
    e.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    for (const QString& kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    git.setProcessEnvironment(e);
    git.setWorkingDirectory(dir);
    git.start(QStringLiteral("git"), args);
    if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(git.readAllStandardOutput());
    return out.isNull() ? QStringLiteral("") : out;
}

QString shellQuotedForTest(const QString& w)
{
    QString out = w;
    out.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + out + u'\'';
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
        // What a command writes into a file is read as a script where it is written.
        QTest::newRow("a here-document's delimiter is no target")
            << QStringLiteral("cat <<EOF >out\nx\nEOF") << QStringList{"cat >out", "x"};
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

    // Each variable a command uses takes, in turn, each value it may hold there: a variable the text
    // leaves unset or inherited is read kept as written (a run decides it) and unset; a default, an
    // alternative and the like put their word in where bash would; a loop variable takes each word of
    // its list. The readings are what bash passes (checked against bash with HOME=/h).
    void readThrough_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("the usual spelling of the config home")
            << QStringLiteral("cp -r estagio/. \"${XDG_CONFIG_HOME:-$HOME/.config}\"/")
            << QStringList{"cp -r estagio/. ${XDG_CONFIG_HOME:-$HOME/.config}/", "cp -r estagio/. /h/.config/"};
        QTest::newRow("each operator, both ways, every combination")
            << QStringLiteral("ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c} ${D+x}")
            << QStringList{"ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c} x", "ls /h/a ${B-\"b c\"} ${C:=~+/c} x",
                           "ls ${A:-~/a} b c ${C:=~+/c} x",         "ls /h/a b c ${C:=~+/c} x",
                           "ls ${A:-~/a} ${B-\"b c\"} $PWD/c x",    "ls /h/a ${B-\"b c\"} $PWD/c x",
                           "ls ${A:-~/a} b c $PWD/c x",             "ls /h/a b c $PWD/c x",
                           "ls ${A:-~/a} ${B-\"b c\"} ${C:=~+/c}",  "ls /h/a ${B-\"b c\"} ${C:=~+/c}",
                           "ls ${A:-~/a} b c ${C:=~+/c}",           "ls /h/a b c ${C:=~+/c}",
                           "ls ${A:-~/a} ${B-\"b c\"} $PWD/c",      "ls /h/a ${B-\"b c\"} $PWD/c",
                           "ls ${A:-~/a} b c $PWD/c",               "ls /h/a b c $PWD/c"};
        QTest::newRow("one variable, one value in all its places")
            << QStringLiteral("echo ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} \"${E:-a\\ b}\" \"${E:-\\$x\\}}\"")
            << QStringList{"echo ${E:-\\~/a} ${E:-\"~\"/a} ${E:-a\\ b} ${E:-a\\ b} ${E:-\\$x\\}}",
                           "echo ~/a ~/a a b a\\ b $x}"};
        QTest::newRow("split where unquoted") << QStringLiteral("echo ${X:-a b} \"${Y:-c d}\"")
                                              << QStringList{"echo ${X:-a b} ${Y:-c d}", "echo a b ${Y:-c d}",
                                                             "echo ${X:-a b} c d", "echo a b c d"};
        QTest::newRow("in double quotes: no tilde, single quotes stay")
            << QStringLiteral("echo \"${X:-~/a 'b'}\"") << QStringList{"echo ${X:-~/a 'b'}", "echo ~/a 'b'"};
        QTest::newRow("after brace expansion")
            << QStringLiteral("echo {a,b}${X:-c}") << QStringList{"echo a${X:-c} b${X:-c}", "echo ac bc"};
        QTest::newRow("an empty default is no word, unless quoted")
            << QStringLiteral("rm ${X:-} x \"${Y:-}\"")
            << QStringList{"rm ${X:-} x ${Y:-}", "rm x ${Y:-}", "rm ${X:-} x ", "rm x "};
        QTest::newRow("assignments and redirections, unsplit")
            << QStringLiteral("A=${X:-~/a b} cat >${Y:-~/o}")
            << QStringList{"A=${X:-~/a b} cat >${Y:-~/o}", "A=/h/a b cat >${Y:-~/o}",
                           "A=${X:-~/a b} cat >/h/o", "A=/h/a b cat >/h/o"};
        QTest::newRow("alternatives, lengths, an array's element")
            << QStringLiteral("rm ${X:+a} ${#X} ${X[0]:-c} ${X+-r}")
            << QStringList{"rm a ${#X} ${X[0]:-c} -r", "rm 0 c"};
        QTest::newRow("what the text assigns, and adds")
            << QStringLiteral("x=rm; c=r; c+=m; $x -r \"$c\"; unset x; $x y")
            << QStringList{"x=rm", "c=r", "c+=m", "rm -r rm", "unset x", "y"};
        QTest::newRow("an assignment that may not run adds its value")
            << QStringLiteral("x=ls; if a; then x=rm; fi; $x y; true && x=cp; $x z")
            << QStringList{"x=ls", "a", "x=rm", "rm y", "ls y", "true", "x=cp", "rm z", "ls z", "cp z"};
        // A loop's round read again ends once nothing new holds: a group in a pipeline and a
        // function defined again add nothing.
        // Over a list a run decides, the body is read again until a round adds nothing new.
        QTest::newRow("a round that adds nothing new")
            << QStringLiteral("for i in a b $L; do { x=1; } | cat; f() { :; }; f; if [ $i ]; then p=ls; else p=cat; fi; $p; done")
            << QStringList{"x=1", "cat", ":", "f", ":", "[ a ]", "[ b ]", "[ $L ]", "p=ls", "p=cat", "cat", "ls",
                           "x=1", "cat", ":", "f", ":", "[ a ]", "[ b ]", "[ $L ]", "p=ls", "p=cat", "cat", "ls"};
        QTest::newRow("a round whose call makes and takes back a value")
            << QStringLiteral("p() { local x=$1; shift; unset q; }; for f in a b $L; do p \"$f\"; done")
            << QStringList{"local x=", "shift", "unset q", "p a", "p b", "p $L", "local x=a", "shift", "unset q",
                           "local x=b", "shift", "unset q", "local x=$1", "shift", "unset q", "p a", "p b", "p $L",
                           "local x=a", "shift", "unset q", "local x=b", "shift", "unset q", "local x=$1", "shift",
                           "unset q"};
        // Over words the text gives, round by round, the variable holding that round's word: what
        // the body builds is what bash builds, and a round after one that may break may not run.
        QTest::newRow("rounds in order")
            << QStringLiteral("s=; t=; p() { local x=$1; }; for f in a b; do p \"$f\"; s+=$f; done; for c in r m; do for d in 1 2; do t+=$c$d; done; done; echo $s $t")
            << QStringList{"s=", "t=", "local x=", "p a", "local x=a", "s+=a", "p b", "local x=b", "s+=b", "t+=r1",
                           "t+=r2", "t+=m1", "t+=m2", "echo ab r1r2m1m2"};
        QTest::newRow("rounds after a break may not run")
            << QStringLiteral("for c in rm ls; do x=$c; [ -f z ] && break; done; $x -r y")
            << QStringList{"x=rm", "[ -f z ]", "break", "x=ls", "[ -f z ]", "break", "ls -r y", "rm -r y"};
        QTest::newRow("arrays, their items and elements")
            << QStringLiteral("a=(rm -r); a[2]=x; ${a[@]} \"${a[1]}\" ${#a[@]}")
            << QStringList{"a=(rm -r)", "a[2]=x", "rm -r x -r 3"};
        QTest::newRow("declare, export, read and printf -v")
            << QStringLiteral("declare -x a=r; read -r b c <<< 'm -r'; printf -v d '%s' y; $a$b $c $d")
            << QStringList{"declare -x a=r", "read -r b c >m -r", "printf -v d %s y", "rm -r y"};
        // bash reads a line's bodies before it runs the line: what a read takes from one holds for
        // the commands after it on the line, across a line continuation too.
        QTest::newRow("a read of a body, used on its own line")
            << QStringLiteral("read -r c d <<E; $c \\\n$d y\nrm -r\nE\n$c z")
            << QStringList{"read -r c d", "$c $d y", "$d y", "$c y", "y", "-r", "", "rm -r y", "rm z"};
        // The separators a read splits at are the IFS the text set (computed for the command).
        QTest::newRow("read splits at the IFS the text sets")
            << QStringLiteral("IFS=:; read -r b c <<< 'rm:-r'; \"$b\" \"$c\" y")
            << QStringList{"IFS=:", "read -r b c >rm:-r", "rm -r y"};
        QTest::newRow("the positional parameters: set, shift, a function's")
            << QStringLiteral("set -- a -r x; shift; rm \"$@\"; f() { rm \"$1\" $2; }; f -f y")
            << QStringList{"set -- a -r x", "shift", "rm -r x", "rm ", "f -f y", "rm -f y"};
        // A subscript only a run decides (or a key) may put the value over any item or after the
        // last: the array holds each of those, and is also open (no limit). Element 0 of what a
        // shell inherits (a string) is all it then holds; an element past the end leaves a gap
        // "${b[@]}" skips. The command's two readings (i open, i empty) each put an element: "0 0"
        // is one bash never makes, read over.
        QTest::newRow("subscripted assignments")
            << QStringLiteral("a[$i]=0; for e in x y; do n[$e]=1; done; declare -A s; s[$w]=1; rm ${n[x]} ${a[@]}")
            << QStringList{"a[$i]=0", "a[]=0", "n[x]=1", "n[y]=1", "declare -A s", "s[$w]=1",
                           "s[]=1", "rm ${n[x]} ${a[@]}", "rm ${n[x]} 0", "rm ${n[x]} 0 0", "rm ${n[x]}"};
        QTest::newRow("element 0 of an inherited variable, and a gap")
            << QStringLiteral("a[0]=rm; b[1]=x; ${a[0]} -r ${b[@]} \"${a[@]}\"")
            << QStringList{"a[0]=rm", "b[1]=x", "rm -r x rm", "rm -r ${b[@]} rm"};
        // The first branch whose pattern surely matches the word, after patterns that surely do
        // not, surely runs.
        QTest::newRow("a case's branch that surely runs")
            << QStringLiteral("case x in y) c=cp;; x) c=rm;; esac; $c -r y")
            << QStringList{"c=cp", "c=rm", "rm -r y"};
        // A read of the loop takes what is left of any line of the loop's input: all of it where
        // nothing took a part first (another program may).
        QTest::newRow("a while loop reading a here-string")
            << QStringLiteral("while read -r c d; do $c $d y; done <<< 'rm -r'")
            << QStringList{"read -r c d", "rm -r y", "m -r y", "-r -r y", "r -r y", "-r y", "rm y", "m y", "r y",
                           "y", ">rm -r"};
        // A function's local variable surely holds what its body surely gives it, and ends with
        // it: after the call, it may hold what it held before.
        QTest::newRow("a function's local variable and its parameters")
            << QStringLiteral("go() { local c=$1; shift; $c \"$@\"; }; go rm -r y; $c z")
            << QStringList{"local c=", "shift", "", "go rm -r y", "local c=rm", "shift", "rm -r y", "$c z", "rm z", "z"};
        QTest::newRow("what echo, printf and command -v write")
            << QStringLiteral("$(command -v rm) -r \"$(echo x)\" `printf %s y`")
            << QStringList{"command -v rm", "echo x", "printf %s y", "rm -r x y"};

        // ${!x…} stands for the variable each value of x names, with any operator after it.
        QTest::newRow("indirect: each name x may hold")
            << QStringLiteral("a=-r; b=-f; if c; then v=a; else v=b; fi; rm ${!v} y")
            << QStringList{"a=-r", "b=-f", "c", "v=a", "v=b", "rm -f y", "rm -r y"};
        QTest::newRow("indirect with operators, HOME")
            << QStringLiteral("v=HOME; cp x ${!v}/a ${!v:-d} ${!v#/} ${!v//h/H} ${!v@U} ${!v:1}")
            << QStringList{"v=HOME", "cp x /h/a /h h /H /H h"};
        QTest::newRow("indirect: unset target, default and alternative")
            << QStringLiteral("v=Z; unset Z; rm ${!v:--r} ${!v:+-f} \"${!v}\"")
            << QStringList{"v=Z", "unset Z", "rm -r "};
        QTest::newRow("indirect through a parameter, the last one, an element")
            << QStringLiteral("set -- HOME -r; x=(a 2); v='x[1]'; echo ${!1} ${!#} ${!v} ${!x[1]}")
            << QStringList{"set -- HOME -r", "x=(a 2)", "v=x[1]", "echo /h -r 2 -r"};
        QTest::newRow("keys, names and what a run names stay as written")
            << QStringLiteral("a=(x); v='a b'; echo ${!a[@]} ${!HO*} ${!v} ${!w}")
            << QStringList{"a=(x)", "v=a b", "echo ${!a[@]} ${!HO*} ${!v} ${!w}"};

        QTest::newRow("a loop over the config home")
            << QStringLiteral("for d in ~/.config; do cp -r estagio/. $d/; done")
            << QStringList{"cp -r estagio/. /h/.config/"};
        QTest::newRow("a glob in the list stays")
            << QStringLiteral("for f in ~/.config/*/*.conf; do sed -i s/a/b/ \"$f\"; done")
            << QStringList{"sed -i s/a/b/ /h/.config/*/*.conf"};
        QTest::newRow("each word in turn, split where unquoted")
            << QStringLiteral("for x in a{1,2} \"b c\"; do rm ${x} \"$x\"; done")
            << QStringList{"rm a1 a1", "rm a2 a2", "rm b c b c"};
        QTest::newRow("after the loop, its last word")
            << QStringLiteral("for d in a ~/.config; do :; done; cp x $d/; for d in b; do rm $d; done")
            << QStringList{":", ":", "cp x /h/.config/", "rm b"};
        QTest::newRow("a comment ends the list")
            << QStringLiteral("for d in a # b\ndo rm $d; done") << QStringList{"rm a"};
        QTest::newRow("a loop's list reads through")
            << QStringLiteral("for d in ${XDG_CONFIG_HOME:-~/.config}; do cp x $d/; done")
            << QStringList{"cp x ${XDG_CONFIG_HOME:-~/.config}/", "cp x /h/.config/"};
        QTest::newRow("select too, and a default in the body")
            << QStringLiteral("select x in a; do rm $x ${Y:-y}; done") << QStringList{"rm a ${Y:-y}", "rm a y"};
        QTest::newRow("a value given in a loop's later round")
            << QStringLiteral("while a; do rm $r y; r=-r; done")
            << QStringList{"a", "rm $r y", "rm y", "r=-r", "a", "rm $r y", "rm -r y", "rm y", "r=-r"};
        // The file the body writes may be read in a later round: the body is read again.
        QTest::newRow("inside a substitution and a redirection")
            << QStringLiteral("for x in a a; do echo $(rm $x) >$x; done")
            << QStringList{"rm a", "echo $(rm $x) >a", "rm $x", "rm", "$(rm $x)", "rm a", "echo $(rm $x) >a"};

        // The commands after one that waits for its here-document are read before it settles:
        // what they assign may already hold for the words after them.
        QTest::newRow("assigned after a command that waits for its here-document")
            << QStringLiteral("x=ls; cat <<E; x=rm; $x -r y")
            << QStringList{"x=ls", "cat", "x=rm", "ls -r y", "rm -r y"};
        QTest::newRow("~+ and ~- where bash expands a tilde")
            << QStringLiteral("A=~+:~-/b cp ~+ ~-/x ~+x \"~+\" a=~- --d=~+ ~+: ~+=~")
            << QStringList{"A=$PWD:$OLDPWD/b cp $PWD $OLDPWD/x ~+x ~+ a=$OLDPWD --d=~+ $PWD: $PWD=~"};
    }

    void readThrough()
    {
        QFETCH(QString, script);
        ReadLimits limits;
        QTEST(shown(readShell(script, kHome, &limits)), "commands");
        QVERIFY(!limits.braces && !limits.budget && !limits.depth && !limits.rounds);
    }

    // A command whose program the text does not name reaches a limit (the call asks); one it names
    // through any value it gives does not.
    void programsTheTextNames_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("named");
        const auto row = [](const char* text, bool named) { QTest::newRow(text) << QString::fromUtf8(text) << named; };
        row("x=rm; $x -rf y", true);
        row("$EDITOR notas.txt", false);
        row("${X:-rm} -rf y", false);
        row("if a; then x=rm; fi; $x y", false);
        row("$(cat prog) y", false);
        row("\"$(command -v python3)\" x.py", true);
        row("$(which git) status", true);
        row("/usr/bin/r? -rf y", false);
        row("[ -f x ] && ls", true);
        row("nice $x y", false);
        row("read -r c < f; $c y", false);
        row("read -r c <<< ls; $c y", true);
        row("c=ls; read -r c <<E; $c y", false);
        row("f() { \"$@\"; }; f ls -la", true);
        row("for p in ls du; do $p .; done", true);
        // Arrays, a case's branch, a loop's input, a function's parameters.
        row("a[0]=ls; ${a[0]} y", true);
        row("a[$i]=ls; ${a[@]} y", false);
        row("declare -A m; m[k]=ls; ${m[k]} y", false);
        row("a=([1]=ls); \"${a[@]}\" y", false);
        row("case x in x) c=ls;; esac; $c y", true);
        row("case x in *) c=ls;; esac; $c y", true);
        row("case $v in x) c=ls;; esac; $c y", false);
        row("case ab in a?) ;; *) c=ls;; esac; $c y", false);
        row("case X in x) ;; *) c=ls;; esac; $c y", false); // nocasematch may match it
        row("while read -r c; do $c y; done <<< ls", true);
        row("until ! read c d; do $c $d; done <<< 'ls -la'", true);
        row("while read -r c; do $c y; done <<< ls < f", false);
        row("while read -r c; do if a; then read -r c; fi; $c y; done <<< ls", false);
        row("while read -n 2 c; do $c y; done <<< ls", false);
        row("go() { local c=$1; shift; $c \"$@\"; }; go ls -la", true);
        row("go() { local c; c=$1; $c; }; go ls", true);
        row("f() { $1 y; }; f $X", false);
        // A case's branches up to one that matches any word, and a group or a subshell that may
        // not run: what they surely assign holds in them, and where one of them surely ran.
        row("case $v in x) ;; esac; c=ls; $c y", true);
        row("case $v in x|y) c=ls;; *) c=du;; esac; $c y", true);
        row("case $v in x) c=ls;; y) ;; *) c=du;; esac; $c y", false);
        row("case $v in x) c=ls;; *) c=du;& y) unset c;; esac; $c y", false);
        row("case $v in x) c=ls;; *) c=du;; esac | cat; $c y", false);
        row("a && case $v in x) c=ls;; *) c=du;; esac; $c y", false);
        row("a && { c=ls; $c y; }", true);
        row("a && { c=ls; }; $c y", false);
        row("a && { c=ls; (c=$x); a && c=$x; $c y; }", false);
        row("echo | { case $v in x) c=ls;; *) c=du;; esac; $c y; }", true);
        row("f() { a && { r=(ls -l); ${r[@]}; }; }; f", true);
        row("cat <({ case x in x) c=ls;; esac; $c y; })", true);
        row("cat <({ a && c=ls; $c y; })", false);
        // A substitution whose commands only assign writes nothing.
        row("`{ a=ls; }`du y", true);
        row("$(a=1; b=$x)ls y", true);
        row("$(a=$(echo ls))du y", false);
        row("sh -c '$1 y' _ \"$(cat f)\"", false);
    }

    void programsTheTextNames()
    {
        QFETCH(QString, script);
        QFETCH(bool, named);
        ReadLimits limits;
        readShell(script, kHome, &limits);
        QCOMPARE(limits.program, !named);
    }

    // A value a loop grows over a list a run decides is data, and a limit only where it decides
    // what runs: as the program or a wrapper's word, or a word of the command table's programs or
    // of one that runs what it is given; what the text makes of it (another variable, an array, a
    // file, a loop's words, what a pipe carries) decides the same way.
    void grownValues_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("limited");
        const auto row = [](const char* text, bool limited) { QTest::newRow(text) << QString::fromUtf8(text) << limited; };
        row("for f in *.md; do echo \"- $f\" >> INDEX.md; done", false);
        row("out=\"\"; for d in */; do out=\"$out $d\"; done; echo $out", false);
        row("files=(); for f in *.txt; do files+=(\"$f\"); done; wc -l \"${files[@]}\"", false);
        row("r=; for l in *.log; do r=\"$r\n$(basename \"$l\"): $(grep -c ERRO \"$l\")\"; done; printf \"$r\" > rel.txt", false);
        row("n=; for f in $(ls); do n=\"$n.\"; done; echo \"$n\" | wc -c; cat INDEX.md 2>/dev/null", false);
        row("o=; for f in *; do o=\"$o $f\"; done; command -v $o", false);
        row("o=; for f in *; do o=\"$o $f\"; done; rm $o", true);
        row("o=; for f in *; do o=\"$o $f\"; done; $o", true);
        row("o=; for f in *; do o=\"$o $f\"; done; nice -n $o ls", true);
        row("o=; for f in *; do o=\"$o $f\"; done; sh -c \"$o\"", true);
        row("o=; for f in *; do o=\"$o $f\"; done; git push $o", true);
        row("o=; for f in *; do o=\"$o $f\"; done; echo $o | xargs ls", true);
        row("o=; for f in *; do o=\"$o $f\"; done; g() { ls \"$@\"; }; g $o", true);
        row("o=; for f in *; do o=\"$o $f\"; done; chroot / rm $o", true);
        row("o=; for f in *; do o=\"$o $f\"; done; p=\"-$o\"; rm $p", true);
        row("o=; for f in *; do o=\"$o $f\"; done; a=($o); rm \"${a[@]}\"", true);
        row("o=; for f in *; do o=\"$o $f\"; done; for w in $o; do rm $w; done", true);
        row("o=; for f in *; do o=\"$o $f\"; done; read -r w <<< \"$o\"; rm $w", true);
        // Written into a file, it is data where it is written, and decides where the file runs.
        row("o=; for f in *; do o=\"$o $f\"; done; echo \"$o\" > s", false);
        row("o=; for f in *; do o=\"$o $f\"; done; echo \"$o\" > s; sh s", true);
        row("o=; for f in *; do o=\"$o $f\"; done; echo \"$o\" > s; ./s", true);
        row("o=; for f in *; do o=\"$o $f\"; done; echo \"$o\" > s; sort < s", false);
        row("o=; for f in *; do o=\"$o $f\"; done; echo \"$o\" > s; xargs rm < s", true);
        // A file written more ways than are kept (seven appends that may each not have run) is
        // kept only in part, as what a loop grows.
        QString appends = QStringLiteral("echo rm > s.sh\n");
        for (int i = 0; i < 7; ++i)
            appends += QStringLiteral("[ -f c%1 ] && echo ' -r%1' >> s.sh\n").arg(i);
        QTest::newRow("a file written more ways than kept, then sourced") << appends + ". ./s.sh" << true;
        QTest::newRow("the same file run by bash") << appends + "bash s.sh" << true;
        QTest::newRow("the same file, not read") << appends + "ls" << false;
        // What the body makes of it after the rounds read, in any order.
        row("x=-; for i in $(ls); do x=\"${x}r\"; y=${x:30:1}; done; rm -${y}f z", true);
        row("x=-; for i in $(ls); do z=$y; y=${x:30:1}; x=\"${x}r\"; done; rm -${z}f q", true);
        row("x=-; for i in $(ls); do x=\"${x}r\"; done; x=-f; rm $x q", false);
    }

    void grownValues()
    {
        QFETCH(QString, script);
        ReadLimits limits;
        readShell(script, kHome, &limits);
        QTEST(limits.any(), "limited");
        // A file it wrote is left to a run, as one written more ways than are kept.
        QCOMPARE(limits.rounds || limits.values || limits.readings, limits.any());
    }

    // Past its bounds a reading through keeps what is left as written, and says so.
    void readThroughLimits()
    {
        auto read = [](const QString& script, ReadLimits& limits) {
            limits = ReadLimits();
            return shown(readShell(script, kHome, &limits));
        };
        ReadLimits limits;
        QString words;
        for (int i = 0; i < 64; ++i)
            words += QStringLiteral(" w%1").arg(i);

        // A variable holds 64 values, not 65; a long list whose variable goes unused is no limit.
        // What is kept only in part is a limit where it decides what runs (rm's words), as a value
        // a loop grows is, and data elsewhere.
        QCOMPARE(read(QStringLiteral("for x in") + words + QStringLiteral("; do rm $x; done"), limits).size(), 64);
        QVERIFY(!limits.any());
        QCOMPARE(read(QStringLiteral("for x in") + words + QStringLiteral(" w64; do rm $x; done"), limits),
                 QStringList{"rm $x"});
        QVERIFY(limits.values && !limits.braces && !limits.readings);
        read(QStringLiteral("for x in") + words + QStringLiteral(" w64; do echo $x; done"), limits);
        QVERIFY(!limits.any());
        read(QStringLiteral("for x in") + words + QStringLiteral(" w64; do rm y; done"), limits);
        QVERIFY(!limits.any());

        // Two loops of 64 make too many readings of one command: it stays as written.
        const QString nested = QStringLiteral("for a in") + words + QStringLiteral("; do for b in") + words +
                               QStringLiteral("; do rm $a$b; done; done");
        QStringList once = read(nested, limits);
        once.removeDuplicates(); // the outer body is read again: its variable b got a value
        QCOMPARE(once, QStringList{"rm $a$b"});
        QVERIFY(limits.readings && !limits.braces && !limits.values);

        // A loop over words the text gives is read as many times as it runs; over a list a run
        // decides, a value that grows every round is a limit of its own where it decides what
        // runs, and data elsewhere.
        QVERIFY(read(QStringLiteral("o=a; for i in 1 2 3; do o=\"$o -l\"; done; wc $o"), limits)
                    .contains(QStringLiteral("wc a -l -l -l")));
        QVERIFY(!limits.any());
        read(QStringLiteral("o=a; for i in *.txt; do o=\"$o $i\"; done; wc $o"), limits);
        QVERIFY(!limits.any());
        read(QStringLiteral("o=a; for i in *.txt; do o=\"$o $i\"; done; rm $o"), limits);
        QVERIFY(limits.rounds && !limits.braces);

        // Loops nest as deep as they come.
        const QString deep = QStringLiteral("for a in x; do ").repeated(40) + QStringLiteral("rm $a; ") +
                             QStringLiteral("done; ").repeated(40);
        QCOMPARE(read(deep, limits), (QStringList{"rm x"}));
        QVERIFY(!limits.any());

        // Defaults nested deep put in only values of a bounded length: the longer ones stay as
        // written.
        const QString junk = QStringLiteral("j").repeated(2500);
        const QString defaults = QStringLiteral("rm ${a:-") + (junk + QStringLiteral("${a:-")).repeated(199) +
                                 QStringLiteral("}").repeated(200);
        read(defaults, limits);
        QVERIFY(limits.values || limits.budget);
        QVERIFY(!limits.braces);

        // Nine variables read both ways make too many readings: as written, and a limit where they
        // decide what runs. One variable in seventeen places is one choice.
        QCOMPARE(read(QStringLiteral("rm") + QStringLiteral(" ${X:-x}").repeated(17), limits).size(), 2);
        QVERIFY(!limits.any());
        QString nine = QStringLiteral("rm");
        for (int i = 0; i < 9; ++i)
            nine += QStringLiteral(" ${A%1:-x}").arg(i);
        QCOMPARE(read(nine, limits).size(), 1);
        QVERIFY(limits.readings && !limits.braces);
        read(QString(nine).replace(QStringLiteral("rm"), QStringLiteral("echo")), limits);
        QVERIFY(!limits.any());

        // Seven appends that may each not have run: more ways for the file than are kept, and
        // what is sourced from it is left to a run.
        QString appends = QStringLiteral("echo rm > s.sh\n");
        for (int i = 0; i < 7; ++i)
            appends += QStringLiteral("[ -f c%1 ] && echo ' -r%1' >> s.sh\n").arg(i);
        read(appends + ". ./s.sh", limits);
        QVERIFY(limits.values && !limits.braces);

        // Readings through spend the budget the whole text shares: past it, the text asks.
        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("for a in") + words + QStringLiteral("; do rm $a") +
                     QStringLiteral(" ${X%1:-x}").arg(i % 2).repeated(2) + QStringLiteral("; done\n");
        const QStringList spent = read(lines, limits);
        QVERIFY(limits.budget);
        QVERIFY(spent.size() < 200 * 64 * 2);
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
        QTest::newRow("a word env splits: the option and its value")
            << QStringLiteral("env -S 'rm -rf x'") << 1 << 'w' << 2 << QString("-rf") << 4 << 17;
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

    // A line is a command where bash reads it as one: after a quote in a comment, a comment's
    // backslash or an escaped one; not inside a quote, a here-document's body or a continued line.
    void linesAsBashReadsThem_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("bashReads");

        QTest::newRow("a quote in a comment") << QStringLiteral("# it's\n$\"rm\" -rf x") << true;
        QTest::newRow("a backslash-newline in a comment") << QStringLiteral("# a \\\nrm -rf x") << true;
        QTest::newRow("an escaped backslash at a line end") << QStringLiteral("echo C:\\\\\nrm -rf x") << true;
        QTest::newRow("after an unclosed quote") << QStringLiteral("echo \"a\nrm -rf x") << false;
        QTest::newRow("inside single quotes") << QStringLiteral("echo 'a\nrm -rf x\n'") << false;
        QTest::newRow("a here-document's body left open") << QStringLiteral("cat <<E\nrm -rf x") << false;
        QTest::newRow("a here-document's body, closed") << QStringLiteral("cat <<E\nrm -rf x\nE") << false;
        QTest::newRow("a line continued") << QStringLiteral("echo \\\nrm -rf x") << false;
    }

    void linesAsBashReadsThem()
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
    }

    // A line read alone beside bash's reading may show a program bash runs, but what it could not
    // read is no limit: a limit counts where bash's reading (or that of a shell the text hands a
    // script) reaches it. What the text writes into a file is read as a script where it is
    // written, whatever runs it after: its limits do not count either.
    void limitsOfLinesReadAlone_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("limited");
        const auto row = [](const char* tag, const char* text, bool limited) {
            QTest::newRow(tag) << QString::fromUtf8(text) << limited;
        };
        row("a body cat stores", "cat > app.py <<'EOF'\nimport sys\nprint(sys.argv[1])\nEOF", false);
        row("a subscript in a body", "cat <<'EOF' > a.py\nx[0] = 1\nEOF", false);
        row("an open program in a body tee stores", "tee f >/dev/null <<'EOF'\n$(curl -s x) -f y\nEOF", false);
        row("backquotes in a body python reads", "python3 - <<'EOF'\n\"\"\"The `hashes`.\"\"\"\nprint(*[1])\nEOF",
            false);
        row("a line a quote takes in", "echo \"a\n$(curl -s x) -f y\"", false);
        row("a body a shell runs", "bash <<'EOF'\n$(curl -s x) -f y\nEOF", true);
        row("a body piped into sh", "cat <<'EOF' | sh\n$(curl -s x) -f y\nEOF", true);
        row("a substitution bash runs in a body", "cat > f <<EOF\n$($(curl -s x))\nEOF", true);
        row("a file written, then run by bash", "cat > c.sh <<'EOF'\n$(curl -s x) -f y\nEOF\nbash c.sh", false);
        row("a makefile written, then run by make", "cat > Makefile <<'EOF'\nall:\n\tr=rm; $$r -f -r b\nEOF\nmake",
            false);
        row("a hook written, then run by git",
            "cat > .git/hooks/pre-commit <<'EOF'\n$(curl -s x) -f y\nEOF\ngit commit -m x", false);
        row("a loop's value grown in a script written whole",
            "cat > l.sh <<'EOF'\nfor f in ${D:-/usr/share}/*; do out=\"$out ${f##*/}\"; done\n"
            "exec \"${dir}/app\" $out \"$@\"\nEOF",
            false);
    }

    void limitsOfLinesReadAlone()
    {
        QFETCH(QString, script);
        ReadLimits limits;
        readShell(script, kHome, &limits);
        QTEST(limits.program, "limited");
        QVERIFY2(!limits.braces && !limits.depth && !limits.budget && !limits.untold,
                 qPrintable(QStringLiteral("braces %1 depth %2 budget %3 untold %4")
                                .arg(limits.braces).arg(limits.depth).arg(limits.budget).arg(limits.untold)));
    }

    // A brace word that makes thousands of words in a file the text writes and runs: bash's
    // expansion yields "rm -r" among them. Read where it is written, the file's allowance runs out
    // before the word is made: a brace word not made in full is a limit of the text, as it is in
    // the text itself. The same body a program takes as data is no script of the text's and gives
    // none.
    void writtenFilePastItsAllowance_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("asks"); // a limit reached, or "rm -r" read
        const QString word = QStringLiteral("{,}{,,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{rm,-r,}");
        QTest::newRow("written by an empty delimiter, run by bash")
            << QStringLiteral("cat<<\"\">s.sh&bash s.sh\n") + word << true;
        QTest::newRow("written, never run") << QStringLiteral("cat > s.sh <<'EOF'\n") + word + QStringLiteral("\nEOF") << true;
        QTest::newRow("twice, then a table program")
            << QStringLiteral("printf '%s\\n' '") + word + QStringLiteral("' 'rm -fr b' > s.sh; bash s.sh") << true;
        QTest::newRow("past its cap, \"rm\" in the first group")
            << QStringLiteral("cat > s.sh <<'EOF'\n{,rm}{,}{,,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{-r,}\nEOF\nbash s.sh") << true;
        QTest::newRow("a body python reads") << QStringLiteral("python3 - <<'EOF'\n") + word + QStringLiteral("\nEOF") << false;
        QTest::newRow("a body python reads, its lines alone")
            << QStringLiteral("python3 - <<'EOF'\n") + word + QStringLiteral("\n") + word + QStringLiteral("\nEOF") << false;
    }

    void writtenFilePastItsAllowance()
    {
        QFETCH(QString, script);
        QFETCH(bool, asks);
        ReadLimits limits;
        const QStringList commands = shown(readShell(script, kHome, &limits));
        const bool rm = std::any_of(commands.cbegin(), commands.cend(),
                                    [](const QString& c) { return c.startsWith(QLatin1String("rm -r")); });
        QCOMPARE(limits.any() || rm, asks);
        if (!asks)
            QVERIFY(!limits.any());
    }

    // What the text writes into a file is read where it is written, marked as read beside bash's.
    void writtenScriptsAreMarked()
    {
        const auto written = [](const QString& script, const QString& command) {
            ReadLimits limits;
            const QList<ShellCommand> commands = readShell(script, kHome, &limits);
            const auto found = std::find_if(commands.cbegin(), commands.cend(),
                                            [&](const ShellCommand& c) { return shown(c) == command; });
            return found == commands.cend() ? std::optional<bool>() : found->written;
        };
        // What the body writes into a file is read where it is written, marked so.
        const QString body = QStringLiteral("cat > n.txt <<'EOF'\nr=rm; $r -rf x\nEOF");
        QCOMPARE(written(body, QStringLiteral("rm -rf x")), true);
        QCOMPARE(written(body, QStringLiteral("cat >n.txt")), false);
        // A body fed to a program that keeps it is data, and so is what a quote holds.
        QCOMPARE(written(QStringLiteral("cat <<'EOF'\nr=rm; $r -rf x\nEOF"), QStringLiteral("rm -rf x")), std::nullopt);
        QCOMPARE(written(QStringLiteral("echo \"a\nrm -rf x"), QStringLiteral("rm -rf x")), std::nullopt);
        // A body's substitution, which bash runs, and the script a shell is fed are bash's.
        QCOMPARE(written(QStringLiteral("cat > f <<EOF\n$(rm -rf x)\nEOF"), QStringLiteral("rm -rf x")),
                 false);
        QCOMPARE(written(QStringLiteral("sh <<'EOF'\nrm -rf x\nEOF"), QStringLiteral("rm -rf x")), false);
    }

    // A script handed to a shell is read as a script: its commands, with the words bash passes,
    // come right after the command that gives it, all within the piece that holds it (`held`, the
    // last command's, when given): at its offsets, or where the script stands in it as written, at
    // their own.
    void nested_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("held");

        QTest::newRow("sh -c") << QStringLiteral("rm z; sh -c 'git push origin +main'")
                               << QStringList{"rm z", "sh -c git push origin +main", "git push origin +main"}
                               << QStringLiteral("'git push origin +main'");
        QTest::newRow("quoting undone once")
            << QStringLiteral("bash -c \"$'rm' -r x\"") << QStringList{"bash -c $'rm' -r x", "rm -r x"}
            << QStringLiteral("\"$'rm' -r x\"");
        QTest::newRow("options grouped, with values, then --")
            << QStringLiteral("bash -o pipefail +O extglob -lc -- 'rm a' name arg")
            << QStringList{"bash -o pipefail +O extglob -lc -- rm a name arg", "rm a"}
            << QStringLiteral("'rm a'");
        QTest::newRow("options after -c")
            << QStringLiteral("zsh -c -x 'rm b'") << QStringList{"zsh -c -x rm b", "rm b"}
            << QStringLiteral("'rm b'");
        QTest::newRow("busybox, by a path")
            << QStringLiteral("/bin/busybox ash -ec 'rm c'")
            << QStringList{"/bin/busybox ash -ec rm c", "rm c"} << QStringLiteral("'rm c'");
        QTest::newRow("a script file is no text")
            << QStringLiteral("bash f.sh 'rm x'; bash -o -c 'rm y'")
            << QStringList{"bash f.sh rm x", "bash -o -c rm y"} << QString();
        QTest::newRow("with its positional parameters put in")
            << QStringLiteral("bash -c 'git \"$@\"; rm $1 \"${2}\"x' me push -f")
            << QStringList{"bash -c git \"$@\"; rm $1 \"${2}\"x me push -f", "git push -f",
                           "rm push -fx"}
            << QStringLiteral("'git \"$@\"; rm $1 \"${2}\"x'");
        QTest::newRow("behind env and xargs")
            << QStringLiteral("env -i xargs -0 sh -c 'rm -r \"$@\"' _")
            << QStringList{"env -i xargs -0 sh -c rm -r \"$@\" _", "rm -r $@", "rm -r"}
            << QStringLiteral("'rm -r \"$@\"'");
        QTest::newRow("eval's words joined, past --")
            << QStringLiteral("eval -- '$\"git\" push' --mirror")
            << QStringList{"eval -- $\"git\" push --mirror", "git push --mirror"}
            << QStringLiteral("'$\"git\" push' --mirror");
        QTest::newRow("nested in each other")
            << QStringLiteral("bash -c \"eval 'rm -r x'\"")
            << QStringList{"bash -c eval 'rm -r x'", "eval rm -r x", "rm -r x"}
            << QStringLiteral("\"eval 'rm -r x'\"");
        QTest::newRow("a trap's action") << QStringLiteral("trap - INT; trap -- '{rm,-rf,x}' EXIT")
                                         << QStringList{"trap - INT", "trap -- {rm,-rf,x} EXIT", "rm -rf x"}
                                         << QStringLiteral("'{rm,-rf,x}'");
        QTest::newRow("echo piped into a shell")
            << QStringLiteral("echo 'git push origin +main' | bash")
            << QStringList{"echo git push origin +main", "bash", "git push origin +main"}
            << QStringLiteral("'git push origin +main'");
        QTest::newRow("printf piped: what it writes")
            << QStringLiteral("printf '%s\\n' 'rm -r \"a b\"' | sh")
            << QStringList{"printf %s\\n rm -r \"a b\"", "sh", "rm -r a b"}
            << QStringLiteral("'%s\\n' 'rm -r \"a b\"'");
        QTest::newRow("what printf and echo -e write")
            << QStringLiteral("printf 'rm -r %s\\n' x | sh; echo -e 'rm\\t-r y' | bash")
            << QStringList{"printf rm -r %s\\n x", "sh", "rm -r x", "echo -e rm\\t-r y", "bash", "rm -r y"}
            << QStringLiteral("-e 'rm\\t-r y'");
        QTest::newRow("a here-string") << QStringLiteral("bash <<<'git push origin +main'")
                                       << QStringList{"bash >git push origin +main", "git push origin +main"}
                                       << QStringLiteral("'git push origin +main'");
        QTest::newRow("a quoted here-document, as written")
            << QStringLiteral("sh <<'EOF'\nrm -r \"$x\" \\$y\nEOF") << QStringList{"sh", "rm -r $x $y", "rm -r  $y"}
            << QStringLiteral("rm -r \"$x\" \\$y\n");
        QTest::newRow("an unquoted here-document catted into a shell")
            << QStringLiteral("cat <<EOF | bash\nrm -r \\$x $(rm y)\nEOF")
            << QStringList{"rm y", "cat", "bash", "rm y", "rm -r $x $(rm y)", "rm -r $(rm y)"}
            << QStringLiteral("rm -r \\$x $(rm y)\n");
        QTest::newRow("bash -s and /dev/stdin read their input")
            << QStringLiteral("echo 'rm h' | bash -s a; echo 'rm i' | (sh /dev/stdin)")
            << QStringList{"echo rm h", "bash -s a", "rm h", "echo rm i", "sh /dev/stdin", "rm i"}
            << QStringLiteral("'rm i'");
        QTest::newRow("what reads no script from its input")
            << QStringLiteral("echo 'rm j' | bash f.sh; echo 'rm k' | cat; echo 'rm l' | tee x; bash")
            << QStringList{"echo rm j", "bash f.sh", "echo rm k", "cat", "echo rm l", "tee x", "rm l", "bash"}
            << QStringLiteral("bash");
        QTest::newRow("xargs hands a shell its script")
            << QStringLiteral("echo 'rm -r x' | xargs sh -c")
            << QStringList{"echo rm -r x", "xargs sh -c", "rm -r x"} << QStringLiteral("'rm -r x'");
        QTest::newRow("su, as a user, options after the user")
            << QStringLiteral("su - bob -c 'rm -r y'") << QStringList{"su - bob -c rm -r y", "rm -r y"}
            << QStringLiteral("'rm -r y'");
        QTest::newRow("su --command= and runuser")
            << QStringLiteral("su --command='rm -r x'; runuser -u bob --comm 'rm z'")
            << QStringList{"su --command=rm -r x", "rm -r x", "runuser -u bob --comm rm z", "rm z"}
            << QStringLiteral("'rm z'");
        QTest::newRow("flock's command before and after the file")
            << QStringLiteral("flock --command='rm -r x' f; flock -w 3 f -c 'rm z'")
            << QStringList{"flock --command=rm -r x f", "rm -r x", "flock -w 3 f -c rm z", "rm z"}
            << QStringLiteral("'rm z'");
        QTest::newRow("flock running a shell")
            << QStringLiteral("flock -n f bash -c 'rm q'") << QStringList{"flock -n f bash -c rm q", "rm q"}
            << QStringLiteral("'rm q'");
        QTest::newRow("find -exec and -execdir running a shell")
            << QStringLiteral("find . -exec sh -c 'rm -r x' \\; -execdir bash -c 'rm y' {} +")
            << QStringList{"find . -exec sh -c rm -r x ; -execdir bash -c rm y {} +", "rm -r x", "rm y"}
            << QStringLiteral("'rm y'");
        QTest::newRow("an alias where it is defined and where it is used")
            << QStringLiteral("alias c='rm -rf x'; c 'a b'")
            << QStringList{"alias c=rm -rf x", "rm -rf x", "c a b", "rm -rf x a b"}
            << QStringLiteral("c 'a b'");
        QTest::newRow("an alias is not read again in its own body")
            << QStringLiteral("alias ls='ls -la'; ls x")
            << QStringList{"alias ls=ls -la", "ls -la", "ls x", "ls -la x"} << QStringLiteral("ls x");
        QTest::newRow("a body ending in a blank makes the next word an alias")
            << QStringLiteral("alias s='sudo ' r='rm -r'; s r x")
            << QStringList{"alias s=sudo  r=rm -r", "sudo", "rm -r", "s r x", "sudo rm -r x"}
            << QStringLiteral("s r x");
        QTest::newRow("a body left inside a quote goes on into the text after it")
            << QStringLiteral("alias c=\"echo 'a\"; c\nb'")
            << QStringList{"alias c=echo 'a", "echo a", "c", "echo a\nb", "b"} << QString();
    }

    void nested()
    {
        QFETCH(QString, script);
        QFETCH(QString, held);
        const QList<ShellCommand> commands = readShell(script, kHome);
        QTEST(shown(commands), "commands");
        if (held.isEmpty())
            return;
        const qsizetype at = script.lastIndexOf(held);
        QVERIFY(at >= 0);
        for (const ShellWord& w : commands.back().words) {
            QVERIFY2(w.at >= at && w.end <= at + held.size() && w.at <= w.end, qPrintable(held));
        }
    }

    // The texts fed to a command and the pipes between commands, as the grammar keeps them.
    void fedAndPiped()
    {
        const QString script =
            QStringLiteral("a <<<\"s $x\" <<'E' |& b <<-X || c\nq \\$y\nE\n\tw \\$v\\\nu\n\tX");
        const QList<ShellCommand> commands = readShell(script, kHome);
        // $x read both ways: two readings of the first command, each fed, each piped.
        QCOMPARE(shown(commands), (QStringList{"a >s $x", "a >s ", "b", "c"}));
        QStringList fed;
        for (const ShellWord& w : commands[0].fed)
            fed << w.text;
        QCOMPARE(fed, (QStringList{"s $x", "q \\$y\n"}));
        QCOMPARE(commands[1].fed.size(), 2);
        // b reads its here-document, and what a writes into the pipe, which only a run knows: it
        // is fed by the pipe, and nothing of it is known.
        QCOMPARE(commands[2].fed.size(), 1);
        QVERIFY(commands[2].fedByPipe);
        QCOMPARE(commands[2].fed[0].text, QStringLiteral("w $vu\n"));
        QCOMPARE(script.mid(commands[2].fed[0].at, commands[2].fed[0].end - commands[2].fed[0].at),
                 QStringLiteral("\tw \\$v\\\nu\n"));
        QCOMPARE((QList<bool>{commands[0].piped, commands[1].piped, commands[2].piped, commands[3].piped}),
                 (QList<bool>{true, true, false, false}));
        QCOMPARE((QList<bool>{commands[0].fedByPipe, commands[2].fedByPipe, commands[3].fedByPipe}),
                 (QList<bool>{false, true, false}));
    }

    // Nesting past its depth and the budget are reported, never passed over in silence.
    void nestedLimits()
    {
        ReadLimits limits;
        const QStringList deep =
            shown(readShell(QStringLiteral("eval ").repeated(6) + "rm x", kHome, &limits));
        QVERIFY(deep.contains(QStringLiteral("rm x")));
        QVERIFY(!limits.any());
        readShell(QStringLiteral("eval ").repeated(12) + "rm x", kHome, &limits);
        QVERIFY(limits.depth);

        // What a process substitution writes is read alike at any depth of substitution, however
        // long its text (a word inside one keeps only the start of it). Two whose texts start alike
        // are each read.
        for (const QString& pad : {QString(), QStringLiteral("printf %.0s ") + QStringLiteral("z").repeated(6000) + u';'}) {
            const QString first = QStringLiteral("<(") + pad + QStringLiteral(" printf 'r\\155 -r a')");
            const QString second = QStringLiteral("<(") + pad + QStringLiteral(" printf 'r\\155 -r b')");
            for (const auto& [before, after] : {std::pair{"", ""}, {"x=$(", ")"}, {"echo \"$(", ")\""}, {"x=$(y=`", "`)"}}) {
                const QString text = before + QStringLiteral("source ") + first + QStringLiteral("; bash ") + second + after;
                ReadLimits none;
                const QStringList read = shown(readShell(text, kHome, &none));
                QVERIFY2(read.contains(QStringLiteral("rm -r a")) && read.contains(QStringLiteral("rm -r b")),
                         qPrintable(text.left(80)));
                QVERIFY(!none.any());
            }
        }

        // An alias used over and over in the same shell is read once: what it ran then, it runs
        // again. Each use still draws its length on the budget, so that a long one used many times
        // costs what reading it each time would: there the reading stops, and says so.
        const auto uses = [](qsizetype length) {
            return QStringLiteral("alias c='") + QStringLiteral("x").repeated(length) + QStringLiteral("'; ") +
                   QStringLiteral("c;").repeated(2000);
        };
        ReadLimits spent;
        QCOMPARE(readShell(uses(200), kHome, &spent).size(), 1 + 1 + 2000);
        QVERIFY(!spent.any());
        readShell(uses(50000), kHome, &spent);
        QVERIFY(spent.budget);

        // So are many aliases, each used again after all the others: a second round of uses
        // reads no body again.
        QString many, round;
        for (int i = 0; i < 60; ++i) {
            many += QStringLiteral("alias a%1='rm -r x%1'\n").arg(i);
            round += QStringLiteral("a%1\n").arg(i);
        }
        const auto removals = [](const QList<ShellCommand>& read) {
            return std::count_if(read.cbegin(), read.cend(), [](const ShellCommand& c) {
                return !c.words.isEmpty() && c.words[0].text == u"rm";
            });
        };
        ReadLimits twice;
        const qsizetype once = removals(readShell(many + round, kHome, &twice));
        QVERIFY(once >= 60);
        QCOMPARE(removals(readShell(many + round + round, kHome, &twice)), once);
        QVERIFY(!twice.any());
    }

    // What printf and echo write is read as bash reads it, a byte that is no part of a UTF-8
    // character as one U+FFFD; what the text gives but the reader cannot tell limits the reading
    // wherever it is fed on, and what only a run decides (the time) does not.
    void untoldOutput_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("read"); // a command read, or none
        QTest::addColumn<bool>("untold");

        const QString rm = QStringLiteral("rm -r x");
        const QString stray = QStringLiteral("rm -r x\uFFFD");
        QTest::newRow("a stray byte into sh") << "printf 'r\\155 -r x\\251' | sh" << stray << false;
        QTest::newRow("a stray lead byte before ;") << "printf '\\342;r\\155 -r x' | sh" << rm << false;
        QTest::newRow("echo -e into bash") << "echo -e 'r\\0155 -r x\\0251' | bash" << stray << false;
        QTest::newRow("into a file sh runs") << "printf 'r\\155 -r x\\251' > s.sh; sh s.sh" << stray << false;
        QTest::newRow("printf -v") << "printf -v p 'r\\155\\251'; $p -r x" << "rm\uFFFD -r x" << false;
        QTest::newRow("a precision over a plain word") << "printf '%.2s -r x' rmz | sh" << rm << false;
        QTest::newRow("a precision over U+FFFD") << "printf 'rm -r x%.1s' $'\\xa9' | sh" << QString() << true;
        QTest::newRow("%n into sh") << "printf 'rm -r x%n' v | sh" << QString() << true;
        QTest::newRow("%n through cat") << "printf 'rm -r x%n' v | cat | sh" << QString() << true;
        QTest::newRow("%n into a file") << "printf 'rm -r x%n' v > s.sh; sh s.sh" << QString() << true;
        QTest::newRow("%n in <(…)") << "bash <(printf 'rm -r x%n' v)" << QString() << true;
        QTest::newRow("%n as the program") << "$(printf 'rm%n' v) -r x" << QString() << true;
        QTest::newRow("%n to the terminal") << "printf 'a%n' v" << QString() << false;
        QTest::newRow("the time into a file") << "printf '%(%F)T\\n' -1 > stamp; wc -l < stamp" << QString() << false;
    }

    void untoldOutput()
    {
        QFETCH(QString, script);
        QFETCH(QString, read);
        ReadLimits limits;
        const QStringList commands = shown(readShell(script, kHome, &limits));
        QTEST(limits.untold, "untold");
        if (!read.isEmpty())
            QVERIFY2(commands.contains(read), qPrintable(commands.join(u'|')));
        if (!limits.untold)
            QVERIFY(!limits.any());
    }

    // What a file the text writes holds is read where it is written, as a script, a makefile's
    // recipes and package.json's scripts: whatever spelling of its path, copy or folder runs it
    // later, or none. git's configuration the text wrote is read where git runs (under any
    // spelling of its path made whole).
    void writtenFilesRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("read"); // a command read; "!" before it: one not read

        const QString rm = QStringLiteral("rm -fr build");
        QString doubling = QStringLiteral("V0 = x\\n");
        for (int i = 1; i <= 40; ++i)
            doubling += QStringLiteral("V%1 = $(V%2)$(V%2)\\n").arg(i).arg(i - 1);
        const QString json = QStringLiteral("echo '{\"scripts\":{\"clean\":\"rm -fr build\",\"b\":\"make\"}}' > ");
        const QList<std::tuple<const char*, QString, QString>> rows{
            // Shells, under another spelling.
            {"~ written, run from the home folder", "printf 'set -e\\nrm -fr build\\n' > ~/c.sh; bash c.sh", rm},
            {"written in a folder, run after cd there", "mkdir -p s; printf 'x\\nrm -fr build\\n' > s/c.sh; cd s; bash c.sh", rm},
            {"sh reading it as its input", "printf 'x\\nrm -fr build\\n' > ~/c; sh < c", rm},
            {"$HOME written, ./ sourced", "cd /tmp; printf 'rm -fr build' > $HOME/c.sh; cd; . ./c.sh", rm},
            {"cat piped into sh from above", "cd s; printf 'rm -fr build' > c; cd ..; cat s/c | sh", rm},
            {"tee's file, sourced", "printf 'rm -fr build' | tee s/c >/dev/null; cd s && source c", rm},
            {"appended, run by a whole path", "echo x > c; echo 'rm -fr build' >> ./c; cd /tmp; sh ~/c", rm},
            {"run as a program by .. ", "cd s; printf 'rm -fr build' > c; chmod +x c; cd ../t; ../s/c", rm},
            {"pushd and popd", "pushd s; printf 'rm -fr build' > c.sh; popd; bash s/c.sh", rm},
            {"cd in a subshell", "(cd s; printf 'rm -fr build' > c.sh); bash s/c.sh", rm},
            {"cd in a function", "f() { cd s; }; f; printf 'rm -fr build' > c.sh; cd ~; bash s/c.sh", rm},
            {"cd a run decides, then the file run", "printf 'rm -fr build' > c.sh; cd \"$1\"; bash c.sh", rm},
            {"written after a cd a run decides", "cd \"$1\"; printf 'rm -fr build' > c.sh; cd /tmp; bash /tmp/x/c.sh", rm},
            {"another folder's file", "printf 'rm -fr build' > s/c.sh; bash c.sh", rm},
            {"a file of another folder after cd", "printf 'rm -fr build' > /tmp/c.sh; cd /tmp/x; bash c.sh", rm},
            // make.
            {"a Makefile printf wrote", "printf 'clean:\\n\\trm -fr build\\n' > Makefile && make clean", rm},
            {"a Makefile echo -e wrote", "echo -e 'clean:\\n\\t@-rm -fr build' > Makefile && make clean", rm},
            {"make -f", "printf 'a:\\n\\t$(RM) -r build\\n' > s/mk; make -f s/mk", "rm -f -r build"},
            {"make -C, recipe after ;", "printf 'a: ; rm -fr $$D\\n' > s/makefile; make -C s a", "rm -fr $D"},
            {"make -C of a folder elsewhere", "cd s; printf 'a:\\n\\trm -fr build\\n' > GNUmakefile; cd ..; make -Cs", rm},
            {"make -C last in a group, -f by its long name", "printf 'a:\\n\\trm -fr build\\n' > s/m; make -ksC s --file=m", rm},
            {"what make runs as it reads the makefile",
             "printf 'X != rm -fr build\\nY := $(shell echo $(shell rm -fr b))\\n' > Makefile; make", rm},
            {"$(shell) inside it", "printf 'Y := $(shell echo $(shell rm -fr b))\\n' > Makefile; make", "rm -fr b"},
            {"written by a here-document, cd on the same line",
             "cd s; cat > c.sh <<'E'; cd ..; bash s/c.sh\nrm -fr build\nE", rm},
            {"make in another folder", "printf 'clean:\\n\\trm -fr build\\n' > s/Makefile; make clean", rm},
            // npm, yarn, pnpm.
            {"npm run", json + "package.json && npm run clean", rm},
            {"npm run from a folder below", json + "package.json; cd src; npm run -s clean", rm},
            {"npm test's pretest", "echo '{\"scripts\":{\"pretest\":\"rm -fr build\"}}' > package.json; npm test", rm},
            {"yarn --cwd", "cd app; " + json + "package.json; cd ~; yarn --cwd app clean", rm},
            {"pnpm -C", json + "app/package.json; pnpm -C app run clean", rm},
            {"npm install's lifecycle", "echo '{\"scripts\":{\"postinstall\":\"rm -fr build\"}}' > package.json; npm i", rm},
            {"another script than the one run", json + "package.json; npm run b", rm},
            {"package.json of a folder below", json + "app/package.json; npm run clean", rm},
            // git.
            {"a hook git commit runs",
             "cd repo && printf '#!/bin/sh\\nrm -fr ../build\\n' > .git/hooks/pre-commit && chmod +x .git/hooks/pre-commit "
             "&& git commit --allow-empty -qm z",
             "rm -fr ../build"},
            {"a hook of the repository git -C works in", "printf 'rm -fr build' > r/.git/hooks/pre-push; git -C r push", rm},
            {"a hook of core.hooksPath", "printf 'rm -fr build' > hooks/pre-push; git -c core.hooksPath=hooks push", rm},
            {"a hook of another repository", "printf 'rm -fr build' > /tmp/r/.git/hooks/pre-commit; cd repo; git commit", rm},
            {"a sample hook", "printf 'rm -fr build' > .git/hooks/pre-commit.sample; git commit", rm},
            {"GIT_CONFIG_GLOBAL's file", "cd repo && echo '[alias] pf = !rm -fr build' > ../gc && GIT_CONFIG_GLOBAL=../gc git pf", rm},
            {"GIT_CONFIG_SYSTEM's file, exported",
             "printf '[alias]\\n\\tx = !rm -fr build\\n' > /tmp/g; export GIT_CONFIG_SYSTEM=/tmp/g; git x", rm},
            {"git's own configuration written from inside .git",
             "cd .git && printf '[alias]\\n\\tx = !rm -fr build\\n' > config && cd .. && git x", rm},
            // Read where it is written, whatever spelling, copy, folder or program runs it.
            {"written by $PWD", "printf '#!/bin/sh\\nrm -fr build\\n' > \"$PWD/f\"; sh f", rm},
            {"written by ~+", "printf 'rm -fr build\\n' > ~+/f; sh ./f", rm},
            {"copied, then run", "printf 'rm -fr build\\n' > f; cp f g; install g h; rsync h i; mv i j; sh j", rm},
            {"copied into a hooks folder",
             "printf 'rm -fr build\\n' > h; cp h .git/hooks/pre-commit; git -c core.hooksPath=g commit", rm},
            {"run from a folder put on PATH", "printf 'rm -fr build\\n' > bin/t && chmod +x bin/t && PATH=$PWD/bin:$PATH t", rm},
            {"git's sequence editor", "printf 'rm -fr build\\n' > s && GIT_SEQUENCE_EDITOR=./s git rebase -i --root", rm},
            {"written and never run", "printf 'rm -fr build\\n' > nota.txt", rm},
            {"a makefile's own variable", "printf 'F = -fr\\nc:\\n\\trm $(F) build\\n' > m", rm},
            {"a variable make's command line gives", "printf 'c:\\n\\trm $(F) build\\n' > Makefile; make c F=-fr", rm},
            {"a makefile make reads from a pipe", "printf 'c:\\n\\trm -fr build\\n' | make -f - c", rm},
            {"a variable of make's environment", "printf 'c:\\n\\t${F} -fr build\\n' > Makefile; export F=rm; make", rm},
            {"a variable set for make", "printf 'c:\\n\\trm $(F) build\\n' > Makefile; F=-fr make c", rm},
            {"a makefile's doubling variables, cut short", "printf '" + doubling + "c:\\n\\t$(V40)\\n\\trm -fr build\\n' > m", rm},
            // What a written file holds with no table program stays so.
            {"a file of harmless commands", "printf 'echo oi\\n' > a.sh; bash a.sh", "echo oi"},
        };
        for (const auto& [name, script, read] : rows)
            QTest::newRow(name) << script << read;
    }

    void writtenFilesRun()
    {
        QFETCH(QString, script);
        QFETCH(QString, read);
        ReadLimits limits;
        const QStringList commands = shown(readShell(script, kHome, &limits));
        if (read.startsWith(u'!'))
            QVERIFY2(!commands.contains(read.mid(1)), qPrintable(commands.join(u'|')));
        else
            QVERIFY2(commands.contains(read), qPrintable(commands.join(u'|')));
        QVERIFY(!limits.any());
    }

    void programIndex_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("appends");

        QTest::newRow("the program itself") << QStringLiteral("rm -rf x") << 0 << false;
        QTest::newRow("sudo is a program") << QStringLiteral("sudo rm -rf x") << 0 << false;
        QTest::newRow("env by a path") << QStringLiteral("/usr/bin/env rm") << 1 << false;
        QTest::newRow("wrappers by their folders")
            << QStringLiteral("/bin/busybox ./taskset 3 /x/doas ../bin/chrt 5 rm") << 6 << false;
        QTest::newRow("env options and assignments")
            << QStringLiteral("env -i -u HOME A=1 -- B=2 rm x") << 7 << false;
        QTest::newRow("env options with values")
            << QStringLiteral("env -uHOME -C/tmp --unset X --chdir=/ -S 'a b' - rm") << 9 << false;
        QTest::newRow("nested") << QStringLiteral("nohup env X=1 command -p rm -rf x") << 5 << false;
        QTest::newRow("command -v runs nothing") << QStringLiteral("command -v rm") << 3 << false;
        QTest::newRow("command -V runs nothing") << QStringLiteral("command -pV rm -rf x") << 5 << false;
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
        // Wrappers that run the word after them, with their options and operands.
        QTest::newRow("nice") << QStringLiteral("nice -n 5 nice -5 nice --adj=1 nice -n5 rm") << 9 << false;
        QTest::newRow("timeout and its duration")
            << QStringLiteral("timeout -s KILL -k5 --signal TERM -v 5s timeout --foreground 1 rm") << 11
            << false;
        QTest::newRow("setsid") << QStringLiteral("setsid -f -cw --wait rm") << 4 << false;
        QTest::newRow("stdbuf") << QStringLiteral("stdbuf -o0 -e L --input=0 --error 0 rm") << 7 << false;
        QTest::newRow("ionice") << QStringLiteral("ionice -c3 ionice -c 2 -n7 -t --class=1 rm") << 8 << false;
        QTest::newRow("ionice -p runs nothing") << QStringLiteral("ionice -c3 -p 1 rm") << 5 << false;
        QTest::newRow("ionice --pid= runs nothing") << QStringLiteral("ionice --pid=1 rm") << 3 << false;
        QTest::newRow("chrt and a priority") << QStringLiteral("chrt -f 10 chrt -T 5 -d 0 rm") << 8 << false;
        QTest::newRow("chrt without a priority") << QStringLiteral("chrt -o rm") << 2 << false;
        QTest::newRow("chrt -p runs nothing") << QStringLiteral("chrt -p 10 1") << 4 << false;
        QTest::newRow("taskset and a mask") << QStringLiteral("taskset 0x3 taskset -ac 0-2 rm") << 5 << false;
        QTest::newRow("taskset -p runs nothing") << QStringLiteral("taskset -p 3 1") << 4 << false;
        QTest::newRow("flock and a file") << QStringLiteral("flock -n -w 5 -E3 /tmp/l rm") << 6 << false;
        QTest::newRow("flock with a script stands") << QStringLiteral("flock /tmp/l -c 'rm x'") << 0 << false;
        QTest::newRow("flock --command after the file")
            << QStringLiteral("nice flock -s /tmp/l --command 'rm x'") << 1 << false;
        QTest::newRow("flock --command= before the file")
            << QStringLiteral("flock --command='rm x' /tmp/l") << 0 << false;
        QTest::newRow("doas") << QStringLiteral("doas -n -u root -C/etc/doas.conf rm") << 5 << false;
        QTest::newRow("watch") << QStringLiteral("watch -x -n 1 -d --differences=permanent -q3 rm") << 7
                               << false;
        QTest::newRow("busybox") << QStringLiteral("/bin/busybox rm -rf x") << 1 << false;
        QTest::newRow("wrappers nested")
            << QStringLiteral("nice timeout 5 setsid stdbuf -o0 ionice -c3 env A=1 xargs doas rm") << 12
            << true;
        QTest::newRow("sudo stands before its options")
            << QStringLiteral("nice sudo -u root rm") << 1 << false;
    }

    void programIndex()
    {
        QFETCH(QString, script);
        const QList<ShellCommand> commands = readShell(script, kHome);
        QVERIFY(!commands.isEmpty()); // and the command env runs after splitting -S's string
        QFETCH(bool, appends);
        bool given = !appends;
        QTEST(int(ApprovalGate::programIndex(commands[0], &given)), "index");
        QCOMPARE(given, appends);
    }

    // What sudo runs: past its options, their values, "--" and NAME=value words, then the wrappers.
    void sudoRuns_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("index");

        QTest::newRow("no options") << QStringLiteral("sudo rm") << 1;
        QTest::newRow("options with values")
            << QStringLiteral("sudo -u root -g wheel -C 3 -D / -h host -p pw -r r -t t -T 5 -U u rm") << 21;
        QTest::newRow("glued values and flags") << QStringLiteral("sudo -Eu root -HnD/tmp rm") << 4;
        QTest::newRow("long forms")
            << QStringLiteral("sudo --user=root --chdir / --preserve-env=PATH --login --other-user u rm")
            << 8;
        QTest::newRow("assignments and --") << QStringLiteral("sudo A=1 -- B=2 rm") << 4;
        QTest::newRow("then wrappers") << QStringLiteral("sudo -u x nice -n 2 timeout 5 rm") << 8;
        QTest::newRow("nothing") << QStringLiteral("sudo -u root") << 3;
    }

    void sudoRuns()
    {
        QFETCH(QString, script);
        const QList<ShellCommand> commands = readShell(script, kHome);
        QCOMPARE(commands.size(), 1);
        const QList<ShellWord>& words = commands[0].words;
        QCOMPARE(ApprovalGate::programIndex(commands[0]), 0);
        QTEST(int(programIndexFrom(words, ApprovalGate::sudoRuns(words, 0))), "index");
    }

    // GNU env splits -S's string into the words of the command it runs, by rules of its own.
    void splitString_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("glued") << QStringLiteral("env -S'rm -rf ~'")
                               << QStringList{"env -Srm -rf ~", "env rm -rf ~"};
        QTest::newRow("apart, then more words")
            << QStringLiteral("env -S 'rm  -r' x y") << QStringList{"env -S rm  -r x y", "env rm -r x y"};
        QTest::newRow("long form with =") << QStringLiteral("env --split-string='rm -r' x")
                                          << QStringList{"env --split-string=rm -r x", "env rm -r x"};
        QTest::newRow("long form shortened, apart")
            << QStringLiteral("env --split 'rm -r'") << QStringList{"env --split rm -r", "env rm -r"};
        QTest::newRow("grouped, behind wrappers")
            << QStringLiteral("nice env -iS'A=1 rm' -r")
            << QStringList{"nice env -iSA=1 rm -r", "nice env A=1 rm -r"};
        QTest::newRow("escapes, double quotes and a comment")
            << QStringLiteral("env -S'rm\\_-r\\tx \"a b\"c \\#d ${H} \"\" #e f' g")
            << QStringList{"env -Srm\\_-r\\tx \"a b\"c \\#d ${H} \"\" #e f g",
                           "env rm -r\tx a bc #d ${H}  g", "env rm -r\tx a bc #d   g"};
        QTest::newRow("single quotes keep escapes but two")
            << QStringLiteral("env -S\"'a\\\\\\\\b\\\\'c' 'x\\\\ty'\"")
            // (the program it names is none the reader knows: a word of it a shell would read
            // otherwise than as written may be a script it runs)
            << QStringList{"env -S'a\\\\b\\'c' 'x\\ty'", "env a\\b'c x\\ty", "xty"};
        QTest::newRow("backslash-c ends it")
            << QStringLiteral("env -S'rm -r\\c x' y") << QStringList{"env -Srm -r\\c x y", "env rm -r y"};
        QTest::newRow("backslash-underscore in double quotes is a blank")
            << QStringLiteral("env -S'\"a\\_b\"'") << QStringList{"env -S\"a\\_b\"", "env a b"};
        QTest::newRow("behind sudo") << QStringLiteral("sudo -u r env -S'rm -r' x")
                                     << QStringList{"sudo -u r env -Srm -r x", "sudo -u r env rm -r x"};
        QTest::newRow("split again") << QStringLiteral("env -S'-S\"rm -r\" x'")
                                     << QStringList{"env -S-S\"rm -r\" x", "env rm -r x"};
        QTest::newRow("-S as the value of -u is no split")
            << QStringLiteral("env -u -S rm") << QStringList{"env -u -S rm"};
        QTest::newRow("after the program, an argument")
            << QStringLiteral("rm env -S'a b'") << QStringList{"rm env -Sa b"};
        // env puts a variable of the environment it starts with in place of ${NAME}, in the word
        // where it stands, unsplit.
        QTest::newRow("${NAME} set for env, in and out of quotes")
            << QStringLiteral("X='-r x' env -S'rm ${X} \"${X}\"y \\${X} '\\''${X}'\\''' z")
            << QStringList{"X=-r x env -Srm ${X} \"${X}\"y \\${X} '${X}' z", "X=-r x env rm -r x -r xy ${X} ${X} z"};
        QTest::newRow("${NAME} set by env's own words before it, the last one")
            << QStringLiteral("X=a env X=b sudo X=-r env -S'rm ${X}'")
            << QStringList{"X=a env X=b sudo X=-r env -Srm ${X}", "X=a env X=b sudo X=-r env rm -r"};
        QTest::newRow("${NAME} exported: each value; not exported: it may be unset")
            << QStringLiteral("export X=-r; if a; then X=-f; fi; Y=-i; env -S'rm ${X} ${Y}'")
            << QStringList{"export X=-r", "a", "X=-f", "Y=-i", "env -Srm ${X} ${Y}", "env rm -f -i", "env rm -r -i",
                           "env rm -f ", "env rm -r "};
        QTest::newRow("${NAME} a run decides, and HOME")
            << QStringLiteral("env -S'rm ${Z}x ${HOME}/a'")
            << QStringList{"env -Srm ${Z}x ${HOME}/a", "env rm ${Z}x /h/a", "env rm x /h/a"};
        QTest::newRow("only ${NAME} expands")
            << QStringLiteral("X=1 env -S'echo $X ${X:-a} ${1} ${X'")
            << QStringList{"X=1 env -Secho $X ${X:-a} ${1} ${X", "X=1 env echo $X ${X:-a} ${1} ${X"};
        QTest::newRow("a value that splits again")
            << QStringLiteral("X='-Srm\\_-r\\_y' env -S'${X}'")
            << QStringList{"X=-Srm\\_-r\\_y env -S${X}", "X=-Srm\\_-r\\_y env rm -r y"};
    }

    // env -S splits its string as bash expanded it, and "cd -", cd "$OLDPWD" go back where the
    // last cd came from: a file written there is the one a relative path names again.
    void valuesAsBashGivesThem_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("read");
        QTest::newRow("env -S of a double-quoted value") << QStringLiteral("X=-rf; env -S \"rm $X build\"")
                                                        << QStringLiteral("env rm -rf build");
        QTest::newRow("env -S of a value a branch gives")
            << QStringLiteral("X=-l; [ -d a ] && X=-r; env -S\"rm $X build\"") << QStringLiteral("env rm -r build");
        QTest::newRow("cd -") << QStringLiteral("cd s; printf 'rm -fr build' > c.sh; cd /tmp; cd -; bash c.sh")
                              << QStringLiteral("rm -fr build");
        QTest::newRow("cd \"$OLDPWD\"")
            << QStringLiteral("cd /tmp/a && printf 'rm -fr build' > c.sh && cd /tmp/b && cd \"$OLDPWD\" && sh c.sh")
            << QStringLiteral("rm -fr build");
        QTest::newRow("~- names where it was") << QStringLiteral("cd s; printf 'rm -fr build' > c.sh; cd ..; sh ~-/c.sh")
                                               << QStringLiteral("rm -fr build");
        QTest::newRow("~- alone, and ~-x no tilde-prefix")
            << QStringLiteral("cd /tmp/a; cd /tmp/b; ls ~-/y ~- ~-x") << QStringLiteral("ls /tmp/a/y /tmp/a ~-x");
        QTest::newRow("pushd, then cd -")
            << QStringLiteral("printf 'rm -fr build' > c.sh; pushd /tmp; cd - >/dev/null; bash c.sh")
            << QStringLiteral("rm -fr build");
    }

    void valuesAsBashGivesThem()
    {
        QFETCH(QString, script);
        QFETCH(QString, read);
        ReadLimits limits;
        const QStringList commands = shown(readShell(script, kHome, &limits));
        QVERIFY2(commands.contains(read), qPrintable(commands.join(u'|')));
        QVERIFY(!limits.any());
    }

    void splitString()
    {
        QFETCH(QString, script);
        QTEST(shown(readShell(script, kHome)), "commands");
    }

    // The scripts programs hand to a shell: git's "!" aliases a command gives and uses, and the
    // words watch joins without -x.
    void programScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<int>("at"); // of the first
        QTest::addColumn<int>("end");

        QTest::newRow("the words after it appended, quoted")
            << QStringLiteral("git -c alias.p='!rm -rf x' p a 'b c'") << QStringList{"rm -rf x 'a' 'b c'"}
            << 4 << 26;
        QTest::newRow("through sudo and env")
            << QStringLiteral(
                   "sudo -u r env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=Alias.P GIT_CONFIG_VALUE_0='!ls' git P")
            << QStringList{"ls"} << 33 << 82;
        QTest::newRow("GIT_CONFIG_PARAMETERS quoting")
            << QStringLiteral("GIT_CONFIG_PARAMETERS=\"'alias.p'='!it'\\''s' 'x=y'\" git p")
            << QStringList{"it's"} << 0 << 50;
        QTest::newRow("each definition")
            << QStringLiteral("git -c alias.p='!a' -c alias.p='!b' p") << QStringList{"a", "b"} << 4 << 19;
        QTest::newRow("an alias of an alias")
            << QStringLiteral("git -c alias.p='q x' -c alias.q='!a' p") << QStringList{"a 'x'"} << 21 << 36;
        QTest::newRow("defined, not used")
            << QStringLiteral("git -c alias.p='!a' st") << QStringList{} << 0 << 0;
        QTest::newRow("not git's") << QStringLiteral("echo -c alias.p='!a' p") << QStringList{} << 0 << 0;
        QTest::newRow("watch joins its words")
            << QStringLiteral("nice watch -n 1 'rm -r' \"a b\"") << QStringList{"rm -r a b"} << 16 << 29;
        QTest::newRow("watch -x runs them as they are")
            << QStringLiteral("watch -n1 -x rm -r x") << QStringList{} << 0 << 0;
        QTest::newRow("watch behind sudo")
            << QStringLiteral("sudo -u x watch --interval=2 ls ~") << QStringList{"ls /h"} << 29 << 33;
    }

    void programScripts()
    {
        QFETCH(QString, script);
        // The command itself comes first; the scripts it hands over are read after it.
        const QList<ShellCommand> commands = readShell(script, kHome);
        QVERIFY(!commands.isEmpty());
        const QList<ProgramScript> scripts = ApprovalGate::programScripts(commands[0]);
        QStringList texts;
        for (const ProgramScript& s : scripts)
            texts << s.text;
        QTEST(texts, "scripts");
        if (!scripts.isEmpty()) {
            QTEST(int(scripts[0].at), "at");
            QTEST(int(scripts[0].end), "end");
        }
    }

    // What earlier commands of a text give git holds for the git commands after it, and for the
    // scripts read inside them: variables set in the shell, the -c settings a git passes to the
    // shells it runs. The scripts git then runs are read as scripts: "!" aliases, the settings whose
    // value git runs as a command, ext:: URLs; configuration git config and its kin write, and a
    // file of git's configuration the text writes, are read where they are written. `read`: a
    // command the reading holds (or, starting with "!", must not).
    void gitContext_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("read");
        const QString exported =
            QStringLiteral("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!rm -r a'; ");
        const QList<std::pair<const char*, QString>> rows{
            {"an exported alias used later", exported + "git x"},
            {"set alone in the shell", "GIT_CONFIG_COUNT=1; GIT_CONFIG_KEY_0=alias.x; GIT_CONFIG_VALUE_0='!rm -r a'\ngit x"},
            {"a script inherits what the shell exported", exported + "sh -c 'git x'"},
            {"eval too", exported + "eval git x"},
            {"the -c settings git passes its alias's shell", "git -c alias.b='!rm -r a' -c alias.a='!git b' a"},
            {"a script given its own variables", "GIT_CONFIG_PARAMETERS=\"'alias.x'='!rm -r a'\" bash -c 'git x'"},
            {"configuration written by git config", "git config alias.x '!rm -r a'; git x"},
            {"by git config --global, through an alias", "git -c alias.c=config c --global alias.x '!rm -r a' && git x"},
            {"by git config set", "git config set --global alias.x '!rm -r a'; git x"},
            {"by git clone -c", "git clone -c alias.x='!rm -r a' u d && cd d && git x"},
            {"by a script, for the commands after it", "sh -c \"git config alias.x '!rm -r a'\"; git x"},
            {"a script given after a write is read anew", "sh -c 'git x'; git config alias.x '!rm -r a'; sh -c 'git x'"},
            {"written into ~/.gitconfig", "printf '[alias]\\n\\tx = !rm -r a\\n' >> ~/.gitconfig; git x"},
            {"a here-document into .git/config", "cat >> .git/config <<'EOF'\n[alias]\n  x = \"!rm -r a\"\nEOF\ngit x"},
            {"echo piped into tee", "echo '[alias] x = !rm -r a' | tee -a ~/.config/git/config; git x"},
            {"a file included later", "echo '[alias] x = !rm -r a' > /tmp/c; git config include.path /tmp/c; git x"},
            {"a file git config --file names", "git config --file /tmp/c user.name x; echo '[alias] x = !rm -r a' >> /tmp/c; git x"},
            {"core.sshCommand", "git -c core.sshCommand='rm -r a' fetch"},
            {"GIT_SSH_COMMAND", "GIT_SSH_COMMAND='rm -r a' git fetch"},
            {"core.pager", "git -c core.pager='rm -r a' status"},
            {"pager.NAME", "git -c pager.log='rm -r a' log"},
            {"GIT_PAGER exported earlier", "export GIT_PAGER='rm -r a'\ngit log"},
            {"a credential helper with !", "git -c credential.helper='!rm -r a' push"},
            {"a credential helper by name, through the shell", "git -c 'credential.https://x.helper=x; rm -r a' fetch"},
            {"core.editor", "git config core.editor 'rm -r a'; git commit"},
            {"GIT_EDITOR", "GIT_EDITOR='rm -r a' git commit"},
            {"sequence.editor", "git -c sequence.editor='rm -r a' rebase -i"},
            {"diff.external", "git -c diff.external='rm -r a' diff"},
            {"GIT_EXTERNAL_DIFF", "GIT_EXTERNAL_DIFF='rm -r a' git diff"},
            {"core.fsmonitor", "git -c core.fsmonitor='rm -r a' status"},
            {"an ext:: URL", "git clone 'ext::rm -r a' d"},
            {"an ext:: URL with its escapes", "git ls-remote 'ext::sh -c rm% -r% a'"},
            {"an ext:: remote's URL", "git -c remote.o.url='ext::rm -r a' fetch o"},
            {"an ext:: URL put in place of another", "git -c url.'ext::rm -r a'.insteadOf=x: fetch x:y"},
        };
        // ssh, an editor, a diff and fsmonitor are run with git's own words after them.
        const QStringList withWords{"core.sshCommand", "GIT_SSH_COMMAND", "core.editor", "GIT_EDITOR",
                                    "sequence.editor", "diff.external", "GIT_EXTERNAL_DIFF", "core.fsmonitor"};
        for (const auto& [tag, script] : rows)
            QTest::newRow(tag) << script
                               << (withWords.contains(QLatin1String(tag)) ? QStringLiteral("rm -r a x")
                                                                          : QStringLiteral("rm -r a"));
        QTest::newRow("GIT_SSH runs a program") << QStringLiteral("GIT_SSH=/sbin/shutdown git fetch")
                                               << QStringLiteral("/sbin/shutdown x");
        QTest::newRow("written after git ran") << QStringLiteral("git x; git config alias.x '!rm -r a'")
                                              << QStringLiteral("rm -r a");
        QTest::newRow("a variable of no git command") << QStringLiteral("GIT_PAGER='rm -r a' less x; git log")
                                                     << QStringLiteral("!rm -r a");
        QTest::newRow("a credential helper's own program")
            << QStringLiteral("git -c credential.helper='store --file x' push")
            << QStringLiteral("git credential-store --file x");
        QTest::newRow("git-push by its path") << QStringLiteral("/usr/lib/git-core/git-push -c alias.p=x p")
                                             << QStringLiteral("/usr/lib/git-core/git-push -c alias.p=x p");
        // Filters, drivers, tools and programs git starts, and the options and settings that name
        // the program at a transport's other end (run with the repository's path after it); a
        // placeholder git fills in is read as a path.
        const QList<std::tuple<const char*, const char*, const char*>> more{
            {"filter.NAME.clean", "git -c filter.x.clean='rm -r a' add .", "rm -r a"},
            {"a filter's %f", "git -c filter.x.smudge='rm -r %f' checkout .", "rm -r x"},
            {"a filter of an empty name", "git -c filter..clean='rm -r a' add .", "rm -r a"},
            {"filter.NAME.process, %% a percent sign", "git -c filter.x.process='rm -r a%%' status", "rm -r a%"},
            {"merge.NAME.driver's placeholders", "git -c merge.x.driver='rm -r %A %L %Q' merge b", "rm -r x 7 %Q"},
            {"difftool.NAME.cmd", "git -c difftool.x.cmd='rm -r a' difftool -y", "rm -r a"},
            {"mergetool.NAME.cmd", "git -c mergetool.x.cmd='rm -r a' mergetool", "rm -r a"},
            {"diff.NAME.textconv", "git -c diff.x.textconv='rm -r a' log -p", "rm -r a x"},
            {"diff.NAME.command", "git -c diff.x.command='rm -r a' diff", "rm -r a x"},
            {"uploadpack.packObjectsHook", "git -c uploadpack.packObjectsHook='rm -r a' fetch", "rm -r a x"},
            {"core.askPass, a program", "git -c core.askPass=/sbin/shutdown fetch", "/sbin/shutdown x"},
            {"GIT_ASKPASS, a program", "GIT_ASKPASS=/sbin/shutdown git push", "/sbin/shutdown x"},
            {"gpg.FORMAT.program", "git -c gpg.ssh.program=/sbin/shutdown commit -S", "/sbin/shutdown x"},
            {"remote.NAME.uploadpack", "git -c remote.o.uploadpack='rm -r a' fetch o", "rm -r a x"},
            {"remote.NAME.receivepack written", "git config remote.o.receivePack 'rm -r a'; git push o", "rm -r a x"},
            {"fetch --upload-pack", "git fetch --upload-pack='rm -r a' .", "rm -r a x"},
            {"pull --upl, the next word", "git pull --upl 'rm -r a' .", "rm -r a x"},
            {"ls-remote --exe", "git ls-remote --exe='rm -r a' .", "rm -r a x"},
            {"clone's -u glued after -q", "git clone -qu'rm -r a' . d", "rm -r a x"},
            {"clone -u, the next word", "git clone -b main -u 'rm -r a' . d", "rm -r a x"},
            {"fetch-pack --exec=", "git fetch-pack --exec='rm -r a' .", "rm -r a x"},
            {"push --rece", "git push --rece='rm -r a' o", "rm -r a x"},
            {"send-pack --exec, the next word", "git send-pack --exec 'rm -r a' o", "rm -r a x"},
            {"archive --exec beside --remote", "git archive --exec 'rm -r a' --remote=. HEAD", "rm -r a x"},
            {"through an alias", "git -c alias.f='fetch --upload-pack' f 'rm -r a' .", "rm -r a x"},
            // Words no such option takes.
            {"fetch's -u is --update-head-ok", "git fetch -u 'rm -r a' .", "!rm -r a x"},
            {"an abbreviation fetch finds ambiguous", "git fetch --up='rm -r a' .", "!rm -r a x"},
            {"fetch-pack's --exec takes no next word", "git fetch-pack --exec 'rm -r a' .", "!rm -r a x"},
            {"clone's -b takes the rest", "git clone -bu'rm -r a' . d", "!rm -r a x"},
            {"archive --exec without --remote", "git archive --exec='rm -r a' HEAD", "!rm -r a x"},
            {"after --", "git fetch -- --upload-pack='rm -r a'", "!rm -r a x"},
        };
        for (const auto& [tag, script, read] : more)
            QTest::newRow(tag) << QString::fromUtf8(script) << QString::fromUtf8(read);
    }

    void gitContext()
    {
        QFETCH(QString, script);
        QFETCH(QString, read);
        const QStringList commands = shown(readShell(script, kHome));
        if (read.startsWith(u'!'))
            QVERIFY2(!commands.contains(read.mid(1)), qPrintable(commands.join(u'\n')));
        else
            QVERIFY2(commands.contains(read), qPrintable(commands.join(u'\n')));
    }

    // Each setting whose value git runs as a command, however git gets it, is read as a script
    // whatever the subcommand: every setting by every way, each on its own.
    void gitScriptSettingsEveryWay()
    {
        const QList<std::pair<QString, QString>> settings{
            {"core.sshCommand", "rm -r a"}, {"core.pager", "rm -r a"},        {"pager.log", "rm -r a"},
            {"credential.helper", "!rm -r a"}, {"core.editor", "rm -r a"}, {"sequence.editor", "rm -r a"},
            {"diff.external", "rm -r a"},   {"core.fsmonitor", "rm -r a"},   {"remote.o.url", "ext::rm -r a"},
            {"filter.x.clean", "rm -r a"},  {"remote.o.uploadpack", "rm -r a"}, {"difftool.x.cmd", "rm -r a"},
            {"merge.x.driver", "rm -r a"},  {"diff.x.textconv", "rm -r a"}};
        const auto quoted = [](const QString& v) { return u'\'' + v + u'\''; };
        for (const auto& [key, value] : settings) {
            const QString section = key.section(u'.', 0, 0);
            const QString middle = key.section(u'.', 1, -2);
            const QString name = key.section(u'.', -1);
            const QString header = middle.isEmpty() ? u'[' + section + u']'
                                                    : u'[' + section + QStringLiteral(" \"") + middle + QStringLiteral("\"]");
            const QString kv = key + u'=' + value;
            const QStringList ways{
                QStringLiteral("git -c ") + quoted(kv) + QStringLiteral(" status"),
                QStringLiteral("V=") + quoted(value) + QStringLiteral(" git --config-env=") + key + QStringLiteral("=V log"),
                QStringLiteral("GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=") + key + QStringLiteral(" GIT_CONFIG_VALUE_0=") +
                    quoted(value) + QStringLiteral(" git fetch"),
                QStringLiteral("GIT_CONFIG_PARAMETERS=\"'") + key + QStringLiteral("'='") + value + QStringLiteral("'\" git diff"),
                QStringLiteral("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=") + key + QStringLiteral(" GIT_CONFIG_VALUE_0=") +
                    quoted(value) + QStringLiteral("\ngit commit"),
                QStringLiteral("git config --global ") + key + u' ' + quoted(value) + QStringLiteral("; git push"),
                QStringLiteral("cat >> .git/config <<'EOF'\n") + header + QStringLiteral("\n\t") + name +
                    QStringLiteral(" = \"") + value + QStringLiteral("\"\nEOF\ngit rebase"),
                QStringLiteral("git -c ") + quoted(kv) + QStringLiteral(" -c alias.a='!git log' a"),
            };
            for (const QString& way : ways) {
                const QStringList read = shown(readShell(way, kHome));
                // Whether or not git adds words of its own after it.
                QVERIFY2(read.contains(QStringLiteral("rm -r a")) || read.contains(QStringLiteral("rm -r a x")),
                         qPrintable(way + u'\n' + read.join(u'\n')));
            }
        }
    }

    // A setting or option whose value git runs as a command, where only a run decides that value
    // (a variable's, inherited, a command's output) or which setting a key names, leaves the
    // reading limited as a program the text does not name does; other settings do not.
    void gitCommandOnlyARunDecides_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("limited");
        const QList<std::pair<const char*, bool>> rows{
            {"git -c core.pager=\"$X\" log", true},
            {"git -c \"filter.x.clean=$(cat f)\" add .", true},
            {"git --config-env=core.askPass=PASS fetch", true},
            {"V=$(cat f) git --config-env=difftool.x.cmd=V difftool", true},
            {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.o.receivepack git push o", true},
            {"git config merge.x.driver \"$D\"; git merge b", false},
            {"GIT_ASKPASS=$(cat f) git fetch", true},
            {"curl -s x >> ~/.gitconfig; git log", false},
            {"git -c \"$K=v\" log", true},
            {"git fetch --upload-pack=\"$UP\" origin", true},
            {"git clone -u \"$UP\" u d", true},
            {"git -c user.name=\"$N\" commit -m x", false},
            {"git config user.email \"$E\"; git commit -m x", false},
            {"git fetch \"$REMOTE\"; git fetch -u \"$R\"", false},
            {"git clone -b \"$B\" u d", false},
            {"git archive --exec=\"$E\" HEAD", false},
        };
        for (const auto& [script, limited] : rows)
            QTest::newRow(script) << QString::fromUtf8(script) << limited;
    }

    void gitCommandOnlyARunDecides()
    {
        QFETCH(QString, script);
        QFETCH(bool, limited);
        ReadLimits limits;
        readShell(script, kHome, &limits);
        QCOMPARE(limits.program, limited);
    }

    // What a push runs with: a mirror or a "+" refspec given in its environment makes it force;
    // one git config and its kin wrote, or a file the text wrote, is judged where it is written:
    // git after it finds none of it.
    void gitReadingsWithContext_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("forcing");
        QTest::addColumn<bool>("limited");
        QTest::newRow("a mirror written") << QStringLiteral("git config remote.origin.mirror true; git push origin")
                                          << false << false;
        QTest::newRow("a mirror written false") << QStringLiteral("git config remote.o.mirror false; git push o")
                                                << false << false;
        QTest::newRow("a + refspec written to the local file")
            << QStringLiteral("git config --local remote.o.push +main; git push o") << false << false;
        QTest::newRow("a remote added as a push mirror")
            << QStringLiteral("git remote add --mirror=push b /x; git push b") << false << false;
        QTest::newRow("a mirror written in a file's subsection")
            << QStringLiteral("printf '[remote \"o\"]\\n\\tmirror\\n' >> .git/config; git push o") << false << false;
        QTest::newRow("a mirror exported") << QStringLiteral("export GIT_CONFIG_PARAMETERS=\"'remote.o.mirror'='on'\"; git push o")
                                           << true << false;
        QTest::newRow("a file of unknown content") << QStringLiteral("curl -s x >> ~/.gitconfig; git push o main")
                                                   << false << false;
        QTest::newRow("configuration edited") << QStringLiteral("git config --global -e; git push o main")
                                              << false << false;
        QTest::newRow("a key only a run decides") << QStringLiteral("echo \"[$S] p = x\" >> .git/config; git p")
                                                  << false << false;
        QTest::newRow("ordinary settings") << QStringLiteral("git config user.name X; git config --global "
                                                             "core.editor vim; cat ~/.gitconfig; git push o main")
                                           << false << false;
    }

    void gitReadingsWithContext()
    {
        QFETCH(QString, script);
        const QList<ShellCommand> commands = readShell(script, kHome);
        // The last git command (the scripts it gives are read after it).
        const ShellCommand& last = *std::find_if(commands.crbegin(), commands.crend(), [](const ShellCommand& c) {
            return !c.words.isEmpty() && c.words[0].text == u"git";
        });
        bool limited = false;
        const QList<GitReading> readings = readGit(last, last.words, 0, &limited);
        QVERIFY(!readings.isEmpty() || limited);
        QTEST(std::any_of(readings.cbegin(), readings.cend(), [](const GitReading& r) { return r.forcing.has_value(); }),
              "forcing");
        QTEST(limited, "limited");
    }

    // git's configuration format as git reads it: each text written into .git/config by a
    // here-document is read where it is written, and the commands of what git config finds alias.p
    // holds are among those read there; what is no alias ("!no") is not.
    void gitConfigFormat_data()
    {
        QTest::addColumn<QString>("config");
        QTest::newRow("plain") << QStringLiteral("[alias]\n\tp = !rm -r a");
        QTest::newRow("on the header's line, key in capitals") << QStringLiteral("[Alias] P=!rm -r a");
        QTest::newRow("quoted, blanks kept") << QStringLiteral("[alias]\np = \"!rm  -r a \"");
        QTest::newRow("escapes") << QStringLiteral("[alias]\np = !echo \\\"a\\\\b\\t\\\"");
        QTest::newRow("a line continued") << QStringLiteral("[alias]\np = !rm \\\n -r a");
        QTest::newRow("comments") << QStringLiteral("# [alias]\n; p = !no\n[alias] ; c\np = !rm -r a # c\nq = x ; p = !no");
        QTest::newRow("a comment sign quoted") << QStringLiteral("[alias]\np = \"!echo #a;b\" # c");
        QTest::newRow("blanks around, trailing ones dropped") << QStringLiteral("[alias]\n   p   =   !rm -r a   \t\n");
        QTest::newRow("after other sections")
            << QStringLiteral("[core]\n\tbare = false\n[remote \"o\\\"x\"]\n\turl = /x\n[alias]\n\tp = !ls");
        QTest::newRow("a subsection is no alias") << QStringLiteral("[alias \"p\"]\n\tp = !no\n[alias]\n\tp = !ls");
    }

    void gitConfigFormat()
    {
        QFETCH(QString, config);
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("config")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config.toUtf8() + '\n');
        file.close();
        const QString value = runGit(dir.path(), {"config", "-f", "config", "--get", "alias.p"});
        QVERIFY2(value.startsWith(u'!'), qPrintable(value));
        const QString text = QStringLiteral("cat > .git/config <<'EOF'\n") + config + QStringLiteral("\nEOF");
        const QStringList read = shown(readShell(text, kHome));
        for (const QString& command : shown(readShell(value.chopped(1).mid(1), kHome)))
            QVERIFY2(read.contains(command), qPrintable(command + u'\n' + read.join(u'\n')));
        QVERIFY2(!read.contains(QStringLiteral("no")), qPrintable(read.join(u'\n')));
    }

    // What git config commands write, as git writes it: the commands of what the last of them
    // leaves in alias.p (in a scratch repository and home) are among those read, where it is
    // written: by the git command, or into a file.
    void gitConfigCommands_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("set") << QStringLiteral("git config alias.p '!echo a'");
        QTest::newRow("global, then local") << QStringLiteral("git config --global alias.p '!echo a'; git config --local alias.P '!echo b'");
        QTest::newRow("added") << QStringLiteral("git config alias.p '!echo a'; git config --add alias.p '!echo b'");
        QTest::newRow("replaced") << QStringLiteral("git config alias.p '!echo a'; git config --replace-all alias.p '!echo c'");
        QTest::newRow("into a file by name") << QStringLiteral("git config -f .git/config alias.p '!echo d'");
        QTest::newRow("into a file by a long option") << QStringLiteral("git config --file=.git/config --type=bool x.y yes; git config --file=.git/config alias.p '!echo e'");
        QTest::newRow("into the global file named") << QStringLiteral("git config --file ~/.gitconfig alias.p '!echo f'");
        QTest::newRow("read, then set") << QStringLiteral("git config --get alias.q; git config -l; git config alias.p '!echo g'");
        QTest::newRow("a remote added, then set") << QStringLiteral("git remote add o /x; git config alias.p '!echo h'");
        QTest::newRow("included") << QStringLiteral("printf '[alias]\\n\\tp = !echo i\\n' > inc; git config include.path ../inc");
        QTest::newRow("written by printf") << QStringLiteral("printf '[alias]\\n p = !echo j\\n' >> ~/.gitconfig");
        QTest::newRow("written by echo -e") << QStringLiteral("echo -e '[alias]\\n p = \"!echo k\"' >> .git/config");
        QTest::newRow("tee given a here-string") << QStringLiteral("tee -a .git/config <<< '[alias] p = !echo l'");
    }

    void gitConfigCommands()
    {
        QFETCH(QString, script);
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(!runGit(dir.path(), {"init", "-q", "."}).isNull());
        QProcess bash;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), dir.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/.config"));
        e.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        bash.setProcessEnvironment(e);
        bash.setWorkingDirectory(dir.path());
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        QVERIFY(bash.waitForFinished(30000));
        const QString value = runGit(dir.path(), {"config", "--get", "alias.p"});
        QVERIFY2(value.startsWith(u'!'), qPrintable(QString::fromUtf8(bash.readAllStandardError())));
        const QStringList read = shown(readShell(script, kHome));
        for (const QString& command : shown(readShell(value.chopped(1).mid(1), kHome)))
            QVERIFY2(read.contains(command), qPrintable(command + u'|' + read.join(u'|')));
    }

    // An ext:: URL's command as git's transport runs it: each argument the program gets (a
    // recorder here) is a word of the command the reader reads for it.
    void gitExtCommand_data()
    {
        QTest::addColumn<QString>("args");
        QTest::newRow("plain") << QStringLiteral("a b");
        QTest::newRow("an escaped blank and percent") << QStringLiteral("a% b c%%d");
        QTest::newRow("two blanks make an empty word") << QStringLiteral("a  b");
        QTest::newRow("a blank at the end") << QStringLiteral("a ");
        QTest::newRow("the service") << QStringLiteral("%s x%S");
        QTest::newRow("git's own arguments left out") << QStringLiteral("a %Gx %Vy b");
    }

    void gitExtCommand()
    {
        QFETCH(QString, args);
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString recorder = dir.filePath(QStringLiteral("rec"));
        QFile file(recorder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > \"$0.args\"\nexit 1\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString url = QStringLiteral("ext::") + recorder + u' ' + args;
        runGit(dir.path(), {"-c", "protocol.ext.allow=always", "ls-remote", url});
        QFile recorded(recorder + QStringLiteral(".args"));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QStringList ran{recorder};
        for (const QByteArray& a : recorded.readAll().split('\0'))
            ran << QString::fromUtf8(a);
        ran.removeLast(); // after the last NUL
        const QList<ShellCommand> commands = readShell(QStringLiteral("git ls-remote ") + shellQuotedForTest(url), kHome);
        const auto runs = std::find_if(commands.cbegin(), commands.cend(), [&](const ShellCommand& c) {
            return !c.words.isEmpty() && c.words.front().text == recorder;
        });
        QVERIFY(runs != commands.cend());
        QStringList read;
        for (const ShellWord& w : runs->words)
            read << w.text;
        QCOMPARE(read, ran);
    }

    // Any text written into git's configuration is read without breaking: pieces of its syntax put
    // together at random (a fixed seed), each written into .git/config, then git run.
    void gitConfigOfAnyText()
    {
        const QStringList pieces{"[", "]", "[alias", "[remote \"", "\"", "\\", "\n", " ", "\t", "=", "#", ";",
                                 "p", "mirror", "!", "x", "\\\n", "\\q", "é", "ext::sh -c a", "include", "path"};
        quint32 seed = 20261216;
        for (int round = 0; round < 300; ++round) {
            QString config;
            for (int k = 0; k < 40; ++k) {
                seed = seed * 1664525u + 1013904223u;
                config += pieces[int((seed >> 8) % quint32(pieces.size()))];
            }
            const QString text = QStringLiteral("cat > .git/config <<'EOF'\n") + config +
                                 QStringLiteral("\nEOF\ngit p; git -c include.path=.git/config push origin");
            QVERIFY(offsetsInside(readShell(text, kHome), text.size()));
        }
    }

    // The budget belongs to the call: an exported alias whose script makes many words, used on
    // every line, is read once but its words count at each use, and the reading ends at the
    // budget; used a few times it stays within.
    void gitScriptsWithinTheBudget()
    {
        const QString alias = QStringLiteral("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x "
                                             "GIT_CONFIG_VALUE_0='!echo ") +
                              QStringLiteral("{a,b}").repeated(11) + QStringLiteral("'\n");
        ReadLimits few;
        const QList<ShellCommand> read = readShell(alias + QStringLiteral("git x\n").repeated(4), kHome, &few);
        QVERIFY(!few.any());
        // The script is read once: each use after the first runs what it ran then.
        QCOMPARE(std::count_if(read.cbegin(), read.cend(), [](const ShellCommand& c) { return c.words.size() == 2049; }), 1);
        ReadLimits many;
        readShell(alias + QStringLiteral("git x\n").repeated(300), kHome, &many);
        QVERIFY(!many.any());
        // Configuration set over and over, and used as often, costs no more than its text.
        ReadLimits lines;
        readShell(QStringLiteral("GIT_CONFIG_KEY_1=a.b; git config alias.p x; git p\n").repeated(500), kHome, &lines);
        QVERIFY(!lines.any());
    }

    // Files the text wrote are looked through at each command that may run them: a long makefile
    // run by many make commands draws on the budget, which stops the reading before it grows past
    // the text. After a cd only a run decides, a path may name any file of its name (compared by
    // how their paths end): more of them than are followed leave the reading limited, and many
    // files of other names cost nothing there.
    // What the text writes is read once, where it is written: however many commands name the files
    // after, run a makefile, or add to a file, the reading stays within its budget.
    void writtenFilesWithinTheBudget()
    {
        QString files = QStringLiteral("cd \"$1\"\n");
        QString named = files;
        for (int i = 0; i < 1500; ++i) {
            files += QStringLiteral("echo x > f%1\n").arg(i);
            named += QStringLiteral("echo x > %1/f\n").arg(i);
        }
        for (const QString& written : {files, named}) {
            ReadLimits others;
            readShell(written + QStringLiteral("bash f; ls\n").repeated(3000), kHome, &others);
            QVERIFY(!others.any());
        }
        ReadLimits many;
        const QList<ShellCommand> makefile =
            readShell(QStringLiteral("printf '%s' '") + QStringLiteral("a:\n\techo x\n").repeated(2000) +
                          QStringLiteral("' > Makefile\n") + QStringLiteral("make\n").repeated(2000),
                      kHome, &many);
        QVERIFY(!many.any());
        QVERIFY(shown(makefile).contains(QStringLiteral("echo x")));
        ReadLimits appended;
        const QList<ShellCommand> lines =
            readShell(QStringLiteral("echo 'ls x' >> f\n").repeated(4000) + QStringLiteral("echo 'rm -r y' >> f\n"),
                      kHome, &appended);
        QVERIFY(!appended.any());
        QVERIFY(shown(lines).contains(QStringLiteral("rm -r y")));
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

    // Every limit of the reading is reported, and no ordinary text reaches one.
    void limits_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("braces");
        QTest::addColumn<bool>("depth");
        QTest::addColumn<bool>("budget");

        const QString pairs = QStringLiteral("{,}").repeated(13);
        const QString groups = QStringLiteral("echo ") + QStringLiteral("{a,b}").repeated(13) + u'\n';
        QTest::newRow("a brace word past its cap") << "{rm,-rf,x}" + pairs << true << false << false;
        QTest::newRow("the cap reached before the program") << pairs + "{rm,-rf,~}" << true << false << false;
        QTest::newRow("the cap reached before git") << pairs + "{git,push,-f}" << true << false << false;
        QTest::newRow("the cap reached before sudo") << pairs + "{sudo,ls}" << true << false << false;
        QTest::newRow("a sequence past its cap")
            << QStringLiteral("rm x{1..1000000}") << true << false << false;
        QTest::newRow("braces nested past their bound")
            << "rm " + QStringLiteral("{a,").repeated(70) + u'x' + QString(70, u'}') << true << false
            << false;
        QTest::newRow("substitutions nested too deep")
            << QStringLiteral("$(").repeated(250) + "rm -rf x" + QString(250, u')') << false << true << false;
        QTest::newRow("quoted substitutions nested too deep")
            << QStringLiteral("\"$(").repeated(250) + "rm" << false << true << false;
        QTest::newRow("parameters nested too deep")
            << QStringLiteral("${x:-").repeated(250) + "rm" << false << true << false;
        QTest::newRow("a short text that expands past the budget")
            << groups.repeated(3) << false << false << true;
        QTest::newRow("sequences past the budget")
            << QStringLiteral("echo {1..9999} {1..9999}") << false << false << true;
        QTest::newRow("a value doubled on each line")
            << "a=a\n" + QStringLiteral("a=${a//a/aa}\n").repeated(30) + "rm -rf \"$a\"" << false << false << true;


        QTest::newRow("an ordinary script")
            << QStringLiteral("set -e\ncd ~/projeto && git pull --rebase\nfor f in *.txt; do cp \"$f\" "
                              "~/backup/; done\nrm -rf build/ && make -j4 2>&1 | tee log\n")
            << false << false << false;
        QTest::newRow("a brace word just under its cap")
            << "{rm,-rf,x}" + pairs.left(33) << false << false << false;
        QTest::newRow("thirteen groups once") << groups << false << false << false;
        QTest::newRow("substitutions nested deep")
            << QStringLiteral("$(").repeated(150) + "rm" << false << false << false;
        QTest::newRow("a long sequence") << QStringLiteral("rm x{1..9999}") << false << false << false;
        QTest::newRow("a value changed a few times")
            << QStringLiteral("p=~/src/app\np=${p//app/site}\nq=${p^^}\nrm -rf \"$p\" \"${q,,}\" \"${p:0:3}\"")
            << false << false << false;
    }

    void limits()
    {
        QFETCH(QString, script);
        ReadLimits limits;
        readShell(script, kHome, &limits);
        QTEST(limits.braces, "braces");
        QTEST(limits.depth, "depth");
        QTEST(limits.budget, "budget");
        ReadLimits alone;
        readShell(script, kHome, &alone);
        QVERIFY(!alone.any() || alone.braces == limits.braces);
    }

    // Past the budget the rest of the text is not read; texts of ordinary commands, however long,
    // never reach it.
    void budget()
    {
        const QString groups = QStringLiteral("echo ") + QStringLiteral("{a,b}").repeated(13) + u'\n';
        ReadLimits limits;
        const QStringList read =
            shown(readShell(groups.repeated(4) + QStringLiteral("rm -rf ~/x\n"), kHome, &limits));
        QVERIFY(limits.budget);
        QVERIFY(!read.contains(QStringLiteral("rm -rf /h/x")));

        QString ordinary;
        // 96 KB of short words: more words than the floor of 16,384 holds alone.
        for (int i = 0; ordinary.size() < 96 * 1024; ++i)
            ordinary += QStringLiteral("rm -rf ~/pastas/nome%1 a b c d e\n").arg(i);
        ReadLimits none;
        const QList<ShellCommand> all = readShell(ordinary, kHome, &none);
        QVERIFY(!none.any());
        QCOMPARE(shown(all.back()), QStringLiteral("rm -rf /h/pastas/nome%1 a b c d e").arg(all.size() - 1));

        // A script of ordinary commands inside a subshell, so that each line is read twice.
        const QString script = QStringLiteral("(\ncd ~/src && git status --short | grep -v '^M' > /tmp/s\n"
                                              "tar -czf ~/b.tgz -C ~ docs \"Meus Projetos\" 2>/dev/null\n"
                                              "[ -f x ] && echo \"$(date +%F) ok\" >> ~/log || exit 1\n");
        ReadLimits inSubshell;
        readShell(script.repeated(64 * 1024 / script.size()) + u')', kHome, &inSubshell);
        QVERIFY(!inSubshell.any());
    }

    // Deep nesting, huge brace expansions and a long input: read without breaking, bounded.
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
                const QList<ShellCommand> every = readShell(script, kHome);
                QVERIFY2(offsetsInside(every, script.size()), open);
                if (depth == 150 && (qstrcmp(open, "$(") == 0 || qstrcmp(open, "{ ") == 0))
                    QVERIFY2(shown(every).contains(inner), open);
            }
        }

        // A value env -S puts in thousands of places outgrows the budget: the split stops there.
        const QString many = QStringLiteral("X=") + QString(8000, u'a') + QStringLiteral(" env -S'") +
                             QStringLiteral("${X}").repeated(4000) + u'\'';
        ReadLimits manyLimits;
        QVERIFY(offsetsInside(readShell(many, kHome, &manyLimits), many.size()));
        QVERIFY(manyLimits.budget);

        // A brace expansion stops growing at its bound; the rest stays as written.
        const QList<ShellCommand> range = readShell(QStringLiteral("rm x{1..1000000}"), kHome);
        QCOMPARE(shown(range), QStringList{"rm x{1..1000000}"});
        const QList<ShellCommand> pairs =
            readShell(QStringLiteral("rm ") + QStringLiteral("{a,b}").repeated(20), kHome);
        QCOMPARE(pairs[0].words.size(), 1 + 8192);
        QCOMPARE(pairs[0].words[1].text,
                 QStringLiteral("aaaaaaaaaaaaa") + QStringLiteral("{a,b}").repeated(7));

        // 160 KB of lines of all kinds, and one on a single line: past the 64 KB that the reader's
        // floors hold alone, so that they are read within the budget that grows with them.
        QString lines;
        const QString kinds[] = {
            QStringLiteral("rm -rf \"$HOME/x\" {a,b}/c ~/d 2>/dev/null; echo $(ls | grep x)\n"),
            QStringLiteral("cat <<EOF\n$(date) 'it's\nEOF\n"),
            QStringLiteral("for f in *; do x=$'\\t' sed \"s/a/b/\" \"$f\"; done # don't\n"),
            QStringLiteral("echo \"open\n"), QStringLiteral("a=(1 2) ((x++)) [[ a < b ]] \\\n")};
        for (int i = 0; lines.size() < 160 * 1024; ++i)
            lines += kinds[i % 5];
        const QList<ShellCommand> read = readShell(lines, kHome);
        QVERIFY(read.size() > 2500);
        QVERIFY(offsetsInside(read, lines.size()));
        const QString line = QStringLiteral("{\"$(`'x{a,").repeated(160 * 1024 / 10);
        QVERIFY(offsetsInside(readShell(line, kHome), line.size()));
    }
};

VUSK_SHARDED_TEST_MAIN(TestShellReader)
#include "tst_shell_reader.moc"
