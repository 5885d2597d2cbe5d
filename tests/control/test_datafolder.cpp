/*
 * Checks what SocketServer keeps on disk and takes from the environment: its support directory,
 * socket path and pairing token, then its static helpers for random text, token comparison and
 * versions. The file tests write a token file with a chosen content and mode, start a server
 * without a token argument and look at both the token it reports and the file it leaves behind.
 * They create and delete files under the home directory the process sees, and they share that one
 * token file, which init() removes before each test.
 */
#include "SocketServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns 0 when the path can't be read, so comparing with a real mode also proves that the file
// or folder exists.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Drops the file type and keeps the permission bits: 0100600 becomes 0600.
    return st.st_mode & 07777;
}

QString tokenFilePath()
{
    return QDir::homePath() + QLatin1String("/.vandrelis-vusk/dev-pairing-token");
}

void writeTokenFile(const QByteArray& content, mode_t mode)
{
    QDir().mkpath(QDir::homePath() + QLatin1String("/.vandrelis-vusk"));
    QFile f(tokenFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // Set after writing, because the mode a new file gets depends on the umask, while chmod gives
    // exactly the one asked for.
    QVERIFY(::chmod(QFile::encodeName(tokenFilePath()).constData(), mode) == 0);
}

QByteArray readTokenFile()
{
    QFile f(tokenFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A generated token is 64 lowercase hex digits, which is 32 bytes at two digits each. None of the
// tokens written by the tests has this form, so a match means a new one was made.
bool isNewToken(const QString& token)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(token).hasMatch();
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so a variable or token left by one can't
    // decide the result of the next.
    void init()
    {
        qunsetenv("QX_VUSK_SOCKET");
        qunsetenv("QX_VUSK_PAIRING_TOKEN");
        QFile::remove(tokenFilePath());
    }

    void supportDirectoryIsOwnerOnly()
    {
        const QString dir = SocketServer::supportDirectory();
        QVERIFY(dir.endsWith(QLatin1String("/Vandrelis/Vusk")));
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(dir).path()), mode_t(0700));
    }

    void socketPath()
    {
        // An empty variable counts as unset and gives the default path.
        qputenv("QX_VUSK_SOCKET", "");
        QCOMPARE(SocketServer(nullptr, QString()).socketPath(),
                 SocketServer::supportDirectory() + "/vusk.sock");
        // A path that is set is used as it stands, without being made absolute.
        qputenv("QX_VUSK_SOCKET", "relative/dir/x.sock");
        QCOMPARE(SocketServer(nullptr, QString()).socketPath(), QStringLiteral("relative/dir/x.sock"));
    }

    void tokenFromArgumentAndEnvironment()
    {
        // A null string still counts as a given token: the server takes it and looks no further.
        // The same goes for one that is short.
        QCOMPARE(SocketServer(nullptr, QString()).pairingToken(), QString());
        QCOMPARE(SocketServer(nullptr, QStringLiteral("short")).pairingToken(), QStringLiteral("short"));

        const QByteArray t32(32, 'k');
        qputenv("QX_VUSK_PAIRING_TOKEN", t32);
        QCOMPARE(SocketServer(nullptr).pairingToken(), QString::fromLatin1(t32));

        // One character under the 32 that were enough above, so the variable is passed over. With
        // no token file either, a new token is made and written.
        qputenv("QX_VUSK_PAIRING_TOKEN", QByteArray(31, 'k'));
        const QString fromFile = SocketServer(nullptr).pairingToken();
        QVERIFY(isNewToken(fromFile));
        QCOMPARE(readTokenFile(), fromFile.toUtf8());
    }

    void tokenFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected"); // empty: a new token replaces the file
        const QByteArray t40(40, 'z');
        QTest::newRow("40 characters and a line end") << t40 + "\n" << 0600 << t40;
        QTest::newRow("blanks around") << "  " + t40 + " \r\n" << 0600 << t40;
        // Private and readable, but too short to be accepted.
        QTest::newRow("20 characters") << QByteArray(20, 'z') << 0600 << QByteArray();
        // Long enough, but the byte 0xff can't occur in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray(40, '\xff') << 0600 << QByteArray();
        // The content would do; the read permission for others alone makes the server replace it.
        QTest::newRow("readable by others") << t40 << 0644 << QByteArray();
        QTest::newRow("readable by the group") << t40 << 0640 << QByteArray();
    }

    void tokenFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        writeTokenFile(content, mode_t(mode));
        const QString token = SocketServer(nullptr).pairingToken();
        if (!expected.isEmpty()) {
            QCOMPARE(token.toUtf8(), expected);
            QCOMPARE(readTokenFile(), content); // left as it was
            return;
        }
        QVERIFY(isNewToken(token));
        QCOMPARE(readTokenFile(), token.toUtf8());
        // Also holds for the rows that began as 0644 or 0640: the new token must not keep the
        // wider mode of the old file.
        QCOMPARE(modeOf(tokenFilePath()), mode_t(0600));
        QCOMPARE(SocketServer(nullptr).pairingToken(), token); // kept for the next start
    }

    void newTokenFolderIsOwnerOnly()
    {
        // Other tests may have made this folder with the default mode, so it has to go for the
        // server to create it.
        QDir(QDir::homePath() + QLatin1String("/.vandrelis-vusk")).removeRecursively();
        const QString token = SocketServer(nullptr).pairingToken();
        QVERIFY(isNewToken(token));
        QCOMPARE(modeOf(QDir::homePath() + QLatin1String("/.vandrelis-vusk")), mode_t(0700));
        QCOMPARE(modeOf(tokenFilePath()), mode_t(0600));
    }

    void randomHex()
    {
        QCOMPARE(SocketServer::randomHex(0), QString());
        static const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
        // The argument counts bytes, so 8 gives 16 digits.
        QVERIFY(hex16.match(SocketServer::randomHex(8)).hasMatch());
        QVERIFY(SocketServer::randomHex(16) != SocketServer::randomHex(16));
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        const QString t31(31, QLatin1Char('a')), t32(32, QLatin1Char('a')), t33(33, QLatin1Char('a'));
        const QString t64(64, QLatin1Char('a'));
        // Equal texts under 32 characters don't match, so two empty tokens don't either.
        QTest::newRow("31 equal") << t31 << t31 << false;
        QTest::newRow("32 equal") << t32 << t32 << true;
        QTest::newRow("32 vs 33") << t32 << t33 << false;
        // A difference at either end must be found; only the result is checked here, not the time
        // taken.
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
        // Empty parts are skipped, so the first part of ".1" is "1", while "..." has no part at
        // all.
        QTest::newRow("leading dot") << ".1" << true;
        QTest::newRow("2.0.0") << "2.0.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dots only") << "..." << false;
        QTest::newRow("letter first") << "v1.0.0" << false;
        // The part is compared as text without trimming, so a blank or a "v" in front makes it
        // differ.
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

QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_datafolder.moc"
