// The values the shell reader computes as bash does (what printf and echo write, what ${…} makes of
// a variable, whether a pattern matches), each judged by the real bash: each table runs in one bash
// (ShellValuesJudge.h), and what bash wrote is the answer. A function may answer that it cannot
// tell only where the table allows it, and must where what bash writes is not whole UTF-8
// characters.
#include "ShellValuesJudge.h"

#include <QRandomGenerator>
#include <QTest>

using namespace ApprovalGate;
using namespace ApprovalGate::shell;
using namespace ApprovalGate::shell::judge;

// Checks the shell value functions by giving the same words to a real shell and to our code and
// comparing the two texts. Most slots hold a table, turn its rows into shell snippets, run these
// through judged and walk rows and results by the same index; the parameter and pattern slots hand
// their rows to judgeParameters and judgePatterns instead. Mismatches gather in a local failures
// list that is verified once at the end of the slot, so one run reports them all. The last slot
// asks no shell and checks that oversized work is turned down. The slots share no state, so each
// can run alone.
class TestShellValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // printf's format escapes, conversions with their flags, widths and precisions, numbers as
    // bash reads them, %b %q %Q, errors that end the output, and the format used again; the same
    // formats as dash's printf writes them.
    void printfWrites()
    {
        // One printf call. With mayNotTell set, an answer of "cannot tell" is accepted for that
        // row; a row that leaves it out demands a definite answer.
        struct Case
        {
            QStringList words; // after "printf"
            bool mayNotTell = false;
        };
        // Backslashes are doubled for C++, so "a\\nb" reaches printf as a\nb. Many rows pack
        // several conversions into one format, each taking the next word: "%*d|%d|" with "3" uses
        // 3 as the width, finds no words left and writes "  0|0|". Left-over words start the
        // format again, so "%s-%s|" with a, b, c gives "a-b|c-|". The row "%(%Y)T" may go
        // unanswered because the year at time 0 depends on the time zone.
        const QList<Case> cases = {
            {{"a\\nb\\tc\\\\d\\a\\b\\e\\E\\f\\r\\v"}},
            {{"\\101\\0101\\08\\1234\\400x\\9"}},
            {{"\\x41\\x4142\\xg\\x|\\u00e9\\U0001F600\\u0041\\u\\U|\\u0000z"}},
            {{"\\uD800"}},
            {{"\\U7fffffff"}},
            {{"\\UFFFFFFFF|"}},
            {{"\\q\\\"\\'\\?\\c|trailing\\"}},
            {{"\\%d", "5"}},
            {{"%s|%s|", "a"}},
            {{"[%5s][%-5s][%.2s][%.0s][%5.1s][%05s][%.s]", "ab", "cd", "xyz", "q", "xyz", "ef", "gh"}},
            {{"[%*s][%-*s][%.*s][%*.*s][%.*s]", "4", "a", "-4", "b", "2", "abcd", "6", "2", "abcdef", "-3", "xyz"}},
            {{"[%c][%5c][%-3c][%c][%c]", "abc", "x", "y", ""}},
            {{"[%c]", "é"}},
            {{"%d|%i|%d|%d|%d|%d|%d|%d|%d|%d|%d", "12abc", "0x1f", "010", "'a", "'é", "'", " 12", "12 ", "08", "",
              "99999999999999999999"}},
            {{"%d|%d|%d|%d|%d|%d", "-0x10", "+5", "0x", "1.5", "-", "\"b"}},
            {{"%u|%x|%X|%o|%#x|%#o|%x", "-1", "255", "255", "8", "255", "8", "12abc"}},
            {{"[%05d][%-+5d][% d][%+.3d][%'d][%ld][%hhd][%5.3d][%#.3o]", "-42", "7", "9", "7", "1234567", "5", "6", "7",
              "8"}},
            {{"%f|%.2f|%e|%.3E|%g|%G|%a|%A|%F", "1.5x", "3.14159", "12345", "0.5", "1e-10", "1e20", "1", "1", "inf"}},
            {{"%.20f|%08.3f|%-8.2e|%#g|%+g|% g|%f|%g", "0.1", "3.14159", "2.5", "1", "1", "1", "'a", "nan"}},
            {{"%b|%5b|%-5b|%.2b|%.b|", "a\\tb", "\\0101", "x\\n", "abc", "abc"}},
            {{"[%b][%b]", "a\\cb", "z"}},
            {{"%b|", "\\x{41}", "\\e\\q\\\"\\'\\?\\8", "\\0", "\\00000", "\\1111", "\\101", "\\u00e9", "\\", "\\c"}},
            {{"%q|", "", "a b", "~a", "a~", "a=~", "x:~", "#a", "a#", "é", "a\tb", "\x01", "'", "a{b},c", "!x",
              "a\x7f", "\u200b\u00a0", "$`\"\\"}},
            {{"%q"}},
            {{"[%5q][%.2q][%-6q][%Q][%.2Q][%5.2Q]", "a b", "a b", "c d", "a b", "a b", "a b"}},
            {{"[%.1Q]", "éa"}, true},
            {{"%%|%5%", "x"}},
            {{"abc%"}},
            {{"abc%5"}},
            {{"a%zb"}},
            {{"%s-%s|", "a", "b", "c"}},
            {{"x|", "a", "b"}},
            {{"%*d|%d|", "3"}},
            {{""}},
            {{"", "a"}},
            {{"--", "-%s", "a"}},
            {{"-x", "a"}},
            {{"-"}},
            {{"%(%Y)T", "0"}, true},
            {{"%n", "v"}, true},
            {{"%.-2s", "abc"}, true},
        };
        QStringList snippets;
        // The snippet needs the words quoted as shell source, while our function gets the plain
        // words further down. Both must come from the same c.words, or the two sides would be
        // judged on different input.
        for (const Case& c : cases)
            snippets << QStringLiteral("printf ") + joinedArgs(c.words);
        const QList<Judged> bash = judged(snippets);
        // The same formats as dash's printf writes them, for a script sh reads.
        const bool haveDash = QFile::exists(QStringLiteral("/bin/dash"));
        // Without /bin/dash this list stays empty, so each use of dash[k] has to be guarded by
        // haveDash.
        const QList<Judged> dash = haveDash ? judged(snippets, QStringLiteral("/bin/dash")) : QList<Judged>();
        QStringList failures;
        for (qsizetype k = 0; k < cases.size(); ++k) {
            // "printf" is put in front so that the words look like a whole command; the 1 passed
            // to printfOutput is the index of the first word after the command name.
            const QList<ShellWord> words = shellWords(QStringList{"printf"} + cases[k].words);
            // The result is a QString whose null state means "cannot tell", while an empty but
            // non-null one means that nothing is written. Rows with an empty format depend on that
            // difference.
            compare(failures, snippets[k], printfOutput(words, 1), bash[k].out, cases[k].mayNotTell);
            if (haveDash)
                compare(failures, QStringLiteral("dash: ") + snippets[k], printfOutput(words, 1, true), dash[k].out,
                        cases[k].mayNotTell);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        // With -v nothing is written to the output.
        QVERIFY(printfOutput(shellWords({"printf", "-v", "v", "x"}), 1).isEmpty());
    }

    // What printf -v stores: up to a NUL, what came before an error, and names bash refuses.
    void printfStores()
    {
        // One printf call with the expansion that shows what it left behind. readBack is pasted
        // between double quotes into the snippet, so it has to be valid there.
        struct Case
        {
            QStringList words;
            QString readBack; // how bash shows the variable
            bool mayNotTell = false;
        };
        // The rows cover what a variable can hold and which calls are refused. "a\\0b%s" stores
        // just "a", since a shell variable cannot hold a NUL; "%s|" with x and y stores "x|y|"
        // from two passes over the format. In the row starting with "--" the options have ended,
        // so "-v" is itself the format and v stays unset.
        const QList<Case> cases = {
            {{"-v", "v", "a\\0b%s", "c"}, "$v"},
            {{"-vw", "%s|", "x", "y"}, "$w"},
            {{"-v", "v", "%c", ""}, "$v"},
            {{"-v", "v", "a%zb"}, "$v"},
            {{"-v", "v", "%q", "a b"}, "$v"},
            {{"-v", "a[1]", "x"}, "${a[1]}"},
            {{"-v", "v", "--", "x"}, "$v"},
            {{"--", "-v", "x"}, "${v-unset}"},
            {{"-v", "1a", "x"}, ""},
            {{"-v"}, "${v-unset}"},
            {{"-v", "v"}, "${v-unset}"},
            {{"-v", "v", "%(%s)T"}, "$v", true},
        };
        QStringList snippets;
        // The variables are unset first because all snippets run in one bash and a value from an
        // earlier row would leak into the next. The status is kept in s before the second printf
        // replaces $?, and return hands it back as the status of the snippet. Both texts go into a
        // single arg call, which fills the two places in one pass, so a % sequence inside the
        // words is not taken for a place marker.
        for (const Case& c : cases)
            snippets << QStringLiteral("unset v w a; printf %1; s=$?; printf %s \"%2\"; return $s").arg(joinedArgs(c.words), c.readBack);
        const QList<Judged> bash = judged(snippets);
        QStringList failures;
        for (qsizetype k = 0; k < cases.size(); ++k) {
            // There are three outcomes: no store at all, a store whose value is not known, and a
            // store with a known value. They are handled in that order below.
            const std::optional<PrintfStore> store = printfStored(shellWords(QStringList{"printf"} + cases[k].words), 1);
            if (!store) {
                // Nothing stored: bash refused the command (or it has no -v).
                if (bash[k].status != 2 && cases[k].words.first() != u"--")
                    failures << snippets[k] + QStringLiteral(": ours stores nothing");
                continue;
            }
            if (!store->known && cases[k].mayNotTell)
                continue;
            // An unknown value is passed on as a null QString, the form compare takes for "cannot
            // tell". With false as the last argument, the rows allowed to be unknown must have
            // been skipped before this point.
            compare(failures, snippets[k], store->known ? store->value : QString(), bash[k].out, false);
            // A known value that is empty, as "%c" with an empty word leaves, must be "" and not
            // null, or it would be mistaken for an unknown one.
            QVERIFY(!store->known || !store->value.isNull());
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        // The name keeps its subscript: a[1] is one element of the array, and reporting just a
        // would name a different target.
        QCOMPARE(printfStored(shellWords({"printf", "-v", "a[1]", "x"}), 1)->name, QStringLiteral("a[1]"));
    }

    // echo as bash writes it, and as dash's does (always decoding, only "-n") where a word holds a
    // backslash.
    void echoWrites()
    {
        // Says which shells judge a row. Bash judges all rows; those marked Dash are judged by
        // dash as well, when it is installed.
        enum Shell { Bash, Dash };
        // Options are part of what is tested. In "-neE" the later E cancels the e, so bash writes
        // a\tb undecoded and without a newline. Dash takes just the exact word "-n" as an option,
        // so "-nn" is written out as text. The row "\\xc3" makes a lone first byte of a two-byte
        // character, which no QString can hold faithfully.
        const QList<std::pair<QStringList, Shell>> cases = {
            {{"-e", "a\\tb\\0101\\101\\x41\\x\\u00e9\\u\\e\\q\\\"\\?\\\\\\'z\\1"}, Bash},
            {{"-e", "a\\cb", "c"}, Bash},
            {{"-n", "-e", "x\\ny"}, Bash},
            {{"-neE", "a\\tb"}, Bash},
            {{"-E", "a\\tb"}, Bash},
            {{"-n", "a b"}, Bash},
            {{"-e"}, Bash},
            {{"-e", "\\xc3\\xa9|\\0303\\0251|\\U0001F600"}, Bash},
            {{"-e", "\\xc3"}, Bash},
            {{"-e", "\\U110000"}, Bash},
            {{"-", "a"}, Bash},
            {{"--", "a"}, Bash},
            {{"plain", "words"}, Bash},
            {{"a\\tb\\0101\\101\\x41\\e\\E\\q\\cz", "y"}, Dash},
            {{"-n", "a\\tb"}, Dash},
            {{"-nn", "a\\tb", "-n"}, Dash},
            {{"-e\\t"}, Dash},
            {{"a\\", "\\08", "\\0", "\\0101", "\\1011"}, Dash},
            {{"\\777"}, Dash},
        };
        QStringList snippets;
        for (const auto& [words, shell] : cases)
            snippets << QStringLiteral("echo ") + joinedArgs(words);
        const QList<Judged> bash = judged(snippets);
        const bool haveDash = QFile::exists(QStringLiteral("/bin/dash"));
        const QList<Judged> dash = haveDash ? judged(snippets, QStringLiteral("/bin/dash")) : QList<Judged>();
        QStringList failures;
        for (qsizetype k = 0; k < cases.size(); ++k) {
            const auto& [words, shell] = cases[k];
            const QList<ShellWord> echo = shellWords(QStringList{"echo"} + words);
            // Rows marked Dash pass through here too, so the same words also show that echoOutput
            // leaves backslashes alone when there is no -e.
            compare(failures, "bash: " + snippets[k], echoOutput(echo, 1), bash[k].out, false);
            if (shell == Dash && haveDash)
                compare(failures, "dash: " + snippets[k], dashEchoOutput(echo, 1), dash[k].out, false);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Applies each ${x…} operator to a value of x. A row gives the value, the expansion,
    // optionally the value of a second variable P used inside the expansion, and whether "cannot
    // tell" is accepted. Rows where bash reports an error are wanted too, since our side has to
    // notice the error as well.
    void parameterOperators()
    {
        const QString hello = QStringLiteral("hello");
        // Set but empty is a different case from kUnset: "${x-d}" gives nothing for an empty x and
        // d for an unset one, while "${x:-d}" gives d for both.
        const QString empty = QStringLiteral("");
        // With hello, "${x#*l}" leaves "lo" and "${x##*l}" leaves "o"; "${x//l/<&>}" gives
        // "he<l><l>o". Quoting P matters: with P set to \* the unquoted form matches a literal
        // star, so "*star" becomes "star", while "$P" in quotes looks for the backslash too and
        // removes nothing. Offsets are arithmetic: 36#z-34 is 35-34, so the result is "ello". A
        // negative length counts from the end: 3:-2 is an empty range, but 4:-3 ends before it
        // starts and is an error. The space in "${x: -2}" keeps it from being read as ":-".
        const QList<ParameterCase> cases = {
            // Length, in characters
            {hello, "${#x}"}, {QStringLiteral("héllo😀"), "${#x}"}, {kUnset, "${#x}"},
            // Defaults, assignments, alternatives, errors
            {QStringLiteral("a"), "${x:-d}"}, {empty, "${x:-d}"}, {empty, "${x-d}"}, {kUnset, "${x-\"a b\"'c'd\\ e}"},
            {kUnset, "${x:=d}"}, {empty, "${x=d}"}, {empty, "${x:=d}"}, {kUnset, "${x=}"},
            {QStringLiteral("a"), "${x:+alt}"}, {empty, "${x:+alt}"}, {empty, "${x+alt}"}, {kUnset, "${x+alt}"},
            {kUnset, "${x?msg}"}, {empty, "${x:?}"}, {empty, "${x?}"}, {QStringLiteral("a"), "${x:?m}"},
            // Removal by pattern
            {hello, "${x#*l}"}, {hello, "${x##*l}"}, {hello, "${x%l*}"}, {hello, "${x%%l*}"}, {hello, "${x#}"},
            {hello, "${x%}"}, {hello, "${x#\"*\"}"}, {hello, "${x#[a-h]}"}, {hello, "${x##[!a]*}"},
            {hello, "${x%[[:alpha:]]}"}, {hello, "${x%%?}"}, {hello, "${x#*}"}, {hello, "${x##*}"},
            {QStringLiteral("*star"), "${x#$P}", "\\*"}, {QStringLiteral("*star"), "${x#\"$P\"}", "\\*"},
            {QStringLiteral("a\\b"), "${x#*$P}", "\\", true}, {QStringLiteral("a\\b"), "${x/a$P/X}", "\\", true},
            {QStringLiteral("a/b/c.tar.gz"), "${x##*/}"}, {QStringLiteral("a/b/c.tar.gz"), "${x%.*}"},
            {QStringLiteral("a/b/c.tar.gz"), "${x%%.*}"}, {QStringLiteral("a/b/c.tar.gz"), "${x#*/}"},
            {kUnset, "${x#a}"}, {QStringLiteral("ééa"), "${x#é}"},
            // Replacement, with & for the match
            {hello, "${x/l/<&>}"}, {hello, "${x//l/<&>}"}, {hello, "${x/l/<\\&>}"}, {hello, "${x/l/<\"&\">}"},
            {hello, "${x/l/\\\\}"}, {hello, "${x/l/\"\\\\\"}"}, {hello, "${x/l/$P}", "&"}, {hello, "${x/l/\"$P\"}", "&"},
            {hello, "${x/l/$P}", "\\&"}, {hello, "${x/l/\"$P\"}", "\\&"}, {hello, "${x/l/$P}", "\\"},
            {hello, "${x/l/$P$P}", "\\"}, {hello, "${x/l/$P\"&\"}", "\\"}, {hello, "${x/l/a\\b&}"},
            {hello, "${x/#/\\&}"}, {hello, "${x/%/<&>}"}, {hello, "${x/#/a\\\\b}"},
            {empty, "${x/*/<&>}"}, {empty, "${x/#/<&>}"}, {empty, "${x/a/b}"}, {kUnset, "${x/*/<&>}"},
            {hello, "${x//}"}, {hello, "${x///X}"}, {hello, "${x/}"}, {hello, "${x/l}"}, {hello, "${x//l}"},
            {hello, "${x/$P/X}", "#h"}, {hello, "${x/$P/X}", "%o"}, {hello, "${x/\"#h\"/X}"}, {hello, "${x/\\#h/X}"},
            {hello, "${x//#h/X}"}, {hello, "${x/#h*/X}"}, {hello, "${x/%l*/X}"}, {hello, "${x/#l/X}"},
            {hello, "${x//[lh]/X}"}, {hello, "${x//[]l]/X}"}, {hello, "${x/l*/X}"}, {hello, "${x//?/.}"},
            {hello, "${x/*/[&]}"}, {hello, "${x//*/[&]}"}, {QStringLiteral("aaa"), "${x//a/b}"},
            {QStringLiteral("a.b.c"), "${x//./_}"}, {QStringLiteral("a.b.c"), "${x/%.*/}"},
            {QStringLiteral("xaxbx"), "${x//x*b/-}"}, {QStringLiteral("é-é"), "${x//é/e}"},
            // Case
            {QStringLiteral("hello world"), "${x^}"}, {QStringLiteral("hello world"), "${x^^}"},
            {QStringLiteral("hello world"), "${x~}"}, {QStringLiteral("hello world"), "${x~~}"},
            {QStringLiteral("HELLO"), "${x,}"}, {QStringLiteral("HELLO"), "${x,,}"}, {hello, "${x^[l]}"},
            {hello, "${x^^[lo]}"}, {hello, "${x~[a-z]}"}, {hello, "${x~~[!e]}"}, {hello, "${x^^ab}"},
            {hello, "${x^^*}"}, {QStringLiteral("héllo ÉCOLE ß ǆ"), "${x^^}"}, {QStringLiteral("héllo ÉCOLE ß"), "${x,,}"},
            {QStringLiteral("héllo ÉCOLE ß"), "${x~~}"}, {QStringLiteral("1abc"), "${x^}"}, {kUnset, "${x^^}"},
            // Substrings
            {hello, "${x:1}"}, {hello, "${x: -2}"}, {hello, "${x:(-2)}"}, {hello, "${x:1:2}"}, {hello, "${x:1:-1}"},
            {hello, "${x:5}"}, {hello, "${x:6}"}, {hello, "${x: -6}"}, {hello, "${x::2}"}, {hello, "${x:1:}"},
            {hello, "${x:3:-2}"}, {hello, "${x:4:-3}"}, {hello, "${x: 1 + 1 }"}, {hello, "${x:2*2}"},
            {hello, "${x:010}"}, {hello, "${x:0x1}"}, {hello, "${x:1-2}"}, {hello, "${x: - 1}"}, {hello, "${x: 1--1}"},
            {hello, "${x:08}"}, {hello, "${x:1#1}"}, {hello, "${x:2#11}"}, {hello, "${x:2#}"}, {hello, "${x:0x}"},
            {hello, "${x:}"}, {hello, "${x: }"}, {hello, "${x::}"}, {hello, "${x:36#z-34}"}, {hello, "${x:64#_-62}"},
            {hello, "${x:(1+(2-1))*1:+1}"}, {hello, "${x:9223372036854775807}"}, {hello, "${x: -9223372036854775808}"},
            {hello, "${x:1:9223372036854775807}"}, {hello, "${x:1:-9223372036854775808}"},
            {hello, "${x:y}", {}, true}, {hello, "${x:1/1}", {}, true}, {hello, "${x:2**1}", {}, true},
            {hello, "${x:$P}", "1", true}, {kUnset, "${x:0:-1}"}, {kUnset, "${x:08}"}, {kUnset, "${x:}"},
            {empty, "${x:0:-1}"}, {QStringLiteral("héllo😀"), "${x:1:3}"}, {QStringLiteral("héllo😀"), "${x: -1}"},
            // Transformations
            {QStringLiteral("a'b"), "${x@Q}"}, {empty, "${x@Q}"}, {kUnset, "${x@Q}"}, {hello, "${x@Q}"},
            {QStringLiteral("a\tb"), "${x@Q}"}, {QStringLiteral("'"), "${x@Q}"}, {QStringLiteral("a\x01é\u200b"), "${x@Q}"},
            {hello, "${x@K}"}, {hello, "${x@k}"}, {hello, "${x@a}", {}, true}, {hello, "${x@A}", {}, true},
            {QStringLiteral("a\\tb\\x41\\cA\\101\\u00e9"), "${x@E}"}, {QStringLiteral("\\x{42}"), "${x@E}", {}, true},
            {QStringLiteral("\\xc3"), "${x@E}", {}, true}, {QStringLiteral("a\\0b"), "${x@E}"},
            {QStringLiteral("\\'\\\"\\?\\q\\cA\\c?\\E"), "${x@E}"}, {QStringLiteral("x\\c"), "${x@E}"},
            {QStringLiteral("\\U0001F600\\uD800"), "${x@E}", {}, true}, {QStringLiteral("\\777\\18"), "${x@E}", {}, true},
            {QStringLiteral("ab cd \"q\" ! a~b *"), "${x@P}"}, {QStringLiteral("\\u"), "${x@P}", {}, true},
            {QStringLiteral("a$b"), "${x@P}", {}, true}, {QStringLiteral("hello World"), "${x@U}"},
            {QStringLiteral("hello World"), "${x@u}"}, {QStringLiteral("Hello WORLD"), "${x@L}"}, {kUnset, "${x@U}"},
            // Operators bash does not know
            {hello, "${x@Z}"}, {hello, "${x@}"}, {hello, "${x;}"}, {hello, "${x@Qz}"},
        };
        QStringList failures;
        judgeParameters(cases, failures);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Brackets in all their forms, escapes and quoting in and out of them, classes beyond ASCII.
    void patterns()
    {
        using Case = std::tuple<QString, QString, QString, bool>; // pattern, text, P, may not tell
        // Shortens the usual row, which has no P and must be answered. The char pointers are read
        // as UTF-8 because some patterns hold characters beyond ASCII.
        const auto c = [](const char* pattern, const QString& text, const char* p = "", bool mayNotTell = false) {
            return Case{QString::fromUtf8(pattern), text, QString::fromUtf8(p), mayNotTell};
        };
        // Most rows test where a bracket ends and what counts as special inside it. "[a" never
        // closes, so it matches the text "[a" and not "a". In "[]a]" the first ] is a member,
        // whereas "[a-]]" is the set of a and - followed by a literal ], so it matches "a]". A
        // quoted dash makes no range: "[a\"-\"z]" takes "-" but not "m".
        const QList<Case> cases = {
            c("[[:alpha:]]", "a"), c("[[:alpha:]]", "é"), c("[[:foo:]x]", "x"), c("[[:foo:]]", "["),
            c("[a", "[a"), c("[a", "a"), c("[a-", "[a-"), c("[]", "[]"), c("[]a]", "a"), c("[]a]", "]"),
            c("[!]a]", "b"), c("[!]a]", "]"), c("[z-a]", "m"), c("[z-ax]", "x"), c("[a-]", "-"), c("[a-]]", "a]"),
            c("[[=a=]b]", "b"), c("[[=a=]-c]", "-"), c("[[=a=]-c]", "b"), c("[[.a.]-c]", "b"), c("[a-[.c.]]", "b"),
            c("[[.-.]]", "-"), c("[[.space.]-c]", "b", "", true), c("[[:alpha:]-z]", "-"), c("[a-[:alpha:]]", "-"),
            c("[a\"-\"z]", "-"), c("[a\"-\"z]", "m"), c("[\"!\"a]", "b"), c("[\"!\"a]", "!"), c("[\\!a]", "b"),
            c("[\"^\"a]", "b"), c("[\"[:alpha:]\"]", ":"), c("[[:\"alpha\":]]", "a"), c("[\"]\"a]", "]"),
            c("[a\"]\"x]", "x"), c("[\\\\]", "\\"), c("[a\\]]", "a]"), c("a\\*", "ab"), c("a\\*", "a*"),
            c("\"a*\"", "a*"), c("'[a]'", "a"), c("[[:ascii:]]", "é"), c("[[:ascii:]]", "a"), c("[[:word:]]", "_"),
            c("[[:word:]]", "é"), c("*", ""), c("?", ""), c("?", "é"), c("?", "😀"), c("[é-ê]", "ê"), c("[^a]", "é"),
            c("[!a-z]", "é"), c("[[:upper:]]", "É"), c("[[:lower:]]", "ß"), c("[[:digit:]]", "٣"),
            c("[[:space:]]", "\u00a0"), c("[[:punct:]]", "€"), c("[[:blank:]]", "\t"), c("[[:upper:][:digit:]]", "5"),
            c("[[:alpha:\"]\"]", "a", "", true), c("[[:alpha]", "a", "", true), c("*[[:alpha:]*", "ab"),
            c("*a*b", "xaxb"), c("a?c", "abc"), c("*.txt", "a.txt"), c("[.]*", ".hidden"), c("*/*", "a/b"),
            c("$P", "a\\", "a\\", true), c("$P", "*", "\\*"), c("$P", "a", "\\*"), c("$P", "]", "[\\]]"),
            c("$P", "-", "[a\\-z]"), c("$P", "m", "[a\\-z]"), c("$P", "[a\\", "[a\\", true),
            c("$P", "[a-", "[a-"),
            c("\"$P\"", "\\*", "\\*"),
        };
        QStringList failures;
        judgePatterns(cases, failures);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // The rule as a property: patterns made of stars, ?, brackets and quoting, against texts of the
    // same few characters, matched whole and by every removal and replacement.
    void generatedPatterns()
    {
        // The fixed seed produces the same patterns and texts on each run, so a failure can be
        // reproduced. Adding a random call or changing the piece lists shifts all later cases.
        QRandomGenerator random(20240611);
        // Each piece is complete in itself, so joining them cannot leave a bracket or quote open.
        // The escaped and quoted ones stand for the literal character, next to the bare * and ?
        // that act as wildcards.
        const QStringList pieces = {"a", "b", "*", "?", "[ab]", "[!a]", "[a-c]", "\\*", "\"*\"", "'?'", "[[:alpha:]]", "**"};
        // The texts contain * and ? themselves, so that literal stars and question marks in a
        // pattern find something to match.
        const QStringList letters = {"a", "b", "c", "*", "?"};
        const QStringList operators = {"#", "##", "%", "%%"};
        QList<std::tuple<QString, QString, QString, bool>> matches;
        QList<ParameterCase> expansions;
        for (int k = 0; k < 150; ++k) {
            QString pattern;
            // Gives 0 to 5 pieces, so empty patterns occur as well; the text below gets 0 to 6
            // characters.
            for (int n = int(random.bounded(6)); n > 0; --n)
                pattern += pieces[random.bounded(int(pieces.size()))];
            QString text;
            for (int n = int(random.bounded(7)); n > 0; --n)
                text += letters[random.bounded(int(letters.size()))];
            // An empty pattern is written as '' so that the shell still sees a word there. The
            // expansions below need no such care, since an empty pattern is valid inside ${…}.
            matches.append({pattern.isEmpty() ? QStringLiteral("''") : pattern, text, QString(), false});
            for (const QString& op : operators)
                expansions.append({text, "${x" + op + pattern + "}"});
            // The replacement wraps the match, which shows how much was matched and not merely
            // that something was: a* on "ab" gives "<ab>", not "<a>b". With an empty pattern the
            // "/" form becomes "${x//<&>}", which is read as replacing all "<&>" by nothing.
            for (const char* op : {"/", "//", "/#", "/%"})
                expansions.append({text, "${x" + QString::fromLatin1(op) + pattern + "/<&>}"});
            // Case operators test the pattern against one character at a time, so a pattern that
            // needs two characters changes nothing.
            expansions.append({text, "${x^^" + pattern + "}"});
        }
        QStringList failures;
        judgePatterns(matches, failures);
        judgeParameters(expansions, failures);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Quoting each printable ASCII character alone, first, between others and after "=" and ":",
    // as printf %q and ${x@Q} quote it.
    void quoting()
    {
        QStringList values;
        // Runs from ! to ~, the 94 printable characters without the space, which is covered by "a
        // b" below.
        for (char16_t c = 0x21; c < 0x7f; ++c) {
            const QString s(QChar{c});
            // The place of a character can decide whether it needs quoting: # starts a comment
            // only at the beginning of a word, and ~ can expand at the beginning or after = and :.
            values << s << "a" + s + "b" << "=" + s << ":" + s;
        }
        values << QStringLiteral("a b") << QStringLiteral("é\u00e9\u0301") << QStringLiteral("\u0085");
        QStringList snippets;
        // One snippet writes both quoted forms with a NUL between them. A shell variable cannot
        // hold that byte, so splitting on it cannot cut through a value.
        for (const QString& v : values)
            snippets << QStringLiteral("x=%1; printf '%q\\0%s' \"$x\" \"${x@Q}\"").arg(quotedArg(v));
        const QList<Judged> bash = judged(snippets);
        QStringList failures;
        for (qsizetype k = 0; k < values.size(); ++k) {
            const QList<QByteArray> parts = bash[k].out.split('\0');
            // A declined quoting turns into a null QString, the same "cannot tell" as in the other
            // slots, and is not accepted for these values. Using value(0) gives an empty part
            // instead of an out-of-range access when the shell wrote less than expected.
            compare(failures, "%q of " + values[k], shellQuoted(values[k], Quoting::Backslash).value_or(QString()),
                    parts.value(0), false);
            compare(failures, "@Q of " + values[k], shellQuoted(values[k], Quoting::Single).value_or(QString()),
                    parts.value(1), false);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Work that would grow past bounds is refused, never done: a width of a billion, patterns of
    // many stars against a long text (linear, so it answers), and a text too long for its pattern.
    void boundedWork()
    {
        // These check for null rather than empty, because null is the refusal. The size is tried
        // as a width in the format, as a width taken from a word, and as a precision, since each
        // reaches the limit by its own way.
        QVERIFY(printfOutput(shellWords({"printf", "%1000000000s", "a"}), 1).isNull());
        QVERIFY(printfOutput(shellWords({"printf", "%*s", "2000000", "a"}), 1).isNull());
        QVERIFY(printfOutput(shellWords({"printf", "%.2000000f", "1"}), 1).isNull());
        // A width of 1000 is modest by itself, but the format is used again for each of the 2000
        // words, which adds up to 2,000,000 characters. The limit therefore has to apply to the
        // whole output and not just to one conversion.
        QStringList many{"printf", "%1000s"};
        for (int k = 0; k < 2000; ++k)
            many << QStringLiteral("a");
        QVERIFY(printfOutput(shellWords(many), 1).isNull());

        // The text has no b, so the match must fail, and a matcher that tried every way to share
        // 5000 letters among 40 stars would not finish. Here a definite false is required, not a
        // refusal.
        const QString stars = QStringLiteral("*a").repeated(40) + QStringLiteral("b");
        const QString as(5000, u'a');
        QCOMPARE(patternMatches(PatternText::plain(stars), as), std::optional<bool>(false));
        // Even the longest-prefix removal, which has many prefixes to consider, has to give a
        // known result. As no prefix ends in b, the value comes back unchanged.
        const ParameterResult removed =
            applyParameter(*parameterOperator(u"##"), as, {PatternText::plain(stars), {}, {}, {}});
        QVERIFY(removed.known);
        QCOMPARE(removed.value, as);

        // 200,000 characters against a pattern of 200 make 40 million pairs, compared with about
        // 405,000 in the case above, so this one is to be refused. The pattern would in fact
        // match, which is why the check is for no answer and not for false.
        const QString longText(200000, u'a');
        const PatternText longPattern = PatternText::plain(QStringLiteral("*a").repeated(100));
        QVERIFY(!patternMatches(longPattern, longText).has_value());
        const ParameterResult replaced =
            applyParameter(*parameterOperator(u"//"), longText, {longPattern, PatternText::plain("x"), {}, {}});
        QVERIFY(!replaced.known);
    }
};

// Supplies a main that runs the private slots with a QCoreApplication, so no display is needed.
// The .moc include after it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestShellValues)
#include "tst_shell_values.moc"
