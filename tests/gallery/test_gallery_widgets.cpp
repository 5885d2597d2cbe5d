#include "QX.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kGallery = QStringLiteral(VUSK_BUILD_DIR "/bin/vusk-gallery");

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

int countNear(const QImage &image, const QRect &box, QRgb colour, int tolerance)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

QX::Appearance appearanceOf(const char *name)
{
    return qstrcmp(name, "dark") == 0 ? QX::Appearance::Dark : QX::Appearance::Light;
}

} // namespace

// The shared widgets' gallery pages, rendered by the real gallery on the software backend.
class TestGalleryWidgets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_out;

    QImage page(const char *name, const char *appearance)
    {
        return QImage(m_out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(appearance))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QProcess gallery;
        gallery.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{QStringLiteral("--out"), m_out.path()};
        for (const char *name : {"shadow-cards", "indicators-live", "indicators-still", "copybutton-idle",
                                 "copybutton-copied"})
            args << QStringLiteral("--page") << QLatin1String(name);
        gallery.start(kGallery, args);
        QVERIFY(gallery.waitForFinished(100000));
        QCOMPARE(gallery.exitCode(), 0);
    }

    void appearance_data()
    {
        QTest::addColumn<QByteArray>("appearance");
        QTest::newRow("light") << QByteArray("light");
        QTest::newRow("dark") << QByteArray("dark");
    }

    // Under each card the ground is darkened, more below the card than above it (the offset),
    // on the software renderer where graphical effects would draw nothing.
    void shadowDraws_data() { appearance_data(); }
    void shadowDraws()
    {
        QFETCH(QByteArray, appearance);
        const QImage image = page("shadow-cards", appearance.constData());
        QVERIFY(!image.isNull());
        const QRgb ground = QX::value(QX::Token::Bg, appearanceOf(appearance.constData())).rgb();
        QVERIFY(near(image.pixel(image.width() - 1, image.height() - 1), ground, 0));
        for (int i = 0; i < 3; ++i) {
            const int cx = 40 + 260 * i + 100;
            const QRgb below = image.pixel(cx, 40 + 110 + 3);
            const QRgb above = image.pixel(cx, 40 - 3);
            QVERIFY2(qGray(below) + 2 < qGray(ground), qPrintable(QStringLiteral("card %1 below").arg(i)));
            QVERIFY2(qGray(below) < qGray(above), qPrintable(QStringLiteral("card %1 offset").arg(i)));
        }
    }

    // The still page draws the indicators in full colour at rest; the live page, drawn a moment
    // into the motion, differs from it where the indicators are and nowhere else.
    void indicatorsLiveAndStill_data() { appearance_data(); }
    void indicatorsLiveAndStill()
    {
        QFETCH(QByteArray, appearance);
        const auto a = appearanceOf(appearance.constData());
        const QImage still = page("indicators-still", appearance.constData());
        const QImage live = page("indicators-live", appearance.constData());
        QVERIFY(!still.isNull());
        QCOMPARE(live.size(), still.size());

        // Cells are 100 wide from x 10; each indicator is centred in its cell's top 36 pixels.
        const QRect dots(10 + 37, 10 + 12 + 9, 26, 6);
        QVERIFY(countNear(still, dots, QX::value(QX::Token::OrangeStrong, a).rgb(), 3) >= 3 * 16);
        const QRect glyph(10 + 400 + 42, 10 + 12 + 4, 16, 16);
        QVERIFY(countNear(still, glyph, QX::value(QX::Token::Orange, a).rgb(), 3) >= 30);

        int differing = 0;
        for (int y = 0; y < still.height(); ++y)
            for (int x = 0; x < still.width(); ++x)
                differing += near(still.pixel(x, y), live.pixel(x, y), 1) ? 0 : 1;
        QVERIFY2(differing > 40, qPrintable(QString::number(differing)));
        // The labels under the cells are the same on both pages.
        const QRect captions(0, 10 + 40, still.width(), 12);
        QCOMPARE(still.copy(captions), live.copy(captions));
    }

    // "Copiar" is drawn in the muted colour and "Copiado" in the done colour.
    void copyButtonColours_data() { appearance_data(); }
    void copyButtonColours()
    {
        QFETCH(QByteArray, appearance);
        const auto a = appearanceOf(appearance.constData());
        const QImage idle = page("copybutton-idle", appearance.constData());
        const QImage copied = page("copybutton-copied", appearance.constData());
        const QRgb ok = QX::value(QX::Token::Ok, a).rgb();
        const QRect all = idle.rect();
        QCOMPARE(countNear(idle, all, ok, 8), 0);
        QVERIFY(countNear(copied, QRect(0, 0, 210, all.height()), ok, 8) > 20); // the capsule variant
        QVERIFY(countNear(copied, QRect(210, 0, all.width() - 210, all.height()), ok, 8) > 20); // the bare one
    }
};

QTEST_GUILESS_MAIN(TestGalleryWidgets)
#include "test_gallery_widgets.moc"
