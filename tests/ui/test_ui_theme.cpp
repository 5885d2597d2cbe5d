/*
 * Checks the colour palette, the hex parser behind it and the change signals of the shared theme
 * object. Expected colours come from two tables: fixed light and dark values, and tints computed
 * from another token. A row's name is resolved to a token, its hex text becomes a colour through a
 * small converter separate from QX::hex, and the two colours are compared with a tolerance on
 * alpha. Qt Test runs the slots in declaration order, which the first one relies on, and the theme
 * object outlives each slot, so state set in one carries over.
 */
#include "QX.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Hex text here has no leading hash, because rgbA reads it as a bare number; opacity is kept apart
// as a fraction from 0 to 1.
struct Pair
{
    const char* name;
    const char* light;
    double lightAlpha;
    const char* dark;
    double darkAlpha;
};

// The palette as designed: name, light text and alpha, dark text and alpha.
const Pair kPairs[] = {
    {"bg", "FBFAF7", 1, "0C1220", 1},
    {"surface", "FFFFFF", 1, "141C2E", 1},
    {"border", "EAE4DA", 1, "26324B", 1},
    {"text", "17212E", 1, "E8EEF7", 1},
    {"muted", "6B7683", 1, "93A0B4", 1},
    {"orange", "E8641A", 1, "F2803A", 1},
    {"orangeStrong", "C9520F", 1, "F2803A", 1},
    {"navy", "0E2440", 1, "C7D8F5", 1},
    {"tint", "FCEBDD", 1, "1B2740", 1},
    {"ok", "1E8E5A", 1, "3FBE86", 1},
    {"red", "E5484D", 1, "F26670", 1},
    {"consoleBg", "F6F4EF", 1, "0A0F1B", 1},
    {"orangeInk", "B45309", 1, "F5B941", 1},
    {"orangeSoft", "FFB733", 1, "F5B941", 1},
    {"blue", "2563EB", 1, "6C8EEF", 1},
    {"codeBg", "F1F3F6", 1, "14161F", 1},
    {"codeBorder", "E3E7EC", 1, "232838", 1},
    {"scrim", "0F1E33", 0.42, "000000", 0.58},
    {"onColor", "FFFFFF", 1, "FFFFFF", 1},
    {"wallInk", "FFFFFF", 1, "F2F5FB", 1},
    {"wallSky1", "8FC7EA", 1, "0A1C33", 1},
    {"wallSky2", "C3E2ED", 1, "14384F", 1},
    {"wallHaze", "F5EAD1", 1, "1B2942", 1},
    {"wallSea1", "37A6BC", 1, "0F4A5E", 1},
    {"wallSea2", "1E739A", 1, "0B3450", 1},
    {"wallSea3", "124F79", 1, "07223A", 1},
    {"wallSand", "E7D3A6", 1, "2A2F3A", 1},
    {"wallRock", "33565E", 1, "0B2028", 1},
    {"wallGlow", "FFF7E2", 0.8, "78B4DC", 0.26},
    {"tlRed", "FF5F57", 1, "FF5F57", 1},
    {"tlYellow", "FEBC2E", 1, "FEBC2E", 1},
    {"tlGreen", "28C840", 1, "28C840", 1},
    {"tlRing", "000000", 0.14, "000000", 0.45},
    {"macBar", "FAFAFC", 0.6, "12141C", 0.58},
    {"macBarInk", "1B2430", 1, "E7ECF4", 1},
    {"dockBg", "FFFFFF", 0.3, "1C1E28", 0.48},
    {"dockBd", "FFFFFF", 0.55, "FFFFFF", 0.14},
    {"fndSide", "F3F4F7", 1, "1A1C26", 1},
    {"fndSideInk", "3B4757", 1, "C3CCDA", 1},
    {"fndMain", "FFFFFF", 1, "191B23", 1},
    {"fndHead", "F6F7F9", 1, "20232C", 1},
    {"fndSel", "0A6CFF", 1, "0A6CFF", 1},
    {"fndSelInk", "FFFFFF", 1, "FFFFFF", 1},
    {"fndLine", "0F1E33", 0.09, "FFE9E0", 0.09},
    {"appFolder", "63C6F5", 1, "4FB7ED", 1},
    {"appPdf", "E24C4C", 1, "F06A6A", 1},
    {"appXls", "1E8A4C", 1, "37B06A", 1},
    {"appDoc", "2B6FD6", 1, "5B9BF0", 1},
    {"excelGreen", "217346", 1, "1C6A40", 1},
    {"xlColhead", "EEF3F0", 1, "1E251F", 1},
    {"xlColheadInk", "5A6B60", 1, "9FB2A6", 1},
    {"xlGrid", "0F1E33", 0.13, "EDE9E0", 0.14},
    {"xlCell", "FFFFFF", 1, "12161A", 1},
    {"xlActive", "217346", 1, "37D68A", 1},
    {"psBg", "012456", 1, "08152C", 1},
    {"psInk", "EAF0FC", 1, "EAF0FC", 1},
    {"psPrompt", "1E8A4C", 1, "8FE3A8", 1},
    {"psDir", "B7791F", 1, "F2C14E", 1},
};

// A token that takes its red, green and blue from the base token in the same appearance and uses
// factor as its alpha. For example orangeBg is E8641A at 0.1 in light and F2803A at 0.1 in dark.
struct Derived
{
    const char* name;
    const char* base;
    double factor;
};

const Derived kDerived[] = {
    {"orangeBg", "orange", 0.1},
    {"blueBg", "blue", 0.12},
    {"okBg", "ok", 0.12},
    {"redBg", "red", 0.1},
    {"track", "text", 0.1},
};

// Linear, case-sensitive search. Count doubles as the "not found" result, so callers check for it
// before asking for a value.
QX::Token tokenNamed(const QString& name)
{
    for (int i = 0; i < QX::tokenCount(); ++i)
        if (QX::name(QX::Token(i)) == name)
            return QX::Token(i);
    return QX::Token::Count;
}

QColor rgbA(const char* hex, double alpha)
{
    // Text that is not a number, including one with a hash, yields 0 and so black, with no error.
    // E8641A splits into 232, 100 and 26.
    const uint v = QByteArray(hex).toUInt(nullptr, 16);
    QColor c = QColor::fromRgb(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff));
    c.setAlphaF(float(alpha));
    return c;
}

bool sameColour(const QColor& a, const QColor& b)
{
    // rgb() leaves alpha out, so alpha is compared separately. QColor stores it as an integer,
    // hence the tolerance, which is still finer than one 8-bit step (about 0.0039).
    return a.rgb() == b.rgb() && qAbs(a.alphaF() - b.alphaF()) < 1e-3;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstReadsFromThreadsAgree()
    {
        // Runs first: the table is built once, by whichever thread reads first.
        std::atomic<int> ready{0};
        QRgb seen[4] = {};
        std::thread threads[4];
        for (int i = 0; i < 4; ++i)
            threads[i] = std::thread([&, i] {
                ++ready;
                // Spins until all four threads have arrived, so that their first reads overlap as
                // closely as possible.
                while (ready < 4) {
                }
                // Each thread writes only its own element, so the array needs no lock; the joins
                // below make the results visible to the main thread.
                seen[i] = QX::value(QX::Token::Bg, QX::Appearance::Dark).rgba();
            });
        for (auto& t : threads)
            t.join();
        // Compared only after the joins: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable would end the process.
        for (QRgb s : seen)
            QCOMPARE(s, qRgb(0x0C, 0x12, 0x20));
    }

    void hexReadsLikeTheScanner_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("plain") << "E8641A" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("hash") << "#E8641A" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("lower case") << "e8641a" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("two hashes read no number") << "##E8641A" << QColor(0, 0, 0);
        QTest::newRow("leading blanks") << " \t\nE8641A" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("blanks after the hash") << "#  E8641A" << QColor(0xE8, 0x64, 0x1A);
        // Only a hash in first position is skipped; after a blank it stops the number before any
        // digit, leaving black.
        QTest::newRow("blank before the hash") << " #E8641A" << QColor(0, 0, 0);
        QTest::newRow("0x prefix") << "0xE8641A" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("0X prefix after hash") << "#0XE8641A" << QColor(0xE8, 0x64, 0x1A);
        QTest::newRow("0x and nothing") << "0x" << QColor(0, 0, 0);
        QTest::newRow("stops at first non-hex") << "12zz34" << QColor(0, 0, 0x12);
        QTest::newRow("trailing text ignored") << "E8641A is orange" << QColor(0xE8, 0x64, 0x1A);
        // The leading 80 is not taken as alpha: the test body expects an opaque colour for every
        // row.
        QTest::newRow("eight digits keep the low 24 bits") << "80E8641A" << QColor(0xE8, 0x64, 0x1A);
        // Read as the number 0x000FFF, which gives red 0, green 0x0F and blue 0xFF.
        QTest::newRow("short form not expanded") << "FFF" << QColor(0, 0x0F, 0xFF);
        QTest::newRow("empty") << "" << QColor(0, 0, 0);
        QTest::newRow("hash only") << "#" << QColor(0, 0, 0);
        QTest::newRow("not a digit") << "GGGGGG" << QColor(0, 0, 0);
        QTest::newRow("overflow saturates") << "1FFFFFFFFFFFFFFFFF" << QColor(0xFF, 0xFF, 0xFF);
        // Seventeen digits starting with F exceed 64 bits, so this saturates like the row above
        // and the low 24 bits are all ones, giving white.
        QTest::newRow("seventeen digits, high one dropped") << "F0000000000E8641A" << QColor(0xFF, 0xFF, 0xFF);
    }

    void hexReadsLikeTheScanner()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor c = QX::hex(text);
        QCOMPARE(c.rgb(), expected.rgb());
        QCOMPARE(c.alphaF(), 1.0f);
    }

    void hexAReplacesAlpha()
    {
        for (const char* text : {"0F1E33", "#FFE9E0", "", "80FFFFFF"}) {
            const QColor c = QX::hexA(QString::fromLatin1(text), 0.09);
            QCOMPARE(c.rgb(), QX::hex(QString::fromLatin1(text)).rgb());
            // The bound is tighter than 8-bit alpha allows: 0.09 would round to 23/255, about
            // 0.0902, and miss by roughly 0.0002.
            QVERIFY(qAbs(c.alphaF() - 0.09) < 1e-4);
        }
    }

    void everyTokenHasItsLightAndDarkValue()
    {
        QCOMPARE(QX::tokenCount(), 63);
        // 58 fixed rows plus 5 derived ones. A new token needs a row in one of the tables and a
        // higher count in both checks.
        QCOMPARE(int(std::size(kPairs) + std::size(kDerived)), 63);
        for (const Pair& p : kPairs) {
            const QX::Token t = tokenNamed(QString::fromLatin1(p.name));
            QVERIFY2(t != QX::Token::Count, p.name);
            QVERIFY2(sameColour(QX::value(t, QX::Appearance::Light), rgbA(p.light, p.lightAlpha)), p.name);
            QVERIFY2(sameColour(QX::value(t, QX::Appearance::Dark), rgbA(p.dark, p.darkAlpha)), p.name);
        }
        for (const Derived& d : kDerived) {
            const QX::Token t = tokenNamed(QString::fromLatin1(d.name));
            const QX::Token base = tokenNamed(QString::fromLatin1(d.base));
            QVERIFY2(t != QX::Token::Count && base != QX::Token::Count, d.name);
            for (auto a : {QX::Appearance::Light, QX::Appearance::Dark}) {
                const QColor b = QX::value(base, a);
                // name() gives "#rrggbb" without alpha; mid(1) drops the hash that rgbA cannot
                // read. The base's own alpha plays no part.
                QVERIFY2(sameColour(QX::value(t, a), rgbA(qPrintable(b.name().mid(1)), d.factor)), d.name);
            }
        }
        // Order of declaration is part of the palette (the swatch page shows it).
        QCOMPARE(QX::instance()->tokenNames().first(), QStringLiteral("bg"));
        QCOMPARE(QX::instance()->tokenNames().last(), QStringLiteral("psDir"));
    }

    void propertiesFollowTheAppearance()
    {
        QX* theme = QX::instance();
        // Set before the spy exists, so a change from whatever appearance was left behind is not
        // counted.
        theme->setAppearance(QX::Appearance::Light);
        QSignalSpy changed(theme, &QX::changed);
        QCOMPARE(theme->orange(), QColor(0xE8, 0x64, 0x1A));
        // Read by name through the meta-object, the way QML reaches it, rather than through the
        // C++ getter.
        QCOMPARE(theme->property("redBg").value<QColor>(), rgbA("E5484D", 0.1));
        theme->setAppearance(QX::Appearance::Dark);
        QCOMPARE(changed.size(), 1);
        QVERIFY(theme->dark());
        QCOMPARE(theme->orange(), QColor(0xF2, 0x80, 0x3A));
        QCOMPARE(theme->property("redBg").value<QColor>(), rgbA("F26670", 0.1));
        QCOMPARE(theme->colorNamed(QStringLiteral("fndLine")), rgbA("FFE9E0", 0.09));
        // An unknown name gives an invalid colour, which callers can tell apart from black.
        QVERIFY(!theme->colorNamed(QStringLiteral("nope")).isValid());
        theme->setAppearance(QX::Appearance::Dark);
        // Setting the appearance it already has must not signal again.
        QCOMPARE(changed.size(), 1);
        theme->setAppearance(QX::Appearance::Light);
        QCOMPARE(changed.size(), 2);

        QSignalSpy motion(theme, &QX::reduceMotionChanged);
        theme->setReduceMotion(true);
        theme->setReduceMotion(true);
        // Two identical calls give one signal, which also requires reduced motion to have been off
        // beforehand.
        QCOMPARE(motion.size(), 1);
        theme->setReduceMotion(false);
    }

};

// Runs on a QCoreApplication, so no display is needed; colours and signals work without one.
QTEST_GUILESS_MAIN(TestTheme)
#include "test_ui_theme.moc"
