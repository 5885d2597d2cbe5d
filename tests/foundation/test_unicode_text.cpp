#include "UnicodeText.h"

#include <QTest>

class TestUnicodeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void properties()
    {
        for (const char32_t c : {U'7', U'½', U'①', U'٣', U'Ⅻ'})
            QVERIFY2(UnicodeText::hasNumericType(c), qPrintable(QString::number(c, 16)));
        for (const char32_t c : {U'a', U'.', U' ', U'x'})
            QVERIFY(!UnicodeText::hasNumericType(c));
        QVERIFY(UnicodeText::isAlphabetic(U'ç') && UnicodeText::isAlphabetic(U'ж') && !UnicodeText::isAlphabetic(U'1'));
        for (const char32_t c : {U' ', U'\u00a0', U'\u3000', U'\u2009'})
            QVERIFY(UnicodeText::isSpaceSeparator(c));
        for (const char32_t c : {U'\t', U'\n', U'\r', U'\u200b', U'a'})
            QVERIFY(!UnicodeText::isSpaceSeparator(c));
        QCOMPARE(UnicodeText::codePointAt(u"a\U0001F600", 1), U'\U0001F600');
    }

    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("bounds");
        QTest::newRow("empty") << QString() << QList<qsizetype>{0};
        QTest::newRow("ascii") << u"ab"_qs << QList<qsizetype>{0, 1, 2};
        QTest::newRow("combining acute") << u"e\u0301x"_qs << QList<qsizetype>{0, 2, 3};
        QTest::newRow("cr lf") << u"a\r\nb"_qs << QList<qsizetype>{0, 1, 3, 4};
        QTest::newRow("lf cr") << u"\n\r"_qs << QList<qsizetype>{0, 1, 2};
        // woman, zero-width joiner, laptop: one character of five code units.
        QTest::newRow("emoji zwj sequence") << u"\U0001F469\u200D\U0001F4BBa"_qs << QList<qsizetype>{0, 5, 6};
        QTest::newRow("flags") << u"\U0001F1E7\U0001F1F7\U0001F1F5\U0001F1F9"_qs << QList<qsizetype>{0, 4, 8};
    }

    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, bounds);
        QCOMPARE(UnicodeText::graphemeBoundaries(text), bounds);
    }
};

QTEST_GUILESS_MAIN(TestUnicodeText)
#include "test_unicode_text.moc"
