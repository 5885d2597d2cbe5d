#include "ControlEndpoint.h"
#include "DataFolder.h"
#include "OwnerOnlyFiles.h"
#include "SecureRandom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another user's files are simulated with chown (the tests run as root).
constexpr uid_t kOtherUid = 12345;

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

bool chownOther(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kOtherUid, kOtherUid) == 0;
}

bool chmodTo(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QString devFolder()
{
    return QDir::homePath() + QLatin1String("/.vandrelis-vusk");
}

QString tokenFilePath()
{
    return devFolder() + QLatin1String("/dev-pairing-token");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void writeTokenFile(const QByteArray& content, mode_t mode)
{
    QDir().mkpath(devFolder());
    writeFile(tokenFilePath(), content);
    QVERIFY(chmodTo(tokenFilePath(), mode));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isNewToken(const QString& token)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(token).hasMatch();
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

    QByteArray m_dataHome;
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void initTestCase()
    {
        m_dataHome = qgetenv("XDG_DATA_HOME");
        QVERIFY(m_tmp.isValid());
    }

    void init()
    {
        qputenv("XDG_DATA_HOME", m_dataHome);
        qunsetenv("QX_VUSK_SOCKET");
        qunsetenv("QX_VUSK_PAIRING_TOKEN");
        QDir(devFolder()).removeRecursively();
    }

    void createdOwnerOnly()
    {
        const std::optional<QString> dir = DataFolder::ensure();
        QVERIFY(dir);
        QCOMPARE(*dir, DataFolder::path());
        QVERIFY(dir->endsWith(QLatin1String("/Vandrelis/Vusk")));
        QCOMPARE(modeOf(*dir), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(*dir).path()), mode_t(0700));
    }

    void socketPath()
    {
        qputenv("QX_VUSK_SOCKET", "");
        QCOMPARE(ControlEndpoint::socketPath(), DataFolder::path() + "/vusk.sock");
        qputenv("QX_VUSK_SOCKET", "relative/dir/x.sock");
        QCOMPARE(ControlEndpoint::socketPath(), QStringLiteral("relative/dir/x.sock"));
    }

    void tokenFromEnvironment()
    {
        const QByteArray t32(32, 'k');
        qputenv("QX_VUSK_PAIRING_TOKEN", t32);
        QCOMPARE(ControlEndpoint::pairingToken(), QString::fromLatin1(t32));

        qputenv("QX_VUSK_PAIRING_TOKEN", QByteArray(31, 'k'));
        const QString fromFile = ControlEndpoint::pairingToken();
        QVERIFY(isNewToken(fromFile));
        QCOMPARE(readFile(tokenFilePath()), fromFile.toUtf8());
    }

    void tokenFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected"); // empty: a new token replaces the file
        const QByteArray t40(40, 'z');
        QTest::newRow("40 characters and a line end") << t40 + "\n" << 0600 << t40;
        QTest::newRow("blanks around") << "  " + t40 + " \r\n" << 0600 << t40;
        QTest::newRow("20 characters") << QByteArray(20, 'z') << 0600 << QByteArray();
        QTest::newRow("not UTF-8") << QByteArray(40, '\xff') << 0600 << QByteArray();
        QTest::newRow("readable by others") << t40 << 0644 << QByteArray();
        QTest::newRow("readable by the group") << t40 << 0640 << QByteArray();
    }

    void tokenFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        writeTokenFile(content, mode_t(mode));
        const QString token = ControlEndpoint::pairingToken();
        if (!expected.isEmpty()) {
            QCOMPARE(token.toUtf8(), expected);
            QCOMPARE(readFile(tokenFilePath()), content); // left as it was
            return;
        }
        QVERIFY(isNewToken(token));
        QCOMPARE(readFile(tokenFilePath()), token.toUtf8());
        QCOMPARE(modeOf(tokenFilePath()), mode_t(0600));
        QCOMPARE(ControlEndpoint::pairingToken(), token); // kept for the next start
    }

    void tokenFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("missing") << "";
        QTest::newRow("open to all") << "0755";
        QTest::newRow("another user's") << "other";
        QTest::newRow("link to another user's folder") << "link";
    }

    // An existing folder is narrowed to owner-only; one that is not this user's is not used at all.
    void tokenFolder()
    {
        QFETCH(QString, planted);
        const QString other = m_tmp.filePath(QStringLiteral("other-token"));
        const QByteArray plantedToken(40, 'p');
        if (planted == QLatin1String("0755")) {
            writeTokenFile(plantedToken, 0600);
            QVERIFY(chmodTo(devFolder(), 0755));
        } else if (planted == QLatin1String("other")) {
            writeTokenFile(plantedToken, 0600);
            QVERIFY(chownOther(tokenFilePath()));
            QVERIFY(chownOther(devFolder()));
        } else if (planted == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(other));
            writeFile(other + QLatin1String("/dev-pairing-token"), plantedToken);
            QVERIFY(chownOther(other));
            QVERIFY(QFile::link(other, devFolder()));
        }
        const bool trusted = planted.isEmpty() || planted == QLatin1String("0755");
        if (!trusted && ::geteuid() != 0)
            QSKIP("simulating another user's folder needs chown (root)");

        const QString token = ControlEndpoint::pairingToken();
        if (planted == QLatin1String("0755"))
            QCOMPARE(token.toUtf8(), plantedToken);
        else
            QVERIFY(isNewToken(token));
        if (trusted) {
            QCOMPARE(modeOf(devFolder()), mode_t(0700));
            QCOMPARE(modeOf(tokenFilePath()), mode_t(0600));
            return;
        }
        // Nothing read from or written to the planted folder: the token lasts this run only.
        QCOMPARE(readFile(planted == QLatin1String("link") ? other + QLatin1String("/dev-pairing-token")
                                                           : tokenFilePath()),
                 plantedToken);
        QVERIFY(ControlEndpoint::pairingToken() != token);
    }

    void randomHex()
    {
        QCOMPARE(SecureRandom::hex(0), QString());
        static const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
        QVERIFY(hex16.match(SecureRandom::hex(8)).hasMatch());
        QVERIFY(SecureRandom::hex(16) != SecureRandom::hex(16));
    }

    void plantedDataFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal"); // empty: trusted
        QTest::newRow("fresh") << ""
                               << "";
        QTest::newRow("existing, this user's") << "own"
                                               << "";
        QTest::newRow("another user's") << "other"
                                        << "pertence a outro usuário (uid 12345)";
        QTest::newRow("writable by others") << "0777"
                                            << "outros usuários podem gravar";
        QTest::newRow("writable by the group") << "0770"
                                               << "outros usuários podem gravar";
        QTest::newRow("parent of another user") << "parent-other"
                                                << "pertence a outro usuário (uid 12345)";
        QTest::newRow("data home writable by all") << "home-0777"
                                                   << "outros usuários podem gravar";
        QTest::newRow("data home shared with the sticky bit") << "home-1777"
                                                              << "";
        QTest::newRow("link to another user's folder") << "link-other"
                                                       << "pertence a outro usuário";
        QTest::newRow("link to a folder of this user") << "link-own"
                                                       << "";
    }

    void plantedDataFolder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        // A data home of its own per row: a trusted verdict is kept for the path it was given for.
        const QString home = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const QString data = home + QLatin1String("/Vandrelis/Vusk");
        const QString elsewhere = home + QLatin1String("-elsewhere");
        QVERIFY(QDir().mkpath(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        if (setup == QLatin1String("own") || setup.startsWith(QLatin1String("0")) ||
            setup == QLatin1String("other") || setup == QLatin1String("parent-other")) {
            QVERIFY(QDir().mkpath(data));
            writeFile(data + QLatin1String("/schedules.json"), "[]");
        }
        if (setup == QLatin1String("other"))
            QVERIFY(chownOther(data));
        if (setup == QLatin1String("parent-other"))
            QVERIFY(chownOther(QFileInfo(data).path()));
        if (setup.startsWith(QLatin1String("0")))
            QVERIFY(chmodTo(data, mode_t(setup.toInt(nullptr, 8))));
        if (setup.startsWith(QLatin1String("home-")))
            QVERIFY(chmodTo(home, mode_t(setup.mid(5).toInt(nullptr, 8))));
        if (setup.startsWith(QLatin1String("link-"))) {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QDir().mkpath(QFileInfo(data).path()));
            QVERIFY(QFile::link(elsewhere, data));
            if (setup == QLatin1String("link-other"))
                QVERIFY(chownOther(elsewhere));
            else
                QVERIFY(chmodTo(elsewhere, 0700));
        }

        QString error;
        const std::optional<QString> folder = DataFolder::ensure(&error);
        if (refusal.isEmpty()) {
            QVERIFY2(folder, qPrintable(error));
            QCOMPARE(*folder, setup == QLatin1String("link-own") ? elsewhere : data); // what was checked
            QVERIFY(DataFolder::appendPrivate(QStringLiteral("telemetry.jsonl"), "{}\n"));
            return;
        }
        QVERIFY(!folder);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY(error.startsWith(QLatin1String("pasta de dados recusada: ")));
        QVERIFY(!DataFolder::appendPrivate(QStringLiteral("telemetry.jsonl"), "{}\n"));
        QVERIFY(!QFileInfo::exists(data + QLatin1String("/telemetry.jsonl")));
        QVERIFY(!QFileInfo::exists(elsewhere + QLatin1String("/telemetry.jsonl")));
        QCOMPARE(ControlEndpoint::socketPath(), DataFolder::path() + QLatin1String("/vusk.sock"));
    }

    void privateAppend_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("refusal"); // empty: appended
        QTest::newRow("missing") << ""
                                 << "";
        QTest::newRow("own, readable by others") << "0644"
                                                 << "";
        QTest::newRow("own, writable by others") << "0666"
                                                 << "outros usuários podem alterá-lo";
        QTest::newRow("another user's") << "other"
                                        << "pertence a outro usuário";
        QTest::newRow("link to another file") << "link"
                                              << "link simbólico";
        QTest::newRow("FIFO") << "fifo"
                              << "não é um arquivo comum";
    }

    // The application's JSON-lines files and its log are appended only to a regular file of this
    // user: never through a link, never to a planted file.
    void privateAppend()
    {
        QFETCH(QString, planted);
        QFETCH(QString, refusal);
        const std::optional<QString> folder = DataFolder::ensure();
        QVERIFY(folder);
        const QString file = *folder + QLatin1String("/effects.jsonl");
        const QString victim = m_tmp.filePath(QStringLiteral("victim"));
        QFile::remove(file);
        writeFile(victim, "victim\n");
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, file));
        } else if (planted == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else if (!planted.isEmpty()) {
            writeFile(file, "planted\n");
            if (planted == QLatin1String("other"))
                QVERIFY(chownOther(file));
            else
                QVERIFY(chmodTo(file, mode_t(planted.toInt(nullptr, 8))));
        }
        QString why;
        const bool appended = OwnerOnlyFiles::append(file, "{\"a\":1}\n", &why);
        QCOMPARE(readFile(victim), QByteArray("victim\n"));
        if (refusal.isEmpty()) {
            QVERIFY2(appended, qPrintable(why));
            QVERIFY(readFile(file).endsWith("{\"a\":1}\n"));
            QCOMPARE(modeOf(file), mode_t(0600));
            return;
        }
        QVERIFY(!appended);
        QVERIFY2(why.contains(refusal), qPrintable(why));
        if (planted != QLatin1String("link") && planted != QLatin1String("fifo"))
            QCOMPARE(readFile(file), QByteArray("planted\n"));
        QFile::remove(file);
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_data_folder.moc"
