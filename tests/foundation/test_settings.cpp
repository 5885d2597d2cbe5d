#include "VuskSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreOffAndNothingIsWritten()
    {
        auto& s = VuskSettings::shared();
        QCOMPARE(s.autoApproveAll(), false);
        QCOMPARE(s.takeoverEnabled(), false);
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                      QStringLiteral("Vusk"));
        QVERIFY(!raw.contains(QLatin1String(VuskSettings::kAutoApproveAllKey)));
        QVERIFY(!raw.contains(QLatin1String(VuskSettings::kTakeoverEnabledKey)));
    }

    void everyWriteIsStoredAndAnnounced()
    {
        auto& s = VuskSettings::shared();
        QSignalSpy takeover(&s, &VuskSettings::takeoverEnabledChanged);
        QSignalSpy approve(&s, &VuskSettings::autoApproveAllChanged);

        s.setTakeoverEnabled(true);
        QCOMPARE(s.takeoverEnabled(), true);
        s.setAutoApproveAll(false); // same value: still written and announced
        QCOMPARE(takeover.count(), 1);
        QCOMPARE(takeover.first().first().toBool(), true);
        QCOMPARE(approve.count(), 1);

        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                      QStringLiteral("Vusk"));
        QCOMPARE(raw.value(QLatin1String(VuskSettings::kTakeoverEnabledKey)).toBool(), true);
        QVERIFY(raw.contains(QLatin1String(VuskSettings::kAutoApproveAllKey)));
        QCOMPARE(raw.value(QLatin1String(VuskSettings::kAutoApproveAllKey)).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
