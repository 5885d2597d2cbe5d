/*
 * Runs mdInline on Markdown source, loads the HTML it returns into a QTextDocument and reads the
 * formatted runs back, so the expectations describe what Qt shows and not how the markup is
 * spelled. Before that, runs() passes the HTML to RichTextCheck::problem, because the document
 * tolerates broken markup and would hide it. The same InlineStyle has to go to mdInline and to
 * describe(), which recognises code by its font family. Other tests look at the fonts and colours,
 * at a hostile family name, and at the checker's own refusals.
 */
#include "MarkdownInline.h"
#include "RichTextCheck.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// Fixed values that the tests can recognise again. The link colour must differ from the palette's,
// or runStyles() fails, and the half-transparent background shows whether alpha survives the trip
// through HTML.
InlineStyle testStyle()
{
    InlineStyle style;
    style.codeBackground = QColor(0x12, 0x34, 0x56, 0x80);
    style.linkColor = QColor(0xC2, 0x41, 0x0C);
    style.codeFamily = QStringLiteral("DejaVu Sans Mono");
    style.codePixelSize = 13;
    return style;
}

// Flags come in a fixed order, b, i, s, code, a=, and expected strings have to follow it: bold
// italic is "b,i", not "i,b". An anchor with an empty target still yields "a=", which tells it
// from plain text.
QString flagsOf(const QTextCharFormat& f, const InlineStyle& style)
{
    QStringList flags;
    if (f.fontWeight() >= QFont::Bold)
        flags << QStringLiteral("b");
    if (f.fontItalic())
        flags << QStringLiteral("i");
    if (f.fontStrikeOut())
        flags << QStringLiteral("s");
    if (f.fontFamilies().toStringList().contains(style.codeFamily))
        flags << QStringLiteral("code");
    if (f.isAnchor())
        flags << QStringLiteral("a=") + f.anchorHref();
    return flags.join(u',');
}

// The document's text with every formatted run written [text|flags]; blocks joined by line feeds.
QString describe(const QTextDocument& doc, const InlineStyle& style)
{
    QString out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block != doc.begin())
            out += u'\n';
        // Both start afresh in each block, so a run that spans a line break is written twice:
        // "*a\nb*" gives [a|i], a line feed and [b|i].
        QString pendingText;
        QString pendingFlags;
        auto flush = [&] {
            out += pendingFlags.isEmpty() ? pendingText : u'[' + pendingText + u'|' + pendingFlags + u']';
            pendingText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString flags = flagsOf(fragment.charFormat(), style);
            // Neighbouring fragments with equal flags are merged, since Qt may split a run for a
            // difference that the flags don't show. The flush must come before pendingFlags is
            // overwritten, because it writes the old text with the old flags.
            if (flags != pendingFlags && !pendingText.isEmpty())
                flush();
            pendingFlags = flags;
            pendingText += fragment.text();
        }
        // Writes the last run of the block. In a block without fragments both strings are empty
        // and nothing is added, so a blank line leaves just its line feed.
        flush();
    }
    return out;
}

} // namespace

class TestMarkdownInline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, const QString& text, const QString& expected) {
            QTest::newRow(name) << text << expected;
        };

        row("plain", u"texto simples"_qs, u"texto simples"_qs);
        row("spaces and line breaks kept", u"a  b\n  c\n\nd\te"_qs, u"a  b\n  c\n\nd\te"_qs);
        row("cr lf is one line break", u"a\r\nb"_qs, u"a\nb"_qs);
        // Block markers are ordinary characters at this level; telling headings, lists and quotes
        // apart is the work of the block parser.
        row("block markers shown", u"# não\n- item\n> q"_qs, u"# não\n- item\n> q"_qs);
        row("quotes and ampersands", u"a \"b\" 'c' & d"_qs, u"a \"b\" 'c' & d"_qs);
        row("nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), u"a\ufffdb"_qs);

        row("code span", u"use `ls -la` aqui"_qs, u"use [ls -la|code] aqui"_qs);
        row("double backticks", u"``a ` b``"_qs, u"[a ` b|code]"_qs);
        // One space goes from each side, but a span made only of spaces keeps them, as the next
        // row shows.
        row("one space stripped each side", u"` a `"_qs, u"[a|code]"_qs);
        row("only spaces kept", u"`  `"_qs, u"[  |code]"_qs);
        row("unmatched run lengths", u"```a``"_qs, u"```a``"_qs);
        row("markup inside code", u"`*x* [a](b) <b>`"_qs, u"[*x* [a](b) <b>|code]"_qs);
        // A backslash escapes nothing inside code, so the second backtick closes the span and "b"
        // lies outside it.
        row("backslash inside code", u"`a\\`b"_qs, u"[a\\|code]b"_qs);
        // A span closes only at a run of the same length. The single backtick skips the double run
        // and ends at the next single one; the last double run has no partner and stays as text.
        row("alternating runs", u"` `` ` ``"_qs, u"[``|code] ``"_qs);

        row("escaped asterisks", u"\\*não\\*"_qs, u"*não*"_qs);
        row("escaped backtick", u"\\`x`"_qs, u"`x`"_qs);
        row("escaped bracket", u"\\[a](b)"_qs, u"[a](b)"_qs);
        // Only ASCII punctuation can be escaped; before other characters the backslash is kept.
        row("not an escape", u"\\a \\é"_qs, u"\\a \\é"_qs);
        row("backslash before line feed", u"a\\\nb"_qs, u"a\nb"_qs);
        row("backslash at the end", u"a\\"_qs, u"a\\"_qs);

        row("emphasis", u"*a*"_qs, u"[a|i]"_qs);
        row("strong", u"**a**"_qs, u"[a|b]"_qs);
        row("both", u"***a***"_qs, u"[a|b,i]"_qs);
        row("underscore emphasis", u"_a_ __b__"_qs, u"[a|i] [b|b]"_qs);
        row("intraword underscores", u"snake_case_name"_qs, u"snake_case_name"_qs);
        row("intraword asterisks", u"*intra*word"_qs, u"[intra|i]word"_qs);
        row("underscore opens no intraword run", u"_intra_word"_qs, u"_intra_word"_qs);
        row("spaced asterisks", u"a * b * c"_qs, u"a * b * c"_qs);
        row("leftover opener", u"**a*"_qs, u"*[a|i]"_qs);
        row("leftover closer", u"*a**"_qs, u"[a|i]*"_qs);
        row("nested strong", u"*foo**bar**baz*"_qs, u"[foo|i][bar|b,i][baz|i]"_qs);
        // The double run could both open and close, and its length plus that of a single asterisk
        // is 3, a multiple of three, so the two may not pair. The outer asterisks pair with each
        // other and the double run stays as text.
        row("rule of three", u"*foo**bar*"_qs, u"[foo**bar|i]"_qs);
        // Punctuation before the underscore lets it open emphasis, although the run touches the
        // characters on both sides.
        row("punctuation flanking", u"foo-_(bar)_"_qs, u"foo-[(bar)|i]"_qs);
        row("strong with accents", u"**Atenção:** use"_qs, u"[Atenção:|b] use"_qs);
        row("emphasis over a line break", u"*a\nb*"_qs, u"[a|i]\n[b|i]"_qs);

        row("strikethrough", u"~~x~~"_qs, u"[x|s]"_qs);
        row("single tilde", u"~5 min~"_qs, u"~5 min~"_qs);
        // Only a run of exactly two tildes strikes text out; one or three remain as written.
        row("three tildes", u"~~~x~~~"_qs, u"~~~x~~~"_qs);
        row("strike inside strong", u"**a ~~b~~**"_qs, u"[a |b][b|b,s]"_qs);

        row("link", u"[site](https://a.b)"_qs, u"[site|a=https://a.b]"_qs);
        // Angle brackets allow a space in the destination. Without them, as in the row "space in
        // destination", the whole construct stays text.
        row("angle destination", u"[a](<b c>)"_qs, u"[a|a=b c]"_qs);
        row("title dropped", u"[a](b \"t\")"_qs, u"[a|a=b]"_qs);
        row("escaped parentheses", u"[a](\\(x\\))"_qs, u"[a|a=(x)]"_qs);
        row("balanced parentheses", u"[a](b(c))"_qs, u"[a|a=b(c)]"_qs);
        row("empty destination", u"[a]()"_qs, u"[a|a=]"_qs);
        row("space before parenthesis", u"[a] (b)"_qs, u"[a] (b)"_qs);
        row("space in destination", u"[a](b c)"_qs, u"[a](b c)"_qs);
        row("reference form", u"[a] [a][b] [a][]"_qs, u"[a] [a][b] [a][]"_qs);
        row("unclosed title", u"[a](b \"t)"_qs, u"[a](b \"t)"_qs);
        row("strong in link", u"[**b**](u)"_qs, u"[b|b,a=u]"_qs);
        row("code in link", u"[`c`](u)"_qs, u"[c|code,a=u]"_qs);
        // The inner link is completed first and the outer brackets then become text, because HTML
        // anchors may not nest.
        row("no link inside a link", u"[a [b](c) d](e)"_qs, u"[a [b|a=c] d](e)"_qs);
        // Links bind more tightly than emphasis, so the asterisk inside the link text cannot pair
        // with the one before the bracket.
        row("emphasis cannot cross a link", u"*[a*](b)"_qs, u"*[a*|a=b]"_qs);
        // The target is handed on whatever its scheme, so code that opens links receives these
        // too.
        row("any scheme kept", u"[x](javascript:alert(1))"_qs, u"[x|a=javascript:alert(1)]"_qs);
        row("quote in destination", u"[x](a\"onclick=b)"_qs, u"[x|a=a\"onclick=b]"_qs);

        row("autolink", u"<https://a.b/c?d=1&e=2>"_qs, u"[https://a.b/c?d=1&e=2|a=https://a.b/c?d=1&e=2]"_qs);
        // The mailto: prefix goes into the target only; the shown text remains the bare address.
        row("email autolink", u"<ana@exemplo.com.br>"_qs, u"[ana@exemplo.com.br|a=mailto:ana@exemplo.com.br]"_qs);
        row("no space in an autolink", u"<https://a b>"_qs, u"<https://a b>"_qs);
        row("bare address stays text", u"veja https://a.b"_qs, u"veja https://a.b"_qs);
        row("autolink in link text", u"[a <http://b>](c)"_qs, u"[a http://b|a=c]"_qs);

        // Shown text cannot reorder what follows it; a link's target keeps its characters.
        row("override in a link", u"[abc\u202Egpj.exe](http://evil.example/\u202Etxt.exe)"_qs,
            u"[abc⟨U+202E⟩gpj.exe|a=http://evil.example/\u202Etxt.exe]"_qs);
        // One autolink shows both treatments: U+202E becomes ⟨U+202E⟩ in the text and stays the
        // real character in the target. The zero-width U+200B is spelled out as well, though it
        // reorders nothing.
        row("marks in code, emphasis and autolinks", u"`rm\u200B -rf` *a\u2066b* <http://a.b/\u202Ex>"_qs,
            u"[rm⟨U+200B⟩ -rf|code] [a⟨U+2066⟩b|i] [http://a.b/⟨U+202E⟩x|a=http://a.b/\u202Ex]"_qs);

        row("html stays text", u"<b>x</b>"_qs, u"<b>x</b>"_qs);
        row("img tag stays text", u"<img src=x onerror=alert(1)>"_qs, u"<img src=x onerror=alert(1)>"_qs);
        row("script stays text", u"<script>alert(1)</script>"_qs, u"<script>alert(1)</script>"_qs);
        row("style stays text", u"<style>*{background:url(x)}</style>"_qs, u"<style>*{background:url(x)}</style>"_qs);
        // Entities are not decoded, so the ampersand has to be escaped again on output for "&#65;"
        // to appear as typed.
        row("entities stay text", u"&amp; &lt;b&gt; &#65;"_qs, u"&amp; &lt;b&gt; &#65;"_qs);

        // The image address is dropped and just the description remains, so the document has no
        // picture to load.
        row("image shows its text", u"![logo](https://a.b/x.png)"_qs, u"logo"_qs);
        row("image text keeps emphasis", u"![*alt*](x)"_qs, u"[alt|i]"_qs);
        row("image in a link", u"[![alt](img)](https://a)"_qs, u"[alt|a=https://a]"_qs);
        row("unfinished image", u"![alt]"_qs, u"![alt]"_qs);
        // Links inside a description lose their targets and keep their text, unlike emphasis,
        // which survives there.
        row("link in an image is text", u"![a [b](c) <http://d>](e)"_qs, u"a b http://d"_qs);
    }

    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const InlineStyle style = testStyle();
        const QString html = mdInline(text, style);
        QCOMPARE(RichTextCheck::problem(html), QString());
        QTextDocument doc;
        doc.setHtml(html);
        QCOMPARE(describe(doc, style), expected);
    }

    // Code spans and links carry their own font and colour, which win over the surroundings.
    void runStyles()
    {
        const InlineStyle style = testStyle();
        QTextDocument doc;
        doc.setHtml(mdInline(u"a `c  d` [l `k`](https://x.y)"_qs, style));
        QMap<QString, QTextCharFormat> formats;
        // Runs are keyed by their text, so every run in the sample needs a different one; a
        // repeated text would overwrite an earlier format.
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
            formats.insert(it.fragment().text(), it.fragment().charFormat());
        // QMap returns its keys sorted, hence this order and not that of the sample. The list also
        // proves that both spaces in the code span survive.
        QCOMPARE(formats.keys(), QStringList({u" "_qs, u"a "_qs, u"c  d"_qs, u"k"_qs, u"l "_qs}));

        for (const QString& code : {u"c  d"_qs, u"k"_qs}) {
            const QTextCharFormat f = formats.value(code);
            QCOMPARE(f.fontFamilies().toStringList(), QStringList{style.codeFamily});
            QCOMPARE(f.intProperty(QTextFormat::FontPixelSize), style.codePixelSize);
            QCOMPARE(f.background().color(), style.codeBackground);
            QCOMPARE(f.background().style(), Qt::SolidPattern);
        }
        // Asks for the property itself, since background() returns a default brush when none is
        // set.
        QVERIFY(!formats.value(u"a "_qs).hasProperty(QTextFormat::BackgroundBrush));

        // If the two colours were equal, the check below would pass even when the style's link
        // colour was ignored.
        const QColor paletteLink = QGuiApplication::palette().color(QPalette::Link);
        QVERIFY(paletteLink != style.linkColor);
        // "k" is in both loops: code inside a link keeps its code font and background and takes
        // the link's colour and underline as well.
        for (const QString& link : {u"l "_qs, u"k"_qs}) {
            const QTextCharFormat f = formats.value(link);
            QVERIFY(f.isAnchor());
            QCOMPARE(f.anchorHref(), u"https://x.y"_qs);
            QCOMPARE(f.foreground().color(), style.linkColor);
            QVERIFY(f.fontUnderline());
        }
        QVERIFY(!formats.value(u" "_qs).isAnchor());
    }

    void familyCannotLeaveItsQuotes()
    {
        // The family name holds both kinds of quote, a semicolon and a tag, each a way out of the
        // style attribute. Escaping for HTML would not be enough to pass, because "url(" contains
        // no character that such escaping changes.
        InlineStyle style = testStyle();
        style.codeFamily = QStringLiteral("Mono'; background-image:url(x); '\"><img src=x>");
        const QString html = mdInline(u"`x`"_qs, style);
        QCOMPARE(RichTextCheck::problem(html), QString());
        QVERIFY(!html.contains(u"url(") && !html.contains(u"<img"));
    }

    // Gives the checker one broken or unwanted construct per row. Without these refusals, the
    // empty result that runs() expects from it would prove little.
    void checkerRefusesWhatCouldLoadOrBreak_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("img") << u"<img src=\"x\">"_qs;
        QTest::newRow("background image") << u"<span style=\"background-image:url(x)\">a</span>"_qs;
        QTest::newRow("unknown attribute") << u"<a href=\"x\" title=\"t\">a</a>"_qs;
        QTest::newRow("unclosed") << u"<b>a"_qs;
        QTest::newRow("crossed") << u"<b><i>a</b></i>"_qs;
        QTest::newRow("raw closing bracket") << u"a > b"_qs;
        QTest::newRow("raw quote") << u"a \" b"_qs;
        QTest::newRow("unknown entity") << u"&nbsp;"_qs;
        QTest::newRow("bare ampersand") << u"a & b"_qs;
        QTest::newRow("link in link") << u"<a href=\"x\"><a href=\"y\">a</a></a>"_qs;
        QTest::newRow("quote in href") << u"<a href=\"x\"y\">a</a>"_qs;
        QTest::newRow("style element") << u"<style>a</style>"_qs;
    }

    void checkerRefusesWhatCouldLoadOrBreak()
    {
        QFETCH(QString, html);
        // Any message will do; the wording is not fixed here.
        QVERIFY(!RichTextCheck::problem(html).isEmpty());
    }
};

// Needs a GUI application object, since runStyles() reads the application palette.
QTEST_MAIN(TestMarkdownInline)
#include "tst_markdown_inline.moc"
