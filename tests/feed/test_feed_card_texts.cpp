// What the terminal, web-search and application-operation cards show of a step.
#include "CardTexts.h"
#include "LongText.h"

#include <QTest>

namespace {

// Joins "l<from>" to "l<from+n-1>" with line feeds and puts none at the end, so lines(16) has 15
// line feeds and 16 pieces. The start number lets a second block go on counting: lines(8, 9) gives
// l9 to l16.
QString lines(int n, int from = 1)
{
    QStringList out;
    for (int i = from; i < from + n; ++i)
        out << QStringLiteral("l%1").arg(i);
    return out.join(QLatin1Char('\n'));
}

// An invalid variant, what a lookup of a missing key gives. The one below is valid but holds a
// null pointer; the tests pass both because the cards must treat them alike, and unlike an empty
// string.
const QVariant absent;
const QVariant null = QVariant::fromValue(nullptr);

// Builds a search result as the card receives it. The tests here read back the title, url and
// snippet; none of them looks at resultId.
QVariantMap hit(const QString& title, const QString& url, const QString& snippet)
{
    return {{"resultId", "r"}, {"title", title}, {"url", url}, {"snippet", snippet}};
}

} // namespace

// Each test builds a temporary CardText, asks it for the map one card draws from, and checks the
// keys of that map. Nothing is kept between tests, so they may run in any order or alone.
class CardTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The console keeps the first 16 lines (pieces between line feeds, empty ones included) and
    // counts the rest in its footer.
    void consoleHead_data()
    {
        // An empty footer means that nothing was left out, so shown must then equal the whole
        // output.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("footer");
        QTest::newRow("three lines") << lines(3) << lines(3) << "";
        QTest::newRow("16 lines") << lines(16) << lines(16) << "";
        // One piece past the limit: 17 - 16 = 1 hidden. The footer keeps the plural "linhas" even
        // for one.
        QTest::newRow("17 lines") << lines(17) << lines(16) << "\u2026 mais 1 linhas";
        QTest::newRow("40 lines") << lines(40) << lines(16) << "\u2026 mais 24 linhas";
        // The closing line feed opens a 17th, empty piece. That piece is hidden and counted, so
        // the shown text ends at l16 without the line feed.
        QTest::newRow("16 lines and a line feed") << lines(16) + "\n" << lines(16) << "\u2026 mais 1 linhas";
        // Six pieces fit within 16, so the text comes back untouched, its closing line feed
        // included.
        QTest::newRow("5 lines and a line feed: an empty row") << lines(5) + "\n" << lines(5) + "\n" << "";
        QTest::newRow("a lone line feed") << "\n" << "\n" << "";
        // 8 lines, one empty piece and 8 more lines make 17. The first 16 are l1 to l8, the empty
        // one and l9 to l15, which leaves l16 hidden.
        QTest::newRow("empty lines count") << lines(8) + "\n\n" + lines(8, 9) << lines(8) + "\n\n" + lines(7, 9)
                                           << "\u2026 mais 1 linhas";
        // 16 line feeds separate 17 empty pieces. Keeping 16 of them takes 15 line feeds between
        // them, hence one character less.
        QTest::newRow("line feeds only") << QString(16, QLatin1Char('\n')) << QString(15, QLatin1Char('\n'))
                                         << "\u2026 mais 1 linhas";
        QTest::newRow("a carriage return stays in its line") << "a\r\nb" << "a\r\nb" << "";
        // No line is cut by its own length. As this text also goes through terminal() below, it
        // has to stay within LongText::cardChars for the row to hold.
        QTest::newRow("a long line is one line") << QString(1500, QLatin1Char('x')) << QString(1500, QLatin1Char('x'))
                                                 << "";
    }
    void consoleHead()
    {
        QFETCH(QString, output);
        QFETCH(QString, shown);
        QFETCH(QString, footer);
        // The count of hidden lines and its wording are separate steps: consoleHead() returns a
        // number, and moreLinesFooter() turns it into text, with zero giving an empty string.
        const CardTexts::ConsoleHead head = CardTexts::consoleHead(output);
        QCOMPARE(head.shown, shown);
        QCOMPARE(CardTexts::moreLinesFooter(head.hiddenLines), footer);
        // Through the cards' QML helper, for a finished step.
        const QVariantMap view = CardText().terminal("cmd", output, "ok");
        // Every row has some output, and even a lone line feed counts as output, so the body is
        // never "nothing" here.
        QCOMPARE(view.value("body").toString(), QStringLiteral("output"));
        QCOMPARE(view.value("output").toString(), shown);
        QCOMPARE(view.value("footer").toString(), footer);
    }

    // A card lays out the beginning of a huge text: the console's head is cut again by characters
    // (its lines may be long) with a line saying how many were left out; commands, outputs and
    // search hits end in "…".
    void longTextsAreCut()
    {
        // Far longer than LongText::cardChars and without a line feed, so only the cut by
        // characters can shorten it.
        const QString line(3'000'000, QLatin1Char('x'));
        const QVariantMap terminal = CardText().terminal(line, line + QStringLiteral("\nfim"), "ok");
        QCOMPARE(terminal.value("output").toString(), line.left(LongText::cardChars));
        // The output has two lines, so no line is hidden and the footer speaks of characters
        // instead. The total is 3,000,000 plus the line feed and the three letters of "fim", and
        // the count is taken from the whole output.
        QCOMPARE(terminal.value("footer").toString(), LongText::charsNotice(3'000'004 - LongText::cardChars));
        // The command has no footer of its own, so the ellipsis is its only sign of a cut. The
        // console output above carries none, because its footer already tells.
        QCOMPARE(terminal.value("command").toString(), line.left(LongText::cardChars) + QStringLiteral("\u2026"));

        const QVariantMap op = CardText().appOp(line, line);
        // One more than the limit: the ellipsis is added after the kept characters and does not
        // replace the last of them.
        QCOMPARE(op.value("command").toString().size(), LongText::cardChars + 1);
        QCOMPARE(op.value("output").toString().size(), LongText::cardChars + 1);

        const QVariantList hits{QVariantMap{{"title", line}, {"url", "https://a.b"}, {"snippet", line}}};
        const QVariantMap search = CardText().webSearch(line, hits, "ok", QString());
        // Three more than the limit: the ellipsis and the two quotation marks around the query.
        // The marks are added outside the cut, so a long query still gets its closing one.
        QCOMPARE(search.value("query").toString().size(), LongText::cardChars + 3);
        // This local map hides the hit() helper for the rest of the function.
        const QVariantMap hit = search.value("results").toList().at(0).toMap();
        QCOMPARE(hit.value("title").toString().size(), LongText::cardChars + 1);
        QCOMPARE(hit.value("url").toString(), QStringLiteral("https://a.b"));
        // With an empty list and a finished step the raw output is the body, and it is cut in the
        // same way as the other texts.
        QCOMPARE(CardText().webSearch("q", QVariantList(), "ok", line).value("output").toString().size(),
                 LongText::cardChars + 1);
    }

    // An absent command has no prompt line; an empty one shows the prompt sign alone. Without
    // output the console says "rodando…" only while the step runs.
    void consoleLayout_data()
    {
        // The column is a QVariant and not a QString so that absent, null and "" reach terminal()
        // as three different values.
        QTest::addColumn<QVariant>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasPrompt");
        QTest::addColumn<QString>("body");
        QTest::newRow("absent command, running") << absent << "" << "running" << false << "running";
        // A null command behaves as an absent one. With the step done and no output the body is
        // "nothing", not "running".
        QTest::newRow("null command, done") << null << "" << "ok" << false << "nothing";
        QTest::newRow("empty command, running") << QVariant("") << "" << "running" << true << "running";
        QTest::newRow("failed without output") << QVariant("ls") << "" << "error" << true << "nothing";
        QTest::newRow("failed with output") << QVariant("ls") << "ls: x" << "error" << true << "output";
        // Output takes precedence over the status: as soon as there is some, the console shows it
        // even though the step still runs.
        QTest::newRow("output while running") << absent << "parcial" << "running" << false << "output";
    }
    void consoleLayout()
    {
        QFETCH(QVariant, command);
        QFETCH(QString, output);
        QFETCH(QString, status);
        QFETCH(bool, hasPrompt);
        QFETCH(QString, body);
        const QVariantMap view = CardText().terminal(command, output, status);
        QCOMPARE(view.value("hasPrompt").toBool(), hasPrompt);
        // An absent or null command turns into an empty string here, just as "" does. Only
        // hasPrompt tells them apart, so a view must not decide from the command text.
        QCOMPARE(view.value("command").toString(), command.toString());
        QCOMPARE(view.value("body").toString(), body);
    }

    // Results win over the running status; the raw output shows only once the step is done; an
    // empty list is no list.
    void searchBody_data()
    {
        QTest::addColumn<QVariant>("results");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("body");
        // The second hit has a title only; a list with such a hit still counts as results.
        const QVariant two = QVariantList{hit("a", "https://a", "s"), hit("b", "", "")};
        QTest::newRow("results while running") << two << "running" << "" << "results";
        // Results also win over a failure and its raw text. The check below then expects the
        // output key to be empty, so "texto" must not leak into the map.
        QTest::newRow("results of a failed search") << two << "error" << "texto" << "results";
        QTest::newRow("no list, running") << absent << "running" << "" << "busy";
        QTest::newRow("empty list, running") << QVariant(QVariantList{}) << "running" << "" << "busy";
        QTest::newRow("empty list, done with output") << QVariant(QVariantList{}) << "ok" << "bruto" << "output";
        // A failed step counts as done, so its error text is shown as raw output.
        QTest::newRow("failed with output") << absent << "error" << "Erro: tempo esgotado" << "output";
        QTest::newRow("failed without output") << absent << "error" << "" << "nothing";
        QTest::newRow("done, nothing at all") << null << "ok" << "" << "nothing";
        // Entries that are not maps are dropped. A list left with none of them is the same as no
        // list, so a running step stays "busy".
        QTest::newRow("a list of no objects") << QVariant(QVariantList{"x", 3}) << "running" << "" << "busy";
        // A plain string in place of the list is not shown as a result. The step is done and has
        // no output, so nothing is left to draw.
        QTest::newRow("not a list") << QVariant("resultados") << "ok" << "" << "nothing";
    }
    void searchBody()
    {
        QFETCH(QVariant, results);
        QFETCH(QString, status);
        QFETCH(QString, output);
        QFETCH(QString, body);
        const QVariantMap view = CardText().webSearch("q", results, status, output);
        QCOMPARE(view.value("body").toString(), body);
        // The map carries the raw output only when the body is "output", and, as the next check
        // shows, results only when the body is "results". A view can thus never find text for a
        // body it is not drawing.
        QCOMPARE(view.value("output").toString(), body == "output" ? output : QString());
        QCOMPARE(view.value("results").toList().isEmpty(), body != "results");
    }

    // Each hit keeps its texts verbatim; a missing or empty address or snippet is empty, so the
    // row leaves that line out.
    void searchHits()
    {
        // Three ways to lack a text: an empty url, an empty snippet, and a map with an invalid url
        // and no snippet key at all.
        const QVariantList list{hit("<b>x</b>", "", "trecho"), hit("t", "https://u", ""),
                                QVariantMap{{"title", "só título"}, {"url", QVariant()}}};
        const QVariantList rows = CardText().webSearch(absent, list, "ok", "").value("results").toList();
        // A hit without an address still gets its row, and the rows keep the order of the list.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value("title").toString(), QStringLiteral("<b>x</b>"));
        QCOMPARE(rows[0].toMap().value("url").toString(), QString());
        QCOMPARE(rows[0].toMap().value("snippet").toString(), QStringLiteral("trecho"));
        QCOMPARE(rows[1].toMap().value("snippet").toString(), QString());
        QCOMPARE(rows[2].toMap().value("url").toString(), QString());
        QCOMPARE(rows[2].toMap().value("snippet").toString(), QString());
    }

    // The query is shown between curly quotation marks, U+201C and U+201D. Without a command there
    // are no marks either, and hasQuery is false.
    void searchQuery_data()
    {
        QTest::addColumn<QVariant>("command");
        QTest::addColumn<bool>("hasQuery");
        QTest::addColumn<QString>("query");
        QTest::newRow("absent") << absent << false << "";
        QTest::newRow("null") << null << false << "";
        QTest::newRow("empty: the marks alone") << QVariant("") << true << "\u201C\u201D";
        // Asterisks, brackets and the backslash come through unescaped; the only change is the
        // pair of marks.
        QTest::newRow("markup kept") << QVariant("*a* [b] \\c") << true << "\u201C*a* [b] \\c\u201D";
    }
    void searchQuery()
    {
        QFETCH(QVariant, command);
        QFETCH(bool, hasQuery);
        QFETCH(QString, query);
        // The step has no results and still runs, which shows that the query does not wait for
        // them.
        const QVariantMap view = CardText().webSearch(command, absent, "running", "");
        QCOMPARE(view.value("hasQuery").toBool(), hasQuery);
        QCOMPARE(view.value("query").toString(), query);
    }

    // Only an output of exactly "()" is hidden; nothing around it is trimmed. The command shows
    // when present and not empty.
    void appOp_data()
    {
        QTest::addColumn<QVariant>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("showsCommand");
        QTest::addColumn<bool>("showsOutput");
        QTest::newRow("()") << QVariant("activate") << "()" << true << false;
        QTest::newRow("blank inside") << QVariant("activate") << "( )" << true << true;
        QTest::newRow("blank before") << QVariant("activate") << " ()" << true << true;
        QTest::newRow("line feed after") << QVariant("activate") << "()\n" << true << true;
        QTest::newRow("doubled") << QVariant("activate") << "()()" << true << true;
        // Besides "()", an empty output is hidden too. The status is only in the row's name, since
        // appOp() takes none.
        QTest::newRow("running: no output") << QVariant("activate") << "" << true << false;
        QTest::newRow("absent command") << absent << "ok" << false << true;
        // Here an empty command is hidden, while the terminal card shows its prompt sign for one.
        QTest::newRow("empty command") << QVariant("") << "ok" << false << true;
        QTest::newRow("nothing at all") << null << "()" << false << false;
    }
    void appOp()
    {
        QFETCH(QVariant, command);
        QFETCH(QString, output);
        QFETCH(bool, showsCommand);
        QFETCH(bool, showsOutput);
        const QVariantMap view = CardText().appOp(command, output);
        QCOMPARE(view.value("showsCommand").toBool(), showsCommand);
        QCOMPARE(view.value("showsOutput").toBool(), showsOutput);
        // A hidden output is also emptied in the map, so "()" does not reach the view even if it
        // ignores showsOutput.
        QCOMPARE(view.value("output").toString(), showsOutput ? output : QString());
    }
};

// Runs the tests on a QCoreApplication, without a display. The .moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CardTextsTest)
#include "test_feed_card_texts.moc"
