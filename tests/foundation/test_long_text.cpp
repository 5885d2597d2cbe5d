#include "LongText.h"

#include <QTest>

// The beginning of a long text that the views lay out, and the count of what was left out.
class TestLongText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void head_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("omitted");

        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("short text whole")
            << QStringLiteral("abc\ndef") << 10 << -1 << QStringLiteral("abc\ndef") << 0LL;
        QTest::newRow("exactly the bound")
            << QStringLiteral("abcde") << 5 << -1 << QStringLiteral("abcde") << 0LL;
        QTest::newRow("hard cut") << QStringLiteral("abcdefgh") << 5 << -1 << QStringLiteral("abcde") << 3LL;
        // A line end in the last quarter of the room takes the cut; the line feed is not counted.
        QTest::newRow("back to a line end")
            << QStringLiteral("abcdefg\nhijkl") << 9 << -1 << QStringLiteral("abcdefg") << 5LL;
        QTest::newRow("line end too far back")
            << QStringLiteral("ab\ncdefghijkl") << 8 << -1 << QStringLiteral("ab\ncdefg") << 5LL;
        QTest::newRow("back to a space")
            << QStringLiteral("abcdefghijklmn opq") << 16 << -1 << QStringLiteral("abcdefghijklmn") << 4LL;
        // Half a surrogate pair is never shown; the pair left out counts as one character.
        QTest::newRow("surrogate pair")
            << (QStringLiteral("abcd") + emoji + emoji) << 5 << -1 << QStringLiteral("abcd") << 2LL;
        QTest::newRow("line bound") << QStringLiteral("a\nb\nc\nd") << 100 << 2 << QStringLiteral("a\nb")
                                    << 3LL;
        QTest::newRow("line bound, last line empty")
            << QStringLiteral("a\nb\n") << 100 << 2 << QStringLiteral("a\nb\n") << 0LL;
        QTest::newRow("chars before lines")
            << QStringLiteral("aaaaaaaaaa\nb\nc") << 4 << 2 << QStringLiteral("aaaa") << 10LL;
    }

    void head()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(int, maxLines);
        const LongText::Head h = LongText::head(text, maxChars, maxLines);
        QTEST(h.shown, "shown");
        QTEST(qint64(h.omitted), "omitted");
    }

    // A message streamed piece by piece shows what the whole message shows, and counts what it
    // leaves out the same, whatever the pieces (a surrogate pair split between two included).
    void growingMessage_data()
    {
        QTest::addColumn<QString>("text");

        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("short") << QStringLiteral("Olá, tudo certo.");
        QTest::newRow("one long paragraph") << QStringLiteral("palavra outra ").repeated(3000);
        QTest::newRow("one word") << QStringLiteral("a").repeated(30000);
        QTest::newRow("many lines") << QStringLiteral("linha\n").repeated(1000);
        QTest::newRow("code lines do not count")
            << (QStringLiteral("```\n") + QStringLiteral("x = 1\n").repeated(600) + QStringLiteral("```\n")
                + QStringLiteral("fim\n").repeated(500));
        QTest::newRow("emoji") << emoji.repeated(15000);
        QTest::newRow("cut right before a line feed")
            << (QStringLiteral("a").repeated(LongText::messageChars) + QStringLiteral("\nresto"));
    }

    void growingMessage()
    {
        QFETCH(QString, text);
        const LongText::Head whole = LongText::message(text);
        for (const qsizetype piece : {1, 7, 1000, 16384}) {
            LongText::Head view = LongText::message(QString());
            QString grown;
            for (qsizetype at = 0; at < text.size(); at += piece) {
                const QString more = text.mid(at, piece);
                grown += more;
                LongText::grow(view, grown, more);
            }
            QCOMPARE(view.shown, whole.shown);
            QCOMPARE(view.omitted, whole.omitted);
        }
    }

    void notices()
    {
        QCOMPARE(
            LongText::notice(4980000),
            QStringLiteral("Resposta longa: 4.980.000 caracteres não mostrados — use Copiar para ver tudo"));
        QCOMPARE(LongText::charsNotice(1200), QStringLiteral("\u2026 1.200 caracteres não mostrados"));
        QCOMPARE(LongText::itemsNotice(9501), QStringLiteral("\u2026 9.501 itens não mostrados"));
    }
};

QTEST_GUILESS_MAIN(TestLongText)
#include "test_long_text.moc"
