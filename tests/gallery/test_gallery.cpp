/*
 * Runs the gallery executable as a separate process and checks the images it writes. Setup asks it
 * for its page names, then has it render into one temporary folder; the later slots load those PNG
 * files by page and appearance and probe pixels at fixed places. The expected colours and symbol
 * names come from the linked code, while the cell sizes are written out here, so a change to a
 * page's layout needs the same change in its slot. One slot starts the gallery again with an
 * unknown page and expects it to fail.
 */
#include "QX.h"
#include "Symbols.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kGallery = QStringLiteral(VUSK_BUILD_DIR "/bin/vusk-gallery");

// What the window ground shows through a translucent colour.
QRgb over(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    // Plain source-over blending for one channel: 0 at alpha 0.2 over 255 gives 0 * 0.2 + 255 *
    // 0.8 = 204.
    auto mix = [a](int t, int g) { return int(std::lround(t * a + g * (1 - a))); };
    return qRgb(mix(top.red(), ground.red()), mix(top.green(), ground.green()), mix(top.blue(), ground.blue()));
}

// Compares channel by channel and ignores alpha. The default of 2 leaves room for rounding in the
// blend; 0 asks for the exact colour.
bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString hexOf(QRgb c)
{
    return QColor(c).name();
}

} // namespace

// Runs the real gallery executable once over every page and looks at what it wrote.
class TestGallery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_out;
    QStringList m_pages;

    // "swatches-tokens" and "dark" load swatches-tokens-dark.png. A missing or unreadable file
    // gives a null image, which the callers check before they read pixels.
    QImage page(const QString& name, const char* appearance)
    {
        return QImage(m_out.filePath(QStringLiteral("%1-%2.png").arg(name, QLatin1String(appearance))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QProcess list;
        list.start(kGallery, {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60000));
        // The line feed at the end of the list would otherwise add an empty page name.
        m_pages = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(m_pages.contains(QStringLiteral("swatches-tokens")));
        QVERIFY(m_pages.contains(QStringLiteral("symbols-all")));

        QProcess gallery;
        gallery.setProcessChannelMode(QProcess::ForwardedChannels);
        gallery.start(kGallery, {QStringLiteral("--out"), m_out.path()});
        // Every page in two appearances takes minutes on a busy machine: wait for the end itself,
        // bounded by the test's own time limit.
        QVERIFY(gallery.waitForFinished(-1));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(gallery.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gallery.exitCode(), 0);
    }

    void everyPageRendersInBothAppearances()
    {
        for (const QString& name : std::as_const(m_pages)) {
            QVERIFY2(name.contains(u'-'), qPrintable(name + QStringLiteral(" is not named <component>-<state>")));
            for (const char* appearance : {"light", "dark"}) {
                const QImage image = page(name, appearance);
                QVERIFY2(!image.isNull() && image.width() > 0 && image.height() > 0,
                         qPrintable(name + QLatin1Char('-') + QLatin1String(appearance)));
                // A page that drew nothing is one flat colour.
                const QRgb first = image.pixel(0, 0);
                bool drawn = false;
                // Looks at every second pixel both ways, and `!drawn` in both conditions ends the
                // two loops at the first difference.
                for (int y = 0; y < image.height() && !drawn; y += 2)
                    for (int x = 0; x < image.width() && !drawn; x += 2)
                        drawn = image.pixel(x, y) != first;
                QVERIFY2(drawn, qPrintable(name + QStringLiteral(" is blank in ") + QLatin1String(appearance)));
            }
        }
    }

    void unknownPageFails()
    {
        QProcess gallery;
        gallery.start(kGallery, {QStringLiteral("--out"), m_out.path(), QStringLiteral("--page"),
                                 QStringLiteral("no-such-page")});
        QVERIFY(gallery.waitForFinished(60000));
        QVERIFY(gallery.exitCode() != 0);
        // The channels are not forwarded in this run, so the error text can be read back; it must
        // name the page asked for.
        QVERIFY(gallery.readAllStandardError().contains("no-such-page"));
    }

    void swatchesShowTheTokenValues_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(QX::Appearance::Light);
        QTest::newRow("dark") << int(QX::Appearance::Dark);
    }

    void swatchesShowTheTokenValues()
    {
        QFETCH(int, appearance);
        const auto a = QX::Appearance(appearance);
        const QImage image = page(QStringLiteral("swatches-tokens"), a == QX::Appearance::Dark ? "dark" : "light");
        QVERIFY(!image.isNull());
        const QColor ground = QX::value(QX::Token::Bg, a);
        // Every expected colour below is blended over this ground, so the ground itself is held to
        // the exact value first.
        QVERIFY(near(image.pixel(image.width() - 2, image.height() - 2), ground.rgb(), 0));
        for (int i = 0; i < QX::tokenCount(); ++i) {
            // Swatches stand eight to a row in cells of 120 by 56. Token 10 is in column 2, row 1,
            // so its probe is (300, 76).
            const QPoint probe((i % 8) * 120 + 60, (i / 8) * 56 + 20);
            const QRgb expected = over(QX::value(QX::Token(i), a), ground);
            const QRgb seen = image.pixel(probe);
            QVERIFY2(near(seen, expected),
                     qPrintable(QStringLiteral("%1: %2, expected %3")
                                    .arg(QX::name(QX::Token(i)), hexOf(seen), hexOf(expected))));
        }
    }

    void everySymbolDrawsInk()
    {
        const QStringList names = Symbols::names();
        for (const char* appearance : {"light", "dark"}) {
            const QImage image = page(QStringLiteral("symbols-all"), appearance);
            QVERIFY(!image.isNull());
            const QRgb ground = image.pixel(0, image.height() - 1);
            for (int i = 0; i < names.size(); ++i) {
                // The box is 24 pixels square and centred in a cell 120 wide: symbol 9 has its
                // corner at (168, 72). The page must draw the symbols in the order of
                // Symbols::names(), or a failure names the wrong one.
                const QRect box((i % 8) * 120 + 48, (i / 8) * 64 + 8, 24, 24);
                int ink = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ink += near(image.pixel(x, y), ground, 40) ? 0 : 1;
                // A pixel is ink when some channel is more than 40 away from the ground, so faint
                // edges do not count. 12 of the 576 pixels are enough for a thin symbol.
                QVERIFY2(ink >= 12, qPrintable(names.at(i) + QStringLiteral(" draws %1 pixels").arg(ink)));
            }
        }
    }

    void emojiDrawInColour()
    {
        for (const char* appearance : {"light", "dark"}) {
            const QImage image = page(QStringLiteral("fonts-samples"), appearance);
            QVERIFY(!image.isNull());
            // The check mark's green square, not a monochrome outline of the text colour.
            int green = 0;
            for (int y = 160; y < 192; ++y)
                for (int x = 8; x < 40; ++x) {
                    const QRgb p = image.pixel(x, y);
                    // Green must lead both other channels by more than 40: (60, 180, 75) counts,
                    // while a grey never does because its channels are equal.
                    green += qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40 ? 1 : 0;
                }
            // The area probed is 32 by 32, so just over 100 of 1024 pixels must be green.
            QVERIFY2(green > 100, qPrintable(QStringLiteral("%1: %2 green pixels").arg(QLatin1String(appearance)).arg(green)));
        }
    }
};

// No GUI application is needed here: QImage loads and reads pixels without one, and the drawing
// happens in the gallery's own process.
QTEST_GUILESS_MAIN(TestGallery)
#include "test_gallery.moc"
