/*
 * Checks how SocketServer settles its pairing token and socket path, and the two static checks on
 * tokens and versions. The first test builds servers with and without a token argument; the others
 * run tables through the static functions and need no server.
 */
#include "SocketServer.h"

#include <QTest>

class TestPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenFromArgumentAndEnvironment()
    {
        // A null string is still an argument, so the token stays empty; a short one is taken as it
        // is.
        QCOMPARE(SocketServer(nullptr, QString()).pairingToken(), QString());
        QCOMPARE(SocketServer(nullptr, QStringLiteral("short")).pairingToken(), QStringLiteral("short"));
        // Without an argument the shared rule decides (its cases are tested with it).
        const QByteArray t32(32, 'k');
        // Nothing clears the variable again, so a server built later in this process without an
        // argument would see it too.
        qputenv("QX_VUSK_PAIRING_TOKEN", t32);
        QCOMPARE(SocketServer(nullptr).pairingToken(), QString::fromLatin1(t32));
        QCOMPARE(SocketServer(nullptr).socketPath(), ControlEndpoint::socketPath());
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        const QString t31(31, QLatin1Char('a')), t32(32, QLatin1Char('a')), t33(33, QLatin1Char('a'));
        const QString t64(64, QLatin1Char('a'));
        // Equality is not enough: below 32 characters the answer is false, which also covers two
        // empty tokens.
        QTest::newRow("31 equal") << t31 << t31 << false;
        QTest::newRow("32 equal") << t32 << t32 << true;
        // The shorter text is the start of the longer one, so only the length tells them apart.
        QTest::newRow("32 vs 33") << t32 << t33 << false;
        QTest::newRow("64 differ in last") << t64 << QString(t64).replace(63, 1, QLatin1Char('b')) << false;
        QTest::newRow("64 differ in first") << t64 << QString(t64).replace(0, 1, QLatin1Char('b')) << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }

    void constantTimeEquals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(SocketServer::constantTimeEquals(a, b), equal);
    }

    void majorMatches_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("matches");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.9.3") << "1.9.3" << true;
        // The first part that isn't empty counts, so a leading dot does no harm and dots alone
        // match nothing.
        QTest::newRow("leading dot") << ".1" << true;
        QTest::newRow("2.0.0") << "2.0.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dots only") << "..." << false;
        QTest::newRow("letter first") << "v1.0.0" << false;
        QTest::newRow("blank first") << " 1.0.0" << false;
    }

    void majorMatches()
    {
        QFETCH(QString, version);
        QFETCH(bool, matches);
        QCOMPARE(SocketServer::majorMatches(QString::fromLatin1(SocketServer::kProtocolVersion), version),
                 matches);
    }
};

QTEST_GUILESS_MAIN(TestPairing)
#include "test_pairing.moc"
