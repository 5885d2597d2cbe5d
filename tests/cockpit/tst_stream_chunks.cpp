/*
 * Checks how a growing text is cut into chunks after its blank lines and how a list model turns
 * those chunks into rich text rows. The first two tests drive StreamChunks alone: a table of texts
 * with their expected chunks, then texts that stop being an extension of the one before. The last
 * test takes one model through growth, a new appearance, a new minimum length and a replaced text,
 * counting the signals of each step. Its steps build on one another, so moving one changes the
 * counts and rows expected after it.
 */
#include "Markdown.h"
#include "QX.h"
#include "StreamChunkModel.h"
#include "StreamChunks.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Cutting a streaming answer at its blank lines, and the model that renders the chunks.
class TestStreamChunks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A cut needs a blank line and text after it. The last line break before that text belongs to
    // neither chunk: "a\n\nb" gives "a\n" and "b", and a third break stays with the first chunk,
    // as "a\n\n" and "b".
    void cuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<int>("minLength");
        QTest::newRow("empty") << "" << QStringList{} << 0;
        QTest::newRow("no blank line") << "Olá *mundo*" << QStringList{"Olá *mundo*"} << 0;
        QTest::newRow("one line break") << "a\nb" << QStringList{"a\nb"} << 0;
        QTest::newRow("one blank line") << "a\n\nb" << QStringList{"a\n", "b"} << 0;
        QTest::newRow("several") << "a\n\nb\nc\n\nd" << QStringList{"a\n", "b\nc\n", "d"} << 0;
        QTest::newRow("two blank lines") << "a\n\n\nb" << QStringList{"a\n\n", "b"} << 0;
        QTest::newRow("only line breaks") << "\n\n\n" << QStringList{"\n\n\n"} << 0;
        // The dropped line break is the whole CR LF pair, so no stray CR is left on either side.
        QTest::newRow("CR LF") << "a\r\n\r\nb" << QStringList{"a\r\n", "b"} << 0;
        // A line of blanks counts as a blank line. Its blanks stay with the first chunk, while the
        // indentation of the next line goes with the text that follows.
        QTest::newRow("spaces and tabs") << "a\n \t\n  b" << QStringList{"a\n \t", "  b"} << 0;
        // Without text after the blank line the run may still grow, so cutting here would give a
        // chunk that has to change later.
        QTest::newRow("run still open") << "a\n\n" << QStringList{"a\n\n"} << 0;
        QTest::newRow("blanks after the run") << "a\n\n  \t" << QStringList{"a\n\n  \t"} << 0;
        QTest::newRow("CR that may become CR LF") << "a\n\n\r" << QStringList{"a\n\n\r"} << 0;
        // Here the CR turns out to be no part of a CR LF, so it counts as text and opens the
        // second chunk.
        QTest::newRow("lone CR before text") << "a\n\n\rb" << QStringList{"a\n", "\rb"} << 0;
        QTest::newRow("leading blank lines") << "\n\nb" << QStringList{"\n", "b"} << 0;
        QTest::newRow("one leading break") << "\nb" << QStringList{"\nb"} << 0;
        // Cutting looks at line breaks only, not at markup: the code span is split and each half
        // keeps its lone backtick.
        QTest::newRow("code span across a blank line") << "`a\n\nb`" << QStringList{"`a\n", "b`"} << 0;
        // Short chunks take the next paragraph in; the length counts up to the blank line.
        QTest::newRow("short paragraphs grouped") << "ab\n\ncd\n\nefghij\n\n\nk" << QStringList{"ab\n\ncd\n", "efghij\n\n", "k"} << 5;
        // "abcd\n" has exactly the 5 characters asked for, its line break included. In the row
        // above, "ab\n" has only 3 and so takes in the next paragraph.
        QTest::newRow("long enough at once") << "abcd\n\nef" << QStringList{"abcd\n", "ef"} << 5;
        QTest::newRow("never long enough") << "a\n\nb\n\nc" << QStringList{"a\n\nb\n\nc"} << 50;
    }

    // The same chunks whether the text comes whole or one character at a time, and a chunk once
    // followed by another never changes again.
    void cuts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, chunks);
        QFETCH(int, minLength);
        StreamChunks whole(minLength);
        QVERIFY(!whole.update(text).reset);
        QCOMPARE(whole.chunks(), chunks);

        StreamChunks growing(minLength);
        for (qsizetype n = 1; n <= text.size(); ++n) {
            // A copy taken before the update, to compare the settled chunks with afterwards.
            const QList<QString> before = growing.chunks();
            const StreamChunks::Change change = growing.update(text.left(n));
            QVERIFY(!change.reset);
            // Only the last chunk may change: with 3 chunks before, the first changed index is 2.
            // With none before, the maximum keeps it at 0 instead of -1.
            QCOMPARE(change.firstChanged, std::max<qsizetype>(0, before.size() - 1));
            QCOMPARE(growing.chunks().mid(0, change.firstChanged), before.mid(0, change.firstChanged));
        }
        QCOMPARE(growing.chunks(), chunks);
    }

    void aTextThatDoesNotExtendStartsAgain()
    {
        StreamChunks c;
        c.update(QStringLiteral("a\n\nb\n\nc"));
        QCOMPARE(c.chunks().size(), 3);
        // The new text is a prefix of the old one, yet a shorter text counts as a fresh start too.
        const StreamChunks::Change shrunk = c.update(QStringLiteral("a\n\nb"));
        QVERIFY(shrunk.reset);
        QCOMPARE(c.chunks(), (QStringList{"a\n", "b"}));
        QVERIFY(c.update(QStringLiteral("x\n\nb")).reset);
        QCOMPARE(c.chunks(), (QStringList{"x\n", "b"}));
        QVERIFY(c.update(QString()).reset);
        QVERIFY(c.chunks().isEmpty());
        // Any text extends the empty one, so growing from nothing is no reset.
        QVERIFY(!c.update(QStringLiteral("z")).reset);
        QCOMPARE(c.chunks(), QStringList{"z"});
    }

    // Growing text renders only the last row again and appends rows; every row is the escaped
    // inline rendering of its chunk; a changed text or appearance renders everything again.
    void modelRendersOnlyTheTail()
    {
        QX::instance()->setAppearance(QX::Appearance::Light);
        StreamChunkModel model;
        // Checks the model's structure and signals by itself during the steps below and reports a
        // violation as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLineSpacing(4);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const auto rich = [&](int row) { return model.index(row).data(StreamChunkModel::RichRole).toString(); };

        model.setText(QStringLiteral("<b>um</b> `x`"));
        QCOMPARE(model.count(), 1);
        QCOMPARE(rich(0), Markdown::html(u"<b>um</b> `x`", QX::Appearance::Light, 4));
        QVERIFY(rich(0).contains(QStringLiteral("&lt;b&gt;um&lt;/b&gt;")));

        model.setText(QStringLiteral("<b>um</b> `x`\n\ndois"));
        QCOMPARE(model.count(), 2);
        // Row 0 was rendered again when the blank line arrived, since its chunk now ends with a
        // line break.
        QCOMPARE(rich(0), Markdown::html(u"<b>um</b> `x`\n", QX::Appearance::Light, 4));
        QCOMPARE(rich(1), Markdown::html(u"dois", QX::Appearance::Light, 4));
        changed.clear();
        inserted.clear();

        model.setText(QStringLiteral("<b>um</b> `x`\n\ndois *três*"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(rich(1), Markdown::html(u"dois *três*", QX::Appearance::Light, 4));

        changed.clear();
        model.setText(QStringLiteral("<b>um</b> `x`\n\ndois *três*\n\n\nquatro"));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row.
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(changed.size(), 1); // the row that was growing, cut at the blank lines
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        // Counted since the spy was made, so the first text set on the empty model was no reset
        // either.
        QCOMPARE(reset.size(), 0);

        changed.clear();
        model.setAppearance(QX::Appearance::Dark);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(rich(0), Markdown::html(u"<b>um</b> `x`\n", QX::Appearance::Dark, 4));

        // Another minimum length cuts the same text again.
        model.setMinLength(100);
        QCOMPARE(reset.size(), 1);
        // The text is shorter than 100 characters, so no blank line in it is a place to cut.
        QCOMPARE(model.count(), 1);
        QCOMPARE(rich(0), Markdown::html(u"<b>um</b> `x`\n\ndois *três*\n\n\nquatro", QX::Appearance::Dark, 4));
        model.setMinLength(0);
        QCOMPARE(model.count(), 3);

        reset.clear();
        // This does not extend the text before it, so the model resets, while the dark appearance
        // and the line spacing stay in force.
        model.setText(QStringLiteral("outra"));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.count(), 1);
        QCOMPARE(rich(0), Markdown::html(u"outra", QX::Appearance::Dark, 4));
        model.setText(QString());
        QCOMPARE(model.count(), 0);
    }
};

QTEST_MAIN(TestStreamChunks)
#include "tst_stream_chunks.moc"
