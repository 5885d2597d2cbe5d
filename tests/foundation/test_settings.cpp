/*
 * Tests two stored switches through the shared VuskSettings object, including what happens when
 * its file is changed or removed from outside. The tests set values through the object or edit the
 * file directly, then compare the getters, the emitted signals and the stored text. The object
 * lives through the whole run, so values carry over from one test to the next and the order of
 * declaration matters. Outside edits are noticed only while events are processed, which the spies'
 * wait() provides.
 */
#include "EventWait.h"
#include "VuskSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Has to run first: later tests write both keys, after which neither would be absent.
    void defaultsAreOffAndNothingIsWritten()
    {
        auto& s = VuskSettings::shared();
        QCOMPARE(s.autoApproveAll(), false);
        QCOMPARE(s.takeoverEnabled(), false);
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                      QStringLiteral("Vusk"));
        // contains() tells an absent key from a stored false, which the getters above cannot do.
        QVERIFY(!raw.contains(QLatin1String(VuskSettings::kAutoApproveAllKey)));
        QVERIFY(!raw.contains(QLatin1String(VuskSettings::kTakeoverEnabledKey)));
    }

    void everyWriteIsStoredAndAnnounced()
    {
        auto& s = VuskSettings::shared();
        // Spies record only what is emitted after they are made, so they are set up before the
        // setters run.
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
        // A missing key would also read as false below, so its presence is checked separately.
        QVERIFY(raw.contains(QLatin1String(VuskSettings::kAutoApproveAllKey)));
        QCOMPARE(raw.value(QLatin1String(VuskSettings::kAutoApproveAllKey)).toBool(), false);
    }

    // The values the app holds stay the truth: another program's "on" is not read even before the
    // watch reports it, and the file then holds the app's values again.
    void outsideOnIsNotReadBeforeTheWatchSeesIt()
    {
        auto& s = VuskSettings::shared();
        s.setAutoApproveAll(false);
        // Made after the setter, so that its own announcement does not count towards the zero
        // expected below.
        QSignalSpy outside(&s, &VuskSettings::outsideChange);
        QSignalSpy approve(&s, &VuskSettings::autoApproveAllChanged);
        QFile file(s.fileName());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The previous test left takeover on, so only autoApproveAll differs from the held values.
        // That is why the report names that key alone, although both lines say true.
        file.write("[General]\nqx.autoApproveAll=true\nqx.takeoverEnabled=true\n");
        file.close();
        // No events have been processed since the write, so the object cannot have been told of it
        // yet.
        QCOMPARE(s.autoApproveAll(), false);
        QVERIFY(outside.wait(kEventWaitMs));
        QCOMPARE(outside.first().at(0).toStringList(), QStringList{VuskSettings::kAutoApproveAllKey});
        QCOMPARE(outside.first().at(1).toStringList(), QStringList());
        QCOMPARE(s.autoApproveAll(), false);
        QCOMPARE(s.takeoverEnabled(), true);
        QCOMPARE(approve.count(), 0);
        // Opening by name again reads whatever file now stands at the path. By the time the report
        // has arrived, it must already hold false for autoApproveAll.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("qx.autoApproveAll=false") && text.contains("qx.takeoverEnabled=true"),
                 text.constData());
    }

    // Off is the safe side: a removed file, or a removed folder, turns the switches off.
    void removedFileTurnsTheSwitchesOff()
    {
        auto& s = VuskSettings::shared();
        s.setAutoApproveAll(true);
        s.setTakeoverEnabled(true);
        // Both switches are turned on first, so the removal has two values to change and both keys
        // land in the second list, with the first list empty.
        QSignalSpy outside(&s, &VuskSettings::outsideChange);
        QSignalSpy takeover(&s, &VuskSettings::takeoverEnabledChanged);
        QVERIFY(QDir(QFileInfo(s.fileName()).absolutePath()).removeRecursively());
        QVERIFY(outside.wait(kEventWaitMs));
        QCOMPARE(outside.first().at(0).toStringList(), QStringList());
        QCOMPARE(outside.first().at(1).toStringList(),
                 QStringList({VuskSettings::kAutoApproveAllKey, VuskSettings::kTakeoverEnabledKey}));
        QCOMPARE(s.autoApproveAll(), false);
        QCOMPARE(s.takeoverEnabled(), false);
        QCOMPARE(takeover.count(), 1);
        QCOMPARE(takeover.first().first().toBool(), false);

        // The folder made again later, with an "on" in it, is watched from its parent.
        QVERIFY(QDir().mkpath(QFileInfo(s.fileName()).absolutePath()));
        QFile file(s.fileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nqx.takeoverEnabled=true\n");
        file.close();
        QVERIFY(outside.wait(kEventWaitMs));
        // The spy still holds the report of the removal, so the new one is the last entry.
        // Takeover was held as off, so the true in the file counts as an outside "on" and is not
        // taken over.
        QCOMPARE(outside.last().at(0).toStringList(), QStringList{VuskSettings::kTakeoverEnabledKey});
        QCOMPARE(s.takeoverEnabled(), false);
    }
};

// QSignalSpy::wait runs an event loop, for which the QCoreApplication made by this macro is
// enough.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
