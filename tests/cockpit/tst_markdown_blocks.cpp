/*
 * Feeds Markdown source to parseMarkdownBlocks and compares the resulting block list with a short
 * one-line notation, so a single string checks the kind, order and content of the blocks together.
 * The data slot fills a table of source and expected notation, and blocks() runs once per row,
 * passing the parsed list through describe(), which in turn uses shown() to make hidden characters
 * readable. The last test leaves the notation aside and compares block lists directly, to check
 * the equality operator itself.
 */
#include "MarkdownBlocks.h"

#include <QTest>

namespace {

QString shown(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0xA0 || c.category() == QChar::Mark_NonSpacing)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// One line per block: H1[text], P[text], UL[a|b], OL[a|b], Q[a|b], HR, CODE(lang,closed)[body].
QString describe(const QList<MDBlock>& blocks)
{
    QStringList out;
    for (const MDBlock& b : blocks) {
        QStringList items;
        for (const QString& item : b.items)
            items << shown(item);
        // There is no default branch: a new kind without a case here would add nothing to the
        // notation, and its blocks would seem to be lost by the parser.
        switch (b.kind) {
        case MDBlock::Kind::heading:
            // The level is filled in first and the text last, so a percent sign with a digit
            // inside the text is not taken for a placeholder.
            out << QStringLiteral("H%1[%2]").arg(b.level).arg(shown(b.text));
            break;
        case MDBlock::Kind::paragraph:
            out << QStringLiteral("P[%1]").arg(shown(b.text));
            break;
        case MDBlock::Kind::bullets:
            // An item that is empty still counts as an item but leaves nothing between the
            // brackets, which is why a lone ">" reads as Q[].
            out << QStringLiteral("UL[%1]").arg(items.join(u'|'));
            break;
        case MDBlock::Kind::numbered:
            out << QStringLiteral("OL[%1]").arg(items.join(u'|'));
            break;
        case MDBlock::Kind::quote:
            out << QStringLiteral("Q[%1]").arg(items.join(u'|'));
            break;
        case MDBlock::Kind::rule:
            out << QStringLiteral("HR");
            break;
        case MDBlock::Kind::code:
            // A fence without a language shows "-", and a body cut off by the end of the text
            // shows "open". The three-argument form of arg() replaces all placeholders in one
            // pass, so the body may hold percent signs.
            out << QStringLiteral("CODE(%1,%2)[%3]")
                       .arg(b.lang ? shown(*b.lang) : QStringLiteral("-"),
                            b.closed ? QStringLiteral("closed") : QStringLiteral("open"), shown(b.body));
            break;
        }
    }
    // An empty list joins to an empty string, which is what the first two rows expect.
    return out.join(QLatin1String(" ; "));
}

} // namespace

class TestMarkdownBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Expected strings are narrow literals read as UTF-8. Their doubled backslashes stay as
        // plain characters and match what shown() writes, while the source text holds the real
        // control characters.
        auto row = [](const char* name, const QString& text, const char* expected) {
            QTest::newRow(name) << text << QString::fromUtf8(expected);
        };

        row("empty", u""_qs, "");
        row("only blank and space lines", u" \n\t\n\u00a0 \u3000\n"_qs, "");
        row("two lines, one paragraph", u"a\nb"_qs, "P[a b]");
        row("hard break does not survive", u"a  \n  b"_qs, "P[a b]");
        row("trailing line feed", u"a\n"_qs, "P[a]");

        row("hash before a word", u"#word"_qs, "P[#word]");
        row("one hash alone", u"#"_qs, "P[#]");
        row("three hashes alone", u"###"_qs, "P[###]");
        row("hash and tab", u"#\tword"_qs, "P[#\\tword]");
        row("hash and no-break space", u"#\u00a0word"_qs, "P[#\\u00a0word]");
        // Levels stop at 3: four to six hashes all give H3, and a seventh turns the line into a
        // paragraph.
        row("four hashes are level 3", u"#### word"_qs, "H3[word]");
        row("six hashes", u"###### word"_qs, "H3[word]");
        row("seven hashes", u"####### word"_qs, "P[####### word]");
        row("heading text trimmed", u"#   word   "_qs, "H1[word]");
        row("closing hash stays", u"## word #"_qs, "H2[word #]");
        // Gives the same result as a lone hash: once the trailing space is trimmed, no space is
        // left to follow the marker.
        row("heading with only a space", u"# "_qs, "P[#]");

        row("four hyphens", u"----"_qs, "P[----]");
        row("two hyphens space hyphen", u"-- -"_qs, "P[-- -]");
        // A rule is exactly three equal characters with nothing between them, so spaced ones fall
        // to the bullet rule: the first hyphen is the marker and "- -" the item.
        row("spaced hyphens are a bullet", u"- - -"_qs, "UL[- -]");
        row("spaced asterisks are a bullet", u"* * *"_qs, "UL[* *]");
        row("rules", u"---\n***\n___"_qs, "HR ; HR ; HR");
        row("text then rule", u"text\n---"_qs, "P[text] ; HR");
        row("no underlined heading", u"text\n==="_qs, "P[text ===]");

        row("three bullet markers", u"- a\n* b\n+ c"_qs, "UL[a|b|c]");
        row("blank line splits bullets", u"- a\n\n- b"_qs, "UL[a] ; UL[b]");
        row("hyphen before a word", u"-word"_qs, "P[-word]");
        row("hyphen alone", u"-"_qs, "P[-]");
        // Just one space belongs to the marker: of the four here, three stay in the item.
        row("item keeps inner spaces", u"-    word"_qs, "UL[   word]");
        row("no lazy continuation", u"- a\nb"_qs, "UL[a] ; P[b]");
        row("indented bullet line", u"\t- a"_qs, "UL[a]");

        row("dot and parenthesis mix", u"1) a\n2. b"_qs, "OL[a|b]");
        row("numbers are not kept", u"5. a\n9. b"_qs, "OL[a|b]");
        row("ten", u"10. a"_qs, "OL[a]");
        row("year", u"2024) a"_qs, "OL[a]");
        row("number dot digit", u"1.5 a"_qs, "P[1.5 a]");
        row("number dot letter", u"1.a"_qs, "P[1.a]");
        row("number alone", u"1"_qs, "P[1]");
        row("number and dot alone", u"1."_qs, "P[1.]");
        row("letter is not a number", u"a. x"_qs, "P[a. x]");
        // Number characters beyond 0 to 9 also open a numbered item, so a check for ASCII digits
        // alone would break these rows.
        row("fraction", u"½. metade"_qs, "OL[metade]");
        row("circled number", u"①) um"_qs, "OL[um]");
        row("arabic-indic digit", u"٣. três"_qs, "OL[três]");
        // The digit and the enclosing keycap after it form one user-perceived character, so the
        // marker must be measured in such characters, not in QChar units.
        row("keycap digit is one character", u"1\u20e3. item"_qs, "OL[item]");
        row("bullet then number", u"- 1. a"_qs, "UL[1. a]");
        row("number then hyphen", u"1. - a"_qs, "OL[- a]");
        row("bullets then numbered", u"- a\n1. b"_qs, "UL[a] ; OL[b]");
        row("indented bullet under number", u"1. a\n   - b"_qs, "OL[a] ; UL[b]");

        row("quote lines", u"> a\n>b"_qs, "Q[a|b]");
        row("empty quote item", u">"_qs, "Q[]");
        row("nested marker stays", u"> > a"_qs, "Q[> a]");
        row("further spaces stay", u">   a"_qs, "Q[  a]");
        row("quote then fence marker", u">```"_qs, "Q[```]");
        row("blank line ends a quote", u"> a\n\n> b"_qs, "Q[a] ; Q[b]");

        row("bullet then code", u"- a\n```js\nx\n```"_qs, "UL[a] ; CODE(js,closed)[x]");
        row("indented fences", u"  ```\n    x\n  ```"_qs, "CODE(-,closed)[    x]");
        row("unclosed fence", u"```\n# h\n- i"_qs, "CODE(-,open)[# h\\n- i]");
        // The final line feed starts one more, empty body line, hence the line feed after x. With
        // a closing fence the body ends at x.
        row("unclosed fence ending in a line feed", u"```\nx\n"_qs, "CODE(-,open)[x\\n]");
        row("fence as the last line", u"text\n```"_qs, "P[text] ; CODE(-,open)[]");
        row("empty block", u"```\n```"_qs, "CODE(-,closed)[]");
        row("language keeps capitals", u"```  JS  \nx\n```"_qs, "CODE(JS,closed)[x]");
        // Three backticks make the fence and the fourth is read as its language, so three are
        // enough to close it.
        row("four backticks", u"````\nx\n```"_qs, "CODE(`,closed)[x]");
        row("closing fence text dropped", u"```\nx\n``` tail\nafter"_qs, "CODE(-,closed)[x] ; P[after]");
        row("body lines kept as written", u"```py\n\n  a  \n\tb\n```"_qs, "CODE(py,closed)[\\n  a  \\n\\tb]");

        row("paragraph before each kind", u"t\n# h\nt\n- b\nt\n> q\nt\n```\n```"_qs,
            "P[t] ; H1[h] ; P[t] ; UL[b] ; P[t] ; Q[q] ; P[t] ; CODE(-,closed)[]");
        row("table row", u"| a | b |"_qs, "P[| a | b |]");
        row("html line", u"<div>x</div>"_qs, "P[<div>x</div>]");
        row("tilde fence", u"~~~\nx\n~~~"_qs, "P[~~~ x ~~~]");
        row("four-space indent", u"    code"_qs, "P[code]");

        row("no-break space trimmed", u"\u00a0# h\u00a0\n\u00a0- a\u00a0"_qs, "H1[h] ; UL[a]");
        row("ideographic space trimmed", u"\u3000> q"_qs, "Q[q]");
        // Splitting is on line feeds alone and trimming leaves carriage returns in place, so each
        // one stays as the last character of its line.
        row("carriage return kept", u"a\r\nb\r"_qs, "P[a\\r b\\r]");
        row("carriage return in a heading", u"# h\r"_qs, "H1[h\\r]");
        row("carriage return spoils a rule", u"---\r"_qs, "P[---\\r]");
        // The carriage return ends up in the language and in the body, yet the closing fence is
        // still recognised with one behind it.
        row("carriage return in a fence", u"```js\r\nx\r\n```\r"_qs, "CODE(js\\r,closed)[x\\r]");
        row("space before a carriage return stays", u"a \r"_qs, "P[a \\r]");

        // A combining mark joins the character before it into a different one. These rows fail if
        // the parser looks at single code units, since the bare marker or space would then match.
        row("accented hyphen is no marker", u"-\u0301 a"_qs, "P[-\\u0301 a]");
        row("accented space is no marker space", u"- \u0301a"_qs, "P[- \\u0301a]");
        row("accented hash", u"#\u0301 h"_qs, "P[#\\u0301 h]");
        row("accented leading space is not trimmed", u" \u0301# h"_qs, "P[ \\u0301# h]");
        row("accented backtick opens no fence", u"``\u0300`\nx"_qs, "P[``\\u0300` x]");
        // U+0600 binds to the character that follows it, so the space is part of a larger
        // character and not trailing space.
        row("space after a prepend mark is not trimmed", u"a\u0600 "_qs, "P[a\u0600 ]");
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(parseMarkdownBlocks(text)), expected);
    }

    void equalityComparesEveryField()
    {
        // Each comparison below changes one thing: the missing end fence alters only the closed
        // flag, the missing "js" only the language, and the blank line turns one list of two items
        // into two lists.
        const QList<MDBlock> a = parseMarkdownBlocks(u"```js\nx\n```"_qs);
        QCOMPARE(a, parseMarkdownBlocks(u"```js\nx\n```"_qs));
        QVERIFY(a != parseMarkdownBlocks(u"```js\nx"_qs));
        QVERIFY(a != parseMarkdownBlocks(u"```\nx\n```"_qs));
        QVERIFY(parseMarkdownBlocks(u"- a\n\n- b"_qs) != parseMarkdownBlocks(u"- a\n- b"_qs));
    }
};

QTEST_GUILESS_MAIN(TestMarkdownBlocks)
#include "tst_markdown_blocks.moc"
