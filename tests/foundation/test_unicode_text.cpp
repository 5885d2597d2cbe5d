/*
 * Tests character properties, grapheme boundaries and the marking of invisible characters in text.
 * Positions are counted in UTF-16 code units, so a character beyond U+FFFF takes up two. The
 * marking tests run the same function in its default mode and with two LineBreaks choices, which
 * differ in how they treat tabs, line ends and other control characters. Marked characters appear
 * as their code point in angle brackets, while ordinary text has to come through unchanged.
 */
#include "UnicodeText.h"

#include <QTest>

class TestUnicodeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void properties()
    {
        // Numeric type is wider than the decimal digits: fractions, circled digits, digits of
        // other scripts and Roman numeral characters have it too. A failure prints the code point
        // in hex.
        for (const char32_t c : {U'7', U'½', U'①', U'٣', U'Ⅻ'})
            QVERIFY2(UnicodeText::hasNumericType(c), qPrintable(QString::number(c, 16)));
        for (const char32_t c : {U'a', U'.', U' ', U'x'})
            QVERIFY(!UnicodeText::hasNumericType(c));
        QVERIFY(UnicodeText::isAlphabetic(U'ç') && UnicodeText::isAlphabetic(U'ж') && !UnicodeText::isAlphabetic(U'1'));
        for (const char32_t c : {U' ', U'\u00a0', U'\u3000', U'\u2009'})
            QVERIFY(UnicodeText::isSpaceSeparator(c));
        // Tab and line ends are control characters and U+200B is a format character, so none of
        // them is in the space separator category, whatever their names or use suggest.
        for (const char32_t c : {U'\t', U'\n', U'\r', U'\u200b', U'a'})
            QVERIFY(!UnicodeText::isSpaceSeparator(c));
        // Index 1 is the first half of a surrogate pair, and both halves must be joined into one
        // code point.
        QCOMPARE(UnicodeText::codePointAt(u"a\U0001F600", 1), U'\U0001F600');
    }

    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        // Offsets where a character starts, plus the end of the text. Text of n characters
        // therefore gives n + 1 entries, and empty text gives just 0.
        QTest::addColumn<QList<qsizetype>>("bounds");
        QTest::newRow("empty") << QString() << QList<qsizetype>{0};
        QTest::newRow("ascii") << u"ab"_qs << QList<qsizetype>{0, 1, 2};
        // The accent joins the letter before it, so no boundary falls at 1: "e" and the accent
        // span 0 to 2, and "x" spans 2 to 3.
        QTest::newRow("combining acute") << u"e\u0301x"_qs << QList<qsizetype>{0, 2, 3};
        // CR followed by LF is one character, spanning 1 to 3. In the reverse order, as in the
        // next row, they are two.
        QTest::newRow("cr lf") << u"a\r\nb"_qs << QList<qsizetype>{0, 1, 3, 4};
        QTest::newRow("lf cr") << u"\n\r"_qs << QList<qsizetype>{0, 1, 2};
        // woman, zero-width joiner, laptop: one character of five code units.
        QTest::newRow("emoji zwj sequence") << u"\U0001F469\u200D\U0001F4BBa"_qs << QList<qsizetype>{0, 5, 6};
        // Four regional indicators of two units each. They pair up from the start into two flags,
        // so the boundaries are 0, 4 and 8, not one run of eight.
        QTest::newRow("flags") << u"\U0001F1E7\U0001F1F7\U0001F1F5\U0001F1F9"_qs << QList<qsizetype>{0, 4, 8};
    }

    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, bounds);
        QCOMPARE(UnicodeText::graphemeBoundaries(text), bounds);
    }

    void visibleControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u"Relatório final.csv"_qs << u"Relatório final.csv"_qs;
        // The override would make what follows display reversed, hiding the real ending of the
        // name. The mark takes its place and the letters keep their stored order.
        QTest::newRow("override") << u"abc\u202Egpj.exe"_qs << u"abc⟨U+202E⟩gpj.exe"_qs;
        QTest::newRow("every bidi control")
            << u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C"_qs
            << u"⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩⟨U+2066⟩⟨U+2067⟩⟨U+2068⟩⟨U+2069⟩⟨U+200E⟩⟨U+200F⟩⟨U+061C⟩"_qs;
        QTest::newRow("zero width") << u"r\u200Bm\u2060 \uFEFF-rf"_qs << u"r⟨U+200B⟩m⟨U+2060⟩ ⟨U+FEFF⟩-rf"_qs;
        // The code point has at least four hex digits, zero-padded as in 00AD, and more when
        // needed, as in E0041, which is stored as a surrogate pair but gets a single mark.
        QTest::newRow("soft hyphen and tag") << u"a\u00ADb\U000E0041"_qs << u"a⟨U+00AD⟩b⟨U+E0041⟩"_qs;
        // The same joiner stays unmarked in the emoji row below. Here it follows a letter and
        // joins no pictures, so it is shown.
        QTest::newRow("lone joiner") << u"rm\u200D -rf"_qs << u"rm⟨U+200D⟩ -rf"_qs;
        // woman, joiner, laptop; heart, presentation selector, joiner, fire: one picture each.
        QTest::newRow("emoji sequences") << u"\U0001F469\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525"_qs
                                         << u"\U0001F469\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525"_qs;
        // Hebrew letters have their direction built in and need no control character, so there is
        // nothing to mark.
        QTest::newRow("right-to-left letters stay") << u"שלום abc"_qs << u"שלום abc"_qs;
        // The letter takes two units, so the control sits at index 2. Both halves must be copied
        // whole for the mark to land after them.
        QTest::newRow("astral letter before a control") << u"\U0001D400\u202E"_qs << u"\U0001D400⟨U+202E⟩"_qs;
    }

    void visibleControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(UnicodeText::withVisibleControls(text), shown);
    }

    void visibleLineControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownLine");
        // Lines of plain text: the line feeds alone break lines.
        QTest::addColumn<QString>("shownLines");
        // The override is marked in all three modes. The line feed is marked only in the
        // single-line form, and the markup-like text is left as it is.
        QTest::newRow("file name over two lines") << u"Relatório <b>Final</b>\n\u202Evsc.exe.csv"_qs
                                                  << u"Relatório <b>Final</b>\n⟨U+202E⟩vsc.exe.csv"_qs
                                                  << u"Relatório <b>Final</b>⟨U+000A⟩⟨U+202E⟩vsc.exe.csv"_qs
                                                  << u"Relatório <b>Final</b>\n⟨U+202E⟩vsc.exe.csv"_qs;
        // The default mode leaves all of these alone. Mark shows each one, the tab included, while
        // OnlyLineFeeds still lets the tab through.
        QTest::newRow("other controls")
            << u"a\tb\r\u001B[0m\u007F\u0085\u2028\u2029."_qs
            << u"a\tb\r\u001B[0m\u007F\u0085\u2028\u2029."_qs
            << u"a⟨U+0009⟩b⟨U+000D⟩⟨U+001B⟩[0m⟨U+007F⟩⟨U+0085⟩⟨U+2028⟩⟨U+2029⟩."_qs
            << u"a\tb⟨U+000D⟩⟨U+001B⟩[0m⟨U+007F⟩⟨U+0085⟩⟨U+2028⟩⟨U+2029⟩."_qs;
        // Adding QChar(0) puts the NUL in as a counted character, so the text is three units long
        // and does not end after "a".
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                             << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << u"a⟨U+0000⟩b"_qs
                             << u"a⟨U+0000⟩b"_qs;
    }

    void visibleLineControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, shownLine);
        QCOMPARE(UnicodeText::withVisibleControls(text), shown);
        // The same input goes through each mode, so a row fails if a change made for one mode
        // leaks into another.
        QCOMPARE(UnicodeText::withVisibleControls(text, UnicodeText::LineBreaks::Mark), shownLine);
        QFETCH(QString, shownLines);
        QCOMPARE(UnicodeText::withVisibleControls(text, UnicodeText::LineBreaks::OnlyLineFeeds), shownLines);
    }
};

QTEST_GUILESS_MAIN(TestUnicodeText)
#include "test_unicode_text.moc"
