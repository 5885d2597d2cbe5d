/*
 * Checks which folders and files the application accepts as private: the data folder, files
 * appended in it, the pairing token and the socket path. Rows plant a folder or file with a given
 * mode, owner or link, call DataFolder, OwnerOnlyFiles or ControlEndpoint, then check both the
 * answer and what is left on disk. The environment is shared state: XDG_DATA_HOME and two QX_VUSK
 * variables steer the calls, so init() resets them before each row. The group rule is tested on an
 * in-memory account table and again through the system's name service, where tests that swap the
 * accounts put kPasswd and kGroup back before judging results.
 */
#include "AccountDatabase.h"
#include "ControlEndpoint.h"
#include "DataFolder.h"
#include "OwnerOnlyFiles.h"
#include "PrivateAccounts.h"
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

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be read
// gives 0, which fails the comparisons with 0600 and 0700 instead of passing unnoticed.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100600 for a regular file becomes 0600.
    return st.st_mode & 07777;
}

// Changes owner and group together, on a link itself and not on its target. Giving a file away
// needs privilege, so this returns false for an ordinary user.
bool chownOther(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kOtherUid, kOtherUid) == 0;
}

// Sets the exact mode whatever the umask is, which creating a file or folder does not. Follows
// links, unlike modeOf() and chownOther().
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

// A failed QVERIFY returns from this helper and not from the test that called it, though the test
// is still recorded as failed. The content is flushed when f is destroyed, so it is on disk once
// the call returns.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The mode is set after writing because a newly created file gets its mode from the umask.
// mkpath() accepts a folder that already exists.
void writeTokenFile(const QByteArray& content, mode_t mode)
{
    QDir().mkpath(devFolder());
    writeFile(tokenFilePath(), content);
    QVERIFY(chmodTo(tokenFilePath(), mode));
}

// A missing or unreadable file gives the same empty result as an empty one, so callers compare
// with non-empty content when they need to prove that the file is there.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tells a generated token from a planted one: 64 lowercase hex digits are required, while the
// tests plant runs of 'k', 'z' or 'p', none of which is a hex digit.
bool isNewToken(const QString& token)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(token).hasMatch();
}

// The test's accounts: root and ana each alone in their own group, unless a test adds members.
const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/sh\n"
                           "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                           "ana:x:1000:1000::/home/ana:/bin/sh\n";
// The fourth field lists the members and is empty in each row, so a group here gains a second user
// only when a test adds a name or another account with that primary gid.
const QByteArray kGroup = "root:x:0:\nnogroup:x:65534:\nana:x:1000:\n";

// Accounts given row by row; ana (uid 1000, group 1000) is the user.
class TableAccounts : public AccountDatabase
{
public:
    // sharedGroup() appends further accounts to this list, so each row builds its own
    // TableAccounts.
    QList<User> all{{QStringLiteral("ana"), 1000, 1000}, {QStringLiteral("root"), 0, 0}};
    // Group 100 exists but is nobody's primary group, which lets a row tell "known but not
    // private" from "unknown".
    QHash<gid_t, Group> groups{{1000, {QStringLiteral("ana"), {}}}, {100, {QStringLiteral("users"), {}}}};

    std::optional<User> user(uid_t uid) const override
    {
        for (const User& u : all)
            if (u.uid == uid)
                return u;
        return std::nullopt;
    }
    std::optional<Group> group(gid_t gid) const override
    {
        return groups.contains(gid) ? std::optional<Group>(groups.value(gid)) : std::nullopt;
    }
    QList<User> users() const override { return all; }
};

} // namespace

// Qt Test runs initTestCase() once, then init() before each row of each test. A slot ending in
// _data supplies the rows for the slot of the same name. Rows that need accounts of their own look
// at m_noAccounts and skip when it holds a reason.
class TestDataFolder : public QObject
{
    Q_OBJECT

    QByteArray m_dataHome;
    // Holds the data homes and planted targets of the tests, outside the home folder's own data,
    // and is deleted with the test object.
    QTemporaryDir m_tmp;
    QString m_noAccounts; // why the test cannot have accounts of its own

private Q_SLOTS:
    // Saves XDG_DATA_HOME before a row can change it, since init() restores from this copy.
    // Failing to install the test accounts is only a warning here, because tests that do not
    // depend on them can still run.
    void initTestCase()
    {
        m_dataHome = qgetenv("XDG_DATA_HOME");
        QVERIFY(m_tmp.isValid());
        if (!PrivateAccounts::use(kPasswd, kGroup, &m_noAccounts))
            qWarning("no accounts of the test's own: %s", qPrintable(m_noAccounts));
    }

    void sharedGroup_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("gid");
        QTest::addColumn<QStringList>("members");     // of group 1000
        QTest::addColumn<QStringList>("alsoPrimary"); // accounts whose primary group is 1000
        QTest::addColumn<QString>("problem");         // empty: a private group
        QTest::newRow("private") << 1000u << 1000u << QStringList() << QStringList() << "";
        // A group that lists its own user is still private; only other names count.
        QTest::newRow("private, listing its user")
            << 1000u << 1000u << QStringList{"ana"} << QStringList() << "";
        QTest::newRow("listed by another account") << 1000u << 1000u << QStringList{"ana", "bia"}
                                                   << QStringList() << "o grupo ana tem outros membros (bia)";
        QTest::newRow("primary group of another account")
            << 1000u << 1000u << QStringList() << QStringList{"caio"}
            << "o grupo ana tem outros membros (caio)";
        // bia is both a listed member and an account with this primary group, yet is expected once
        // in the message.
        QTest::newRow("both") << 1000u << 1000u << QStringList{"bia"} << QStringList{"bia", "caio"}
                              << "o grupo ana tem outros membros (bia, caio)";
        QTest::newRow("not the user's primary group") << 1000u << 100u << QStringList() << QStringList()
                                                      << "o grupo users não é o grupo particular de ana";
        // A gid without an entry has no name to show, so the message falls back to the number.
        QTest::newRow("group unknown") << 1000u << 4242u << QStringList() << QStringList()
                                       << "o grupo 4242 não é o grupo particular de ana";
        QTest::newRow("user unknown")
            << 999u << 1000u << QStringList() << QStringList() << "a conta do uid 999 não foi encontrada";
    }

    // Feeds the rule a table built from the row, so the result does not depend on the accounts of
    // the machine running it.
    void sharedGroup()
    {
        QFETCH(uint, uid);
        QFETCH(uint, gid);
        QFETCH(QStringList, members);
        QFETCH(QStringList, alsoPrimary);
        QFETCH(QString, problem);
        TableAccounts accounts;
        // Changes only the member list; the group keeps the name ana, which the expected messages
        // contain.
        accounts.groups[1000].members = members;
        // Numbering from 1001 keeps the added accounts distinct from ana (1000). In the "both" row
        // bia gets 1001 and caio 1002, each with primary group 1000.
        uid_t next = 1001;
        for (const QString& name : alsoPrimary)
            accounts.all << AccountDatabase::User{name, next++, 1000};
        QCOMPARE(sharedGroupProblem(gid_t(gid), uid_t(uid), accounts), problem);
    }

    // The same rule through the system's name service, for this user (root) and its group.
    void sharedGroupThroughTheNameService_data()
    {
        QTest::addColumn<QByteArray>("passwd");
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("problem");
        QTest::newRow("private") << kPasswd << kGroup << "";
        QTest::newRow("listed by another account") << kPasswd << QByteArray("root:x:0:ana\nana:x:1000:\n")
                                                   << "o grupo root tem outros membros (ana)";
        // bia is in no member list here; she shares group 0 only through the gid field of her
        // passwd line, so finding her takes a look through the accounts and not just the group
        // entry.
        QTest::newRow("primary group of another account")
            << kPasswd + "bia:x:1001:0::/home/bia:/bin/sh\n"
            << kGroup << "o grupo root tem outros membros (bia)";
    }

    void sharedGroupThroughTheNameService()
    {
        QFETCH(QByteArray, passwd);
        QFETCH(QByteArray, group);
        QFETCH(QString, problem);
        if (!m_noAccounts.isEmpty())
            QSKIP(qPrintable(m_noAccounts));
        QVERIFY(PrivateAccounts::use(passwd, group, &m_noAccounts));
        const QString got = sharedGroupProblem(0, ::geteuid(), AccountDatabase::system());
        // Restored before the comparison because a failing QCOMPARE leaves the function at once,
        // and the next tests would then run with this row's accounts.
        QVERIFY(PrivateAccounts::use(kPasswd, kGroup, &m_noAccounts));
        QCOMPARE(got, problem);
    }

    // A data home (or the data folder) that its group may write to: trusted under the user's
    // private group; refused under a group with another member, with the fix in the reason.
    void groupWritable_data()
    {
        QTest::addColumn<QString>("folder"); // "home" or "data"
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<bool>("trusted");
        // ana becomes a listed member of root's group, so a folder writable by group 0 is writable
        // by a second account.
        const QByteArray shared = "root:x:0:ana\nana:x:1000:\n";
        QTest::newRow("home 0775, private group") << "home" << kGroup << true;
        QTest::newRow("home 0775, group with another member") << "home" << shared << false;
        QTest::newRow("data folder 0770, private group") << "data" << kGroup << true;
        QTest::newRow("data folder 0770, group with another member") << "data" << shared << false;
    }

    void groupWritable()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, group);
        QFETCH(bool, trusted);
        if (!m_noAccounts.isEmpty())
            QSKIP(qPrintable(m_noAccounts));
        // Each row gets its own data home, named after its tag with dashes for blanks: "home 0775,
        // private group" becomes "home-0775,-private-group".
        const QString home = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const QString data = home + QLatin1String("/Vandrelis/Vusk");
        QVERIFY(QDir().mkpath(data));
        // The data folder and its parent are closed first, so the one folder widened below is the
        // only possible cause of a refusal.
        QVERIFY(chmodTo(data, 0700));
        QVERIFY(chmodTo(QFileInfo(data).path(), 0700));
        const QString writable = folder == QLatin1String("home") ? home : data;
        QVERIFY(chmodTo(home, 0755));
        // Must come after the 0755 above: when the row widens the home itself, this second call
        // replaces that mode with 0775.
        QVERIFY(chmodTo(writable, folder == QLatin1String("home") ? 0775 : 0770));
        // Sets the group to 0 explicitly, the group whose members the row varies, so the outcome
        // does not rest on the group a new folder happens to get.
        QVERIFY(::chown(QFile::encodeName(writable).constData(), 0, 0) == 0);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        QVERIFY(PrivateAccounts::use(kPasswd, group, &m_noAccounts));

        QString error;
        const std::optional<QString> got = DataFolder::ensure(&error);
        // The verdict is already in got and error, so the usual accounts can return before any
        // check that might leave the function.
        QVERIFY(PrivateAccounts::use(kPasswd, kGroup, &m_noAccounts));
        if (trusted) {
            QVERIFY2(got, qPrintable(error));
            QVERIFY(DataFolder::appendPrivate(QStringLiteral("telemetry.jsonl"), "{}\n"));
            return;
        }
        QVERIFY(!got);
        // Compares the whole text, as the user is meant to act on it. The path fills both places
        // of %1, and so ends up in the chmod command; %2 is the mode, 0775 for the home and 0770
        // for the data folder.
        QCOMPARE(error,
                 QStringLiteral("pasta de dados recusada: outros usuários podem gravar em %1 (modo %2): o "
                                "grupo root tem outros membros (ana); nada será lido nem gravado nela, e o "
                                "agente não funciona. Para corrigir: chmod g-w %1")
                     .arg(writable,
                          folder == QLatin1String("home") ? QStringLiteral("0775") : QStringLiteral("0770")));
        QVERIFY(!QFileInfo::exists(data + QLatin1String("/telemetry.jsonl")));
    }

    // Gives each row the original data home, no overrides and no token folder. Without it a token
    // or a redirected data home from one row would decide the result of the next.
    void init()
    {
        qputenv("XDG_DATA_HOME", m_dataHome);
        qunsetenv("QX_VUSK_SOCKET");
        qunsetenv("QX_VUSK_PAIRING_TOKEN");
        QDir(devFolder()).removeRecursively();
    }

    // Checks the parent folder as well as the data folder: both must come out as 0700 and not with
    // whatever the umask allows.
    void createdOwnerOnly()
    {
        const std::optional<QString> dir = DataFolder::ensure();
        QVERIFY(dir);
        QCOMPARE(*dir, DataFolder::path());
        QVERIFY(dir->endsWith(QLatin1String("/Vandrelis/Vusk")));
        QCOMPARE(modeOf(*dir), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(*dir).path()), mode_t(0700));
    }

    // An empty variable counts as unset and gives the default path. Any other value is returned as
    // written, so a relative path stays relative.
    void socketPath()
    {
        qputenv("QX_VUSK_SOCKET", "");
        QCOMPARE(ControlEndpoint::socketPath(), DataFolder::path() + "/vusk.sock");
        qputenv("QX_VUSK_SOCKET", "relative/dir/x.sock");
        QCOMPARE(ControlEndpoint::socketPath(), QStringLiteral("relative/dir/x.sock"));
    }

    // Pins the shortest accepted length: 32 characters are used as they are, 31 are passed over.
    // The second call then falls through to the token file, which init() removed, so a new token
    // is generated and stored without a line end.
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

    // Each refused row has one defect. The non-UTF-8 row is 40 bytes long, so length is not the
    // cause, and the 0644 and 0640 rows hold a token that would be accepted with mode 0600.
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

    // An accepted file is left byte for byte, blanks and line end included, although the returned
    // token is trimmed. A refused one is replaced by a new token with mode 0600.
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

    // The value of planted picks the setup in tokenFolder(); an empty one plants nothing, so the
    // folder has to be created by the call under test.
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
            // The file is handed over before its folder; both then belong to the other user.
            QVERIFY(chownOther(tokenFilePath()));
            QVERIFY(chownOther(devFolder()));
        } else if (planted == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(other));
            writeFile(other + QLatin1String("/dev-pairing-token"), plantedToken);
            // Only the folder changes owner. The token file inside stays this user's with a valid
            // token, so a refusal has to come from looking at the folder behind the link.
            QVERIFY(chownOther(other));
            QVERIFY(QFile::link(other, devFolder()));
        }
        const bool trusted = planted.isEmpty() || planted == QLatin1String("0755");
        if (!trusted && ::geteuid() != 0)
            QSKIP("simulating another user's folder needs chown (root)");

        const QString token = ControlEndpoint::pairingToken();
        // A folder that was merely too open keeps its token: the 40 'p' characters come back while
        // the folder is narrowed. In the other rows a 'p' token would fail isNewToken(), which
        // shows the planted one was not used.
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
        // With nothing stored, a second call has no token to find and makes another one; an equal
        // value would mean the first had been saved somewhere.
        QVERIFY(ControlEndpoint::pairingToken() != token);
    }

    // The argument counts bytes, two digits each: 8 gives 16 digits and 0 an empty string. Two
    // draws of 16 bytes are equal with a chance of 1 in 2^128, so the last check does not fail by
    // accident.
    void randomHex()
    {
        QCOMPARE(SecureRandom::hex(0), QString());
        static const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
        QVERIFY(hex16.match(SecureRandom::hex(8)).hasMatch());
        QVERIFY(SecureRandom::hex(16) != SecureRandom::hex(16));
    }

    // The setup codes are parsed in plantedDataFolder(): a leading 0 is an octal mode for the data
    // folder, "home-" carries one for the data home, and "link-" puts a link where the data folder
    // would be.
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
        QTest::newRow("parent of another user") << "parent-other"
                                                << "pertence a outro usuário (uid 12345)";
        QTest::newRow("data home writable by all") << "home-0777"
                                                   << "outros usuários podem gravar";
        // With the sticky bit, as on /tmp, others may add entries but not rename or delete this
        // user's, so a data home writable by all is accepted.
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
        // These setups need an existing folder to alter. The remaining ones leave it absent, so
        // DataFolder::ensure() must create it or meets a link in its place.
        if (setup == QLatin1String("own") || setup.startsWith(QLatin1String("0")) ||
            setup == QLatin1String("other") || setup == QLatin1String("parent-other")) {
            QVERIFY(QDir().mkpath(data));
            writeFile(data + QLatin1String("/schedules.json"), "[]");
        }
        if (setup == QLatin1String("other"))
            QVERIFY(chownOther(data));
        if (setup == QLatin1String("parent-other"))
            QVERIFY(chownOther(QFileInfo(data).path()));
        // Read as octal: "0777" becomes the mode 0777 and not the decimal number 777.
        if (setup.startsWith(QLatin1String("0")))
            QVERIFY(chmodTo(data, mode_t(setup.toInt(nullptr, 8))));
        // mid(5) cuts off "home-", so "home-1777" leaves "1777", the mode with the sticky bit.
        if (setup.startsWith(QLatin1String("home-")))
            QVERIFY(chmodTo(home, mode_t(setup.mid(5).toInt(nullptr, 8))));
        if (setup.startsWith(QLatin1String("link-"))) {
            QVERIFY(QDir().mkpath(elsewhere));
            // Creates only the parent, because the link below needs the data folder's own name to
            // be free.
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
            // For a link the returned folder is its target, so later file names are built on the
            // folder whose owner and mode were examined and not on a link that could be pointed
            // elsewhere.
            QCOMPARE(*folder, setup == QLatin1String("link-own") ? elsewhere : data); // what was checked
            QVERIFY(DataFolder::appendPrivate(QStringLiteral("telemetry.jsonl"), "{}\n"));
            return;
        }
        QVERIFY(!folder);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY(error.startsWith(QLatin1String("pasta de dados recusada: ")));
        // A refusal also covers writing: the append must fail, and no file may appear under the
        // data path or, for a link, in its target.
        QVERIFY(!DataFolder::appendPrivate(QStringLiteral("telemetry.jsonl"), "{}\n"));
        QVERIFY(!QFileInfo::exists(data + QLatin1String("/telemetry.jsonl")));
        QVERIFY(!QFileInfo::exists(elsewhere + QLatin1String("/telemetry.jsonl")));
        // The socket path is still worked out from the configured folder after a refusal; asking
        // for it neither fails nor picks another place.
        QCOMPARE(ControlEndpoint::socketPath(), DataFolder::path() + QLatin1String("/vusk.sock"));
    }

    // 0644 is accepted because others could only read the file; 0666 is refused because its
    // content may already have been changed by someone else.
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
        // The rows share one data folder, and an accepted row leaves its file behind, so each
        // starts by removing it. On a link this removes the link and not its target.
        QFile::remove(file);
        writeFile(victim, "victim\n");
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, file));
        } else if (planted == QLatin1String("fifo")) {
            // Opening a FIFO for writing normally waits for a reader. None exists here, so an
            // append that simply opened the file would hang the test.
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
        // Checked before the outcome is considered: the link's target must be untouched whether
        // the append succeeds or not.
        QCOMPARE(readFile(victim), QByteArray("victim\n"));
        if (refusal.isEmpty()) {
            QVERIFY2(appended, qPrintable(why));
            // Looks at the end only, since the 0644 row still has "planted" as its first line.
            // That row also shows the mode being narrowed to 0600.
            QVERIFY(readFile(file).endsWith("{\"a\":1}\n"));
            QCOMPARE(modeOf(file), mode_t(0600));
            return;
        }
        QVERIFY(!appended);
        QVERIFY2(why.contains(refusal), qPrintable(why));
        // The two excluded cases cannot be read back this way: the link would show the victim's
        // content, and reading the FIFO would wait for a writer.
        if (planted != QLatin1String("link") && planted != QLatin1String("fifo"))
            QCOMPARE(readFile(file), QByteArray("planted\n"));
        QFile::remove(file);
    }
};

// Starts without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_data_folder.moc"
