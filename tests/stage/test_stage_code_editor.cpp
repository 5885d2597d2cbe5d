// The code editor window's logic: the line colouring, its rich text, the line split and the texts
// around the lines.
#include "CodeEditorText.h"
#include "CodeHighlighter.h"

#include <QRegularExpression>
#include <QTest>

using CodeHighlighter::Run;
using CodeHighlighter::Token;

namespace {

// Runs as one readable text: each run as its kind's letter and its text in ‹›, separated by blanks.
// n none, p plain, c comment, s string, d number, k keyword.
QString describe(const QList<Run>& runs)
{
    QStringList parts;
    for (const Run& r : runs) {
        static const char letters[] = "npcsdk";
        parts << QString(QLatin1Char(letters[int(r.token)])) + QChar(0x2039) + r.text + QChar(0x203A);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestStageCodeEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keywordSets()
    {
        QCOMPARE(CodeHighlighter::cKeywords().size(), 66);
        QCOMPARE(CodeHighlighter::pyKeywords().size(), 37);
        QCOMPARE(CodeHighlighter::shKeywords().size(), 25);
        for (const char16_t* absent : {u"break", u"continue", u"int"})
            QVERIFY(!CodeHighlighter::cKeywords().contains(QStringView(absent)));
        QVERIFY(CodeHighlighter::pyKeywords().contains(u"break"));
        QVERIFY(CodeHighlighter::shKeywords().contains(u"esac"));
    }

    void fileKinds_data()
    {
        QTest::addColumn<QVariant>("url");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("keywordsOf");

        auto row = [](const char* name, QVariant url, const char* comment, const char* set) {
            QTest::newRow(name) << url << QString::fromLatin1(comment) << QString::fromLatin1(set);
        };
        row("no url", QVariant(), "//", "c");
        row("py", QString("/w/run.py"), "#", "py");
        row("rb", QString("lib/a.rb"), "#", "py");
        row("capital PY", QString("/w/RUN.PY"), "#", "py");
        row("query after py", QString("https://h.x/raw/a.py?raw=1"), "//", "c");
        for (const char* ext : {"sh", "bash", "zsh", "yml", "yaml", "toml"})
            row(ext, QString("/etc/x.") + ext, "#", "sh");
        row("swift", QString("App.swift"), "//", "c");
        row("ts", QString("src/index.ts"), "//", "c");
        row("no extension", QString("/usr/bin/make"), "//", "c");
        row("dot file", QString("/home/u/.zshrc"), "//", "c");
        row("empty url", QString(""), "//", "c");
        row("folder with a dot", QString("/a/b.py/c"), "//", "c");
    }

    void fileKinds()
    {
        QFETCH(QVariant, url);
        QFETCH(QString, comment);
        QFETCH(QString, keywordsOf);
        const std::optional<QString> u = url.isValid() ? std::optional<QString>(url.toString()) : std::nullopt;
        const CodeHighlighter::LangConfig config = CodeHighlighter::langConfig(u);
        QCOMPARE(config.comment, QStringList{comment});
        const QSet<QStringView>* expected = keywordsOf == u"py"   ? &CodeHighlighter::pyKeywords()
                                            : keywordsOf == u"sh" ? &CodeHighlighter::shKeywords()
                                                                  : &CodeHighlighter::cKeywords();
        QCOMPARE(config.keywords, expected);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("runs");

        auto row = [](const char* name, const char* url, const QString& line, const QString& runs) {
            QTest::newRow(name) << QString::fromUtf8(url) << line << runs;
        };
        // The default kind (no url stands for it in the test below as "-").
        row("default: keyword, number, comment", "-", "let x = 42 // answer",
            QString::fromUtf8("k‹let› p‹ › p‹x› p‹ › p‹=› p‹ › d‹42› p‹ › c‹// answer›"));
        row("default: true is a keyword, True not", "-", "true True",
            QString::fromUtf8("k‹true› p‹ › p‹True›"));
        row("default: no break, continue or int", "-", "break continue int",
            QString::fromUtf8("p‹break› p‹ › p‹continue› p‹ › p‹int›"));
        row("default: /* is no comment", "-", "/* x */",
            QString::fromUtf8("p‹/› p‹*› p‹ › p‹x› p‹ › p‹*› p‹/›"));
        row("default: // after a colon", "-", "url: http://x",
            QString::fromUtf8("p‹url› p‹:› p‹ › p‹http› p‹:› c‹//x›"));
        row("default: # is no comment", "-", "#include",
            QString::fromUtf8("p‹#› p‹include›"));
        row("py: comment line", "a.py", "# só um comentário",
            QString::fromUtf8("c‹# só um comentário›"));
        row("py: # inside double quotes", "a.py", "x = \"a # b\"",
            QString::fromUtf8("p‹x› p‹ › p‹=› p‹ › s‹\"a # b\"›"));
        row("py: # inside single quotes, then a comment", "a.py", "s = 'a # b' # c",
            QString::fromUtf8("p‹s› p‹ › p‹=› p‹ › s‹'a # b'› p‹ › c‹# c›"));
        row("py: keywords by case", "a.py", "print(True, true)",
            QString::fromUtf8("k‹print› p‹(› k‹True› p‹,› p‹ › p‹true› p‹)›"));
        row("py: break is a keyword there", "a.py", "break",
            QString::fromUtf8("k‹break›"));
        row("rb: the same set", "a.rb", "def x",
            QString::fromUtf8("k‹def› p‹ › p‹x›"));
        row("string: apostrophe in don't", "-", "don't stop",
            QString::fromUtf8("p‹don› s‹'t stop›"));
        row("string: escaped quote", "-", "\"a\\\"b\" c",
            QString::fromUtf8("s‹\"a\\\"b\"› p‹ › p‹c›"));
        row("string: trailing backslash", "-", "x = \"abc\\",
            QString::fromUtf8("p‹x› p‹ › p‹=› p‹ › s‹\"abc\\›"));
        row("string: the other quote inside", "-", "'say \"hi\"' ok",
            QString::fromUtf8("s‹'say \"hi\"'› p‹ › p‹ok›"));
        row("string: unclosed", "-", "f(\"abc",
            QString::fromUtf8("p‹f› p‹(› s‹\"abc›"));
        row("number: 3.14.15", "-", "3.14.15",
            QString::fromUtf8("d‹3.14.15›"));
        row("number: .5", "-", ".5",
            QString::fromUtf8("p‹.› d‹5›"));
        row("number: 0x1F", "-", "0x1F",
            QString::fromUtf8("d‹0› p‹x1F›"));
        row("number: exponent", "-", "-1e9",
            QString::fromUtf8("p‹-› d‹1› p‹e9›"));
        row("words: digits after letters", "-", "abc123 _init",
            QString::fromUtf8("p‹abc123› p‹ › p‹_init›"));
        row("yml: comment after the value", "x.yml", "name: demo # note",
            QString::fromUtf8("p‹name› p‹:› p‹ › p‹demo› p‹ › c‹# note›"));
        row("sh: $# starts a comment", "x.sh", "echo $#",
            QString::fromUtf8("k‹echo› p‹ › p‹$› c‹#›"));
        row("sh: keywords", "x.bash", "if [ -n x ]; then",
            QString::fromUtf8("k‹if› p‹ › p‹[› p‹ › p‹-› p‹n› p‹ › p‹x› p‹ › p‹]› p‹;› p‹ › k‹then›"));
        row("empty line", "-", "",
            QString::fromUtf8("n‹ ›"));
        row("blanks only", "-", "   ",
            QString::fromUtf8("p‹ › p‹ › p‹ ›"));
        row("tab and blank", "a.py", "\tpass",
            QString::fromUtf8("p‹\t› k‹pass›"));
        // User-perceived characters.
        row("combining mark inside a word", "-", QString::fromUtf8("cafe\u0301 = 1"),
            QStringLiteral("p‹cafe\u0301› p‹ › p‹=› p‹ › d‹1›"));
        row("combining mark inside a string", "-", QString::fromUtf8("\"e\u0301\""),
            QStringLiteral("s‹\"e\u0301\"›"));
        row("marked quote starts no string", "-", QStringLiteral("\"\u0301ab"),
            QStringLiteral("p‹\"\u0301› p‹ab›"));
        row("marked backslash escapes nothing", "-", QStringLiteral("\"\\\u0301\"x"),
            QStringLiteral("s‹\"\\\u0301\"› p‹x›"));
        row("emoji between letters", "-", QStringLiteral("a\U0001F44D\U0001F3FDb"),
            QStringLiteral("p‹a› p‹\U0001F44D\U0001F3FD› p‹b›"));
        row("emoji inside a string", "-", QStringLiteral("'\U0001F468\u200D\U0001F469\u200D\U0001F467' x"),
            QStringLiteral("s‹'\U0001F468\u200D\U0001F469\u200D\U0001F467'› p‹ › p‹x›"));
        row("numbers of other scripts", "-", QStringLiteral("\u0967\u0968 \u00BD \u216B x\u00B2"),
            QStringLiteral("d‹\u0967\u0968› p‹ › d‹\u00BD› p‹ › d‹\u216B› p‹ › p‹x\u00B2›"));
        row("keycap digit", "-", QStringLiteral("1\u20E3"),
            QStringLiteral("d‹1\u20E3›"));
        row("letters of other scripts", "x.sh", QStringLiteral("\u043F\u0440\u0438\u0432\u0435\u0442 # \u0444"),
            QStringLiteral("p‹\u043F\u0440\u0438\u0432\u0435\u0442› p‹ › c‹# \u0444›"));
    }

    void runs()
    {
        QFETCH(QString, url);
        QFETCH(QString, line);
        QFETCH(QString, runs);
        const std::optional<QString> u = url == u"-" ? std::nullopt : std::optional<QString>(url);
        const QList<Run> got = CodeHighlighter::highlighted(line, u);
        QCOMPARE(describe(got), runs);
        if (!line.isEmpty()) {
            QString joined;
            for (const Run& r : got)
                joined += r.text;
            QCOMPARE(joined, line);
        }
    }

    void colours()
    {
        QCOMPARE(CodeHighlighter::colour(Token::Comment), qRgb(115, 158, 92));
        QCOMPARE(CodeHighlighter::colour(Token::String), qRgb(212, 148, 117));
        QCOMPARE(CodeHighlighter::colour(Token::Number), qRgb(181, 207, 168));
        QCOMPARE(CodeHighlighter::colour(Token::Keyword), qRgb(87, 156, 214));
        QCOMPARE(CodeHighlighter::colour(Token::Plain), qRgb(217, 222, 230));
        QCOMPARE(CodeHighlighter::colour(Token::Plain), CodeEditorText::ink);
    }

    void richTextEscapes()
    {
        const auto rich = [](const QString& line, const char* url = nullptr, qsizetype cut = -1) {
            return CodeHighlighter::richText(
                CodeHighlighter::highlighted(line, url ? std::optional<QString>(url) : std::nullopt), cut);
        };
        const QString ink = QStringLiteral("<span style=\"color:#d9dee6;white-space:pre\">");
        QCOMPARE(rich("<b>&"), ink + "&lt;b&gt;&amp;</span>");
        QCOMPARE(rich("let s = \"<img src='x'>\""),
                 "<span style=\"color:#579cd6;white-space:pre\">let</span>" + ink +
                     " s = </span><span style=\"color:#d49475;white-space:pre\">"
                     "&quot;&lt;img src=&#39;x&#39;&gt;&quot;</span>");
        // Characters that would break the row show as pictures of themselves.
        QCOMPARE(rich(QStringLiteral("a\rb\u2028c\x01")),
                 ink + QStringLiteral("a\u240Db\uFFFDc\u2401</span>"));
        QCOMPARE(CodeHighlighter::shownText(QStringLiteral("a\rb\t")), QStringLiteral("a\u240Db\t"));
        // A cut keeps the text before it and the ellipsis in the colour of the run it cuts.
        QCOMPARE(rich("# a long comment", "x.py", 5),
                 "<span style=\"color:#739e5c;white-space:pre\"># a l\u2026</span>");
        QCOMPARE(rich("ab", nullptr, 0), ink + QStringLiteral("\u2026</span>"));
        QCOMPARE(rich(""), ink + " </span>");

        // Whatever the line, the only markup is the one span form, and no raw < > & " ' remain.
        const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        const QRegularExpression allowed(QStringLiteral("^(</span>|<span style=\"color:#[0-9a-f]{6};white-space:pre\">)$"));
        for (const QString& line : {QStringLiteral("<script>alert('x')</script> // <a href=\"javascript:x\">"),
                                    QStringLiteral("\"&lt;\" & '&amp;' <!-- x -->"),
                                    QStringLiteral("# <img src=http://h/x.png>")}) {
            for (const char* url : {"x.py", "x.ts"}) {
                const QString out = rich(line, url);
                auto it = tag.globalMatch(out);
                QString text = out;
                while (it.hasNext()) {
                    const QString t = it.next().captured();
                    QVERIFY2(allowed.match(t).hasMatch(), qPrintable(t));
                    text.replace(t, QString());
                }
                for (QChar c : {u'<', u'>', u'"', u'\''})
                    QVERIFY2(!text.contains(c), qPrintable(out));
                QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("&(?!(amp|lt|gt|quot|#39);)"))),
                         qPrintable(out));
            }
        }
    }

    void lines_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("footer");

        QStringList eighteen;
        for (int i = 1; i <= 18; ++i)
            eighteen << QString::number(i);
        const QString text18 = eighteen.join('\n');

        QTest::newRow("empty output") << QString() << QStringList{""} << 1 << QString();
        QTest::newRow("one line") << "print(1)" << QStringList{"print(1)"} << 1 << QString();
        QTest::newRow("trailing LF") << "a\n" << QStringList{"a", ""} << 2 << QString();
        QTest::newRow("one LF") << "\n" << QStringList{"", ""} << 2 << QString();
        QTest::newRow("two LF in a row") << "a\n\nb" << QStringList{"a", "", "b"} << 3 << QString();
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b", ""} << 3 << QString();
        QTest::newRow("CR LF and LF mixed") << "a\nb\r\nc" << QStringList{"a", "b", "c"} << 3 << QString();
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a\rb"} << 1 << QString();
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a\r", "b"} << 2 << QString();
        QTest::newRow("LF CR") << "a\n\rb" << QStringList{"a", "\rb"} << 2 << QString();
        QTest::newRow("blanks kept") << "  x \n\t" << QStringList{"  x ", "\t"} << 2 << QString();
        QTest::newRow("18 lines") << text18 << eighteen << 18 << QString();
        QTest::newRow("19 lines") << text18 + "\n19" << eighteen << 19 << QString::fromUtf8("… mais 1 linhas");
        QTest::newRow("18 lines and a trailing LF") << text18 + "\n" << eighteen << 19
                                                    << QString::fromUtf8("… mais 1 linhas");
        QTest::newRow("18 CR LF lines") << eighteen.join("\r\n") << eighteen << 18 << QString();
        QTest::newRow("19 CR LF lines") << eighteen.join("\r\n") + "\r\n19" << eighteen << 19
                                        << QString::fromUtf8("… mais 1 linhas");
        QTest::newRow("1000 lines") << QString("x\n").repeated(999) + "x" << QStringList(18, "x") << 1000
                                    << QString::fromUtf8("… mais 982 linhas");
    }

    void lines()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, shown);
        QFETCH(int, total);
        QFETCH(QString, footer);
        const CodeEditorText::Lines got = CodeEditorText::lines(output);
        QCOMPARE(got.shown, shown);
        QCOMPARE(got.total, total);
        QCOMPARE(CodeEditorText::footer(got.total), footer);
    }

    void texts()
    {
        QCOMPARE(CodeEditorText::fileName(std::nullopt), QStringLiteral("arquivo"));
        QCOMPARE(CodeEditorText::fileName(QString()), QString());
        QCOMPARE(CodeEditorText::fileName(QStringLiteral("/home/u/proj/main.py")), QStringLiteral("main.py"));
        QCOMPARE(CodeEditorText::fileName(QStringLiteral("https://h.x/repo/blob/")), QStringLiteral("blob"));
        QCOMPARE(CodeEditorText::fileName(QStringLiteral("https://u:secret@git.example")), QStringLiteral("git.example"));
        QCOMPARE(CodeEditorText::fileName(QStringLiteral("https://u:secret@git.example/a/b.py")), QStringLiteral("b.py"));
        QCOMPARE(CodeEditorText::fileName(QStringLiteral("/home/u/a@b/c:d@e.txt")), QStringLiteral("c:d@e.txt"));
        QCOMPARE(CodeEditorText::placeholder(QStringLiteral("main.py"), true), QString::fromUtf8("editando main.py…"));
        QCOMPARE(CodeEditorText::placeholder(QStringLiteral("main.py"), false), QStringLiteral("main.py"));
        QCOMPARE(CodeEditorText::placeholder(QStringLiteral("arquivo"), true), QString::fromUtf8("editando arquivo…"));
    }
};

QTEST_GUILESS_MAIN(TestStageCodeEditor)
#include "test_stage_code_editor.moc"
