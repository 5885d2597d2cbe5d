#include <QtTest>

#include "ElapsedTicker.h"
#include "QX.h"
#include "UiSetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <limits>

class TestElapsed : public QObject
{
    Q_OBJECT

private:
    qint64 m_now = 0;

private Q_SLOTS:
    void initTestCase() { UiSetup::prepareApplication(); }

    void init()
    {
        ElapsedTicker::instance()->setClock([this] { return m_now; });
    }
    void cleanup() { ElapsedTicker::instance()->setClock({}); }

    void format_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("nine") << 9.0 << "0:09";
        QTest::newRow("just under a second") << 0.999 << "0:00";
        QTest::newRow("59.9 truncates") << 59.9 << "0:59";
        QTest::newRow("61") << 61.0 << "1:01";
        QTest::newRow("one hour, no hours field") << 3600.0 << "60:00";
        QTest::newRow("100 min 5 s") << 6005.0 << "100:05";
        QTest::newRow("negative (future start)") << -42.5 << "0:00";
        QTest::newRow("negative zero") << -0.0 << "0:00";
        QTest::newRow("NaN") << std::nan("") << "0:00";
        QTest::newRow("-inf") << -inf << "0:00";
        QTest::newRow("+inf holds at the bound") << inf << "153722867280912930:07";
        QTest::newRow("1e300 holds at the bound") << 1e300 << "153722867280912930:07";
        QTest::newRow("exactly 2^63") << 9223372036854775808.0 << "153722867280912930:07";
        QTest::newRow("largest double below 2^63") << 9223372036854774784.0 << "153722867280912913:04";
        QTest::newRow("-1e300") << -1e300 << "0:00";
    }
    void format()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatElapsed(seconds), text);
    }

    // The text changes exactly on the whole seconds after the start, whatever the start's
    // fraction of a second, and the ticker sleeps until that instant.
    void ticksOnWholeSecondsSinceStart()
    {
        const qint64 start = 1'700'000'000'123;
        ElapsedTicker *ticker = ElapsedTicker::instance();
        ElapsedCounter counter;
        counter.setStartedAt(QDateTime::fromMSecsSinceEpoch(start));

        m_now = start - 5000; // a start still ahead
        counter.setActive(true);
        QCOMPARE(ticker->activeCount(), 1);
        QCOMPARE(counter.text(), "0:00");
        QCOMPARE(ticker->nextWake(), start + 1000);

        struct Step { qint64 at; const char *text; qint64 nextWake; };
        const Step steps[] = {
            {start, "0:00", start + 1000},
            {start + 999, "0:00", start + 1000}, // an early wake changes nothing and sleeps again
            {start + 1000, "0:01", start + 2000},
            {start + 1400, "0:01", start + 2000},
            {start + 59'900, "0:59", start + 60'000},
            {start + 61'000, "1:01", start + 62'000},
            {start + 3'600'000, "60:00", start + 3'601'000},
            {start + 6'005'000, "100:05", start + 6'006'000},
        };
        QSignalSpy changes(&counter, &ElapsedCounter::textChanged);
        for (const Step &s : steps) {
            m_now = s.at;
            ticker->tick();
            QCOMPARE(counter.text(), QString::fromLatin1(s.text));
            QCOMPARE(ticker->nextWake(), s.nextWake);
        }
        // Only real changes reach the label.
        QCOMPARE(changes.count(), 5);

        counter.setActive(false);
        QCOMPARE(ticker->activeCount(), 0);
        QCOMPARE(ticker->nextWake(), -1);
    }

    // Labels with different starts share the one ticker, which wakes for the nearest change;
    // a label that leaves stops costing wakes, and with none left the ticker is idle.
    void oneTickerForManyLabels()
    {
        ElapsedTicker *ticker = ElapsedTicker::instance();
        m_now = 1'000'000;
        ElapsedCounter a, b;
        a.setStartedAt(QDateTime::fromMSecsSinceEpoch(990'200)); // 9.8 s ago, next change in 0.2 s
        b.setStartedAt(QDateTime::fromMSecsSinceEpoch(999'500)); // 0.5 s ago, next change in 0.5 s
        a.setActive(true);
        b.setActive(true);
        QCOMPARE(ticker->activeCount(), 2);
        QCOMPARE(a.text(), "0:09");
        QCOMPARE(b.text(), "0:00");
        QCOMPARE(ticker->nextWake(), 1'000'200);

        m_now = 1'000'200;
        ticker->tick();
        QCOMPARE(a.text(), "0:10");
        QCOMPARE(ticker->nextWake(), 1'000'500);

        a.setActive(false);
        QCOMPARE(ticker->activeCount(), 1);
        m_now = 1'000'500;
        ticker->tick();
        QCOMPARE(b.text(), "0:01");
        QCOMPARE(a.text(), "0:10"); // left alone while inactive
        QCOMPARE(ticker->nextWake(), 1'001'500);

        // A new start re-aligns the label at once.
        b.setStartedAt(QDateTime::fromMSecsSinceEpoch(1'000'400));
        QCOMPARE(b.text(), "0:00");
        QCOMPARE(ticker->nextWake(), 1'001'400);

        b.setActive(false);
        QCOMPARE(ticker->nextWake(), -1);

        // A label without a start shows 0:00 and never joins the ticker.
        ElapsedCounter none;
        none.setActive(true);
        QCOMPARE(none.text(), "0:00");
        QCOMPARE(ticker->activeCount(), 0);
    }

    // Starts and clocks at the ends of the range neither overflow nor stall the ticker.
    void extremeStartsStayDefined()
    {
        ElapsedTicker *ticker = ElapsedTicker::instance();
        const QDateTime farPast = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
        const QDateTime farFuture = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2);
        QVERIFY(farPast.isValid());
        QVERIFY(farFuture.isValid());

        ElapsedCounter past, future;
        past.setStartedAt(farPast);
        future.setStartedAt(farFuture);
        m_now = std::numeric_limits<qint64>::max() / 2 + 5;
        past.setActive(true);
        QCOMPARE(past.text(), formatElapsed((double(m_now) - double(farPast.toMSecsSinceEpoch())) / 1000));
        QVERIFY(ticker->nextWake() > m_now);

        m_now = std::numeric_limits<qint64>::min() / 2;
        future.setActive(true);
        QCOMPARE(future.text(), "0:00");
        QVERIFY(ticker->nextWake() > m_now);
        ticker->tick();
        past.setActive(false);
        future.setActive(false);
        QCOMPARE(ticker->nextWake(), -1);
    }

    // The label as views use it: its text follows the injected clock on the whole seconds since
    // its start, and it leaves the shared ticker while it is hidden.
    void labelFollowsTheTickerWhileShown()
    {
        const qint64 start = 1'700'000'000'500;
        m_now = start + 74'999;
        QQmlEngine engine;
        UiSetup::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vusk.Ui\nElapsedLabel {}", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *label = qobject_cast<QQuickItem *>(object.get());
        label->setProperty("startedAt", QDateTime::fromMSecsSinceEpoch(start));

        ElapsedTicker *ticker = ElapsedTicker::instance();
        QCOMPARE(ticker->activeCount(), 0); // not on screen yet
        QQuickWindow window;
        label->setParentItem(window.contentItem());
        window.resize(80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(ticker->activeCount(), 1);
        QCOMPARE(label->property("text").toString(), "1:14");
        QCOMPARE(ticker->nextWake(), start + 75'000);
        QCOMPARE(label->property("color").value<QColor>(), QX::instance()->muted());
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), 11);

        m_now = start + 75'000;
        ticker->tick();
        QCOMPARE(label->property("text").toString(), "1:15");

        label->setVisible(false);
        QCOMPARE(ticker->activeCount(), 0);
        QCOMPARE(ticker->nextWake(), -1);
        m_now = start + 200'000;
        label->setVisible(true); // back on screen it shows the time at once
        QCOMPARE(label->property("text").toString(), "3:20");
        QCOMPARE(ticker->activeCount(), 1);

        window.hide();
        QCOMPARE(ticker->activeCount(), 0);
    }
};

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
QTEST_MAIN(TestElapsed)
#include "test_ui_elapsed.moc"
