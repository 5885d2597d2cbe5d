#include <QtTest>

#include <QQuickItem>
#include <QQuickWindow>

#include "Shadow.h"

// The shadow is drawn from a cached nine-patch by plain image nodes, so it shows on the software
// scene graph, where graphical effects draw nothing.
class TestShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void ninePatchIsBlurredAndShared()
    {
        const QColor scrim = QColor::fromRgbF(0.06f, 0.12f, 0.2f, 0.42f);
        const int before = Shadow::cachedImages();
        const QImage patch = Shadow::ninePatch(12, 10, scrim, 1);
        QCOMPARE(Shadow::cachedImages(), before + 1);

        const int m = int(Shadow::margin(12, 10));
        QCOMPARE(patch.width(), 2 * m + 1);
        QCOMPARE(patch.height(), 2 * m + 1);
        // Fully inside the shape the shadow has the colour's own alpha; at the outer edge nothing.
        QCOMPARE(qAlpha(patch.pixel(m, m)), qRound(0.42 * 255));
        QVERIFY(qAlpha(patch.pixel(0, 0)) <= 1);
        QVERIFY(qAlpha(patch.pixel(m, 0)) <= 2);
        // Blurred: the alpha falls off smoothly across the shape's edge, and symmetrically.
        const int edge = int(Shadow::spread(10));
        const int a = qAlpha(patch.pixel(m, edge));
        QVERIFY2(qAbs(a - 0.42 * 255 / 2) < 6, qPrintable(QString::number(a)));
        QCOMPARE(patch.pixel(m, edge), patch.pixel(edge, m));
        QCOMPARE(patch.pixel(3, 5), patch.pixel(2 * m - 3, 2 * m - 5));

        // The same key gives the same image without making another.
        QCOMPARE(Shadow::ninePatch(12, 10, scrim, 1).cacheKey(), patch.cacheKey());
        QCOMPARE(Shadow::cachedImages(), before + 1);
        Shadow::ninePatch(12, 10, Qt::black, 1);
        QCOMPARE(Shadow::cachedImages(), before + 2);
    }

    void drawsOnTheSoftwareBackend()
    {
        QQuickWindow window;
        window.setColor(Qt::white);
        window.resize(300, 240);

        auto *shadow = new Shadow(window.contentItem());
        shadow->setPosition({50, 50});
        shadow->setSize({200, 100});
        shadow->setRadius(12);
        shadow->setBlur(10);
        shadow->setOffsetY(8);
        shadow->setColor(QColor(0, 0, 0, 150));
        auto *card = new QQuickItem(window.contentItem()); // the shadow shows around the card
        card->setPosition({50, 50});
        card->setSize({200, 100});

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QImage shot;
        QTRY_VERIFY((shot = window.grabWindow()).pixelColor(150, 100) != Qt::white);

        const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
        QVERIFY2(grey(150, 100) < 200, "under the shape");
        QVERIFY2(grey(150, 160) < grey(150, 45), "offset downwards: darker below than above");
        QVERIFY2(grey(150, 175) < 255, "blur reaches past the shape");
        QCOMPARE(grey(150, 230), 255); // beyond the blur's reach
        QCOMPARE(grey(5, 5), 255);
        // Left and right mirror each other (pixel x mirrors to 299 - x).
        for (int x = 30; x < 60; x += 4)
            QVERIFY(qAbs(grey(x, 100) - grey(299 - x, 100)) <= 2);
    }
};

QTEST_MAIN(TestShadow)
#include "test_ui_shadow.moc"
