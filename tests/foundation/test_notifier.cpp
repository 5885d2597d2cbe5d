#include "Notifier.h"
#include "VuskLog.h"

#include "FakeNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTest>

class TestNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyShortening_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString a300(300, QLatin1Char('a'));
        QTest::newRow("300 characters") << a300 << QString(240, QLatin1Char('a'));
        QTest::newRow("blanks only") << "  \n\t \n"
                                     << "";
        QTest::newRow("trim then keep 240") << "\n  " + QString(240, QLatin1Char('b')) + "  \n"
                                            << QString(240, QLatin1Char('b'));
        const QString endsInBlank = QString(239, QLatin1Char('c')) + QLatin1String(" tail");
        QTest::newRow("cut ends in a blank")
            << endsInBlank << QString(239, QLatin1Char('c')) + QLatin1Char(' ');
        // e + combining acute accent is one character; so is a flag made of two regional indicators.
        QString accents;
        for (int i = 0; i < 250; ++i)
            accents += QStringLiteral("e\u0301");
        QTest::newRow("combining marks") << accents << accents.left(480);
        QString flags;
        for (int i = 0; i < 250; ++i)
            flags += QStringLiteral("\U0001F1E7\U0001F1F7");
        QTest::newRow("flags") << flags << flags.left(240 * 4);
    }

    void bodyShortening()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(Notifier::shortenedBody(body), expected);
    }

    void reachesTheNotificationServer()
    {
        QDBusConnection server =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake"));
        QVERIFY(server.isConnected());
        FakeNotifications fake;
        QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

        const QString longTitle(300, QLatin1Char('T'));
        Notifier::shared().notify(longTitle, QStringLiteral("  ") + QString(300, QLatin1Char('x')));
        Notifier::shared().notify(QStringLiteral("Tarefa"), QStringLiteral("pronto"));
        QTRY_COMPARE(fake.shown.size(), 2);
        QCOMPARE(fake.shown[0].summary, longTitle);
        QCOMPARE(fake.shown[0].body, QString(240, QLatin1Char('x')));
        QCOMPARE(fake.shown[0].replaces, 0u);
        QCOMPARE(fake.shown[0].app, QStringLiteral("Vandrelis Vusk"));
        QCOMPARE(fake.shown[1].body, QStringLiteral("pronto"));

        server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }

    void missingServerIsLoggedAndIgnored()
    {
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        Notifier::shared().notify(QStringLiteral("t"), QStringLiteral("segredo do corpo"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                VuskLog::flush();
                QFile f(VuskLog::path());
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("[erro] notificação não entregue");
            }(),
            10000);
        VuskLog::flush();
        QFile f(VuskLog::path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("segredo do corpo"));
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
