#include "AccessibilityEngine.h"
#include "CapabilityOutcome.h"

#include <QtTest>

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCallIsNotImplemented_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::newRow("empty") << QJsonObject();
        QTest::newRow("anything") << QJsonObject{{"role", "button"}, {"id", 3}};
    }

    void everyCallIsNotImplemented()
    {
        QFETCH(QJsonObject, params);
        AccessibilityEngine engine;
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(outcomeOf(engine.snapshot(params)).errorText(),
                     QStringLiteral("[not_implemented] Accessibility.snapshot (F4)"));
            QCOMPARE(outcomeOf(engine.performAction(params)).errorText(),
                     QStringLiteral("[not_implemented] Accessibility.performAction (F4)"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAccessibility)
#include "test_accessibility.moc"
