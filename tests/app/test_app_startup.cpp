#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
const QString kBridge = QStringLiteral(VUSK_HELPER_DIR "/qx-vusk-mcp");

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Processes of an ordinary user hold no CAP_SYS_PTRACE; when the tests run as root, the processes
// below are started without it, so that the checks meet the rules a user's processes meet.
void withoutPtraceCapability(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0); });
}

// Whether another process of this user, such as the agent's tools, may open `pid`'s memory.
bool memoryReadable(qint64 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/mem";
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
            data[CAP_SYS_PTRACE / 32].permitted &= ~(1u << (CAP_SYS_PTRACE % 32));
            if (::syscall(SYS_capset, &header, data) != 0)
                ::_exit(2);
        }
        ::_exit(::open(path.constData(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The real application, started and stopped as a user would, served through the real bridge.
class TestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsServesAndQuits()
    {
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        withoutPtraceCapability(app);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(10000));
        const QString socket = dataDir() + QLatin1String("/vusk.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        QCOMPARE(modeOf(socket), mode_t(0600));
        QCOMPARE(modeOf(dataDir()), mode_t(0700));
        // The app's memory holds the tokens: the agent's tools may not read it. A dumpable process of
        // the same user shows that the probe itself can read memory.
        QProcess dumpable;
        withoutPtraceCapability(dumpable);
        dumpable.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(dumpable.waitForStarted(10000));
        QVERIFY(memoryReadable(dumpable.processId()));
        dumpable.kill();
        dumpable.waitForFinished(5000);
        QVERIFY(!memoryReadable(app.processId()));
        QVERIFY(readAll(dataDir() + QLatin1String("/logs/vusk.log"))
                    .contains("[app] Vandrelis Vusk iniciou · log em " +
                              QFile::encodeName(dataDir() + QLatin1String("/logs/vusk.log"))));

        // A bridge with the development token reaches the app's own capabilities.
        const QString token = QString::fromUtf8(
            readAll(QDir::homePath() + QLatin1String("/.vandrelis-vusk/dev-pairing-token")));
        QCOMPARE(token.size(), 64);
        QProcess bridge;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_VUSK_SOCKET"), socket);
        env.insert(QStringLiteral("QX_VUSK_PAIRING_TOKEN"), token);
        bridge.setProcessEnvironment(env);
        bridge.start(kBridge, {});
        QVERIFY(bridge.waitForStarted(10000));
        const QJsonObject call{
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params", QJsonObject{{"name", "vusk_schedule"}, {"arguments", QJsonObject{{"op", "list"}}}}}};
        bridge.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += bridge.readAllStandardOutput()).contains('\n'), 15000);
        const QJsonObject reply = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
        const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("content"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("Nenhuma tarefa agendada."));
        bridge.closeWriteChannel();
        QVERIFY(bridge.waitForFinished(10000));

        // Quitting closes the server and removes its socket.
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "test_app_startup.moc"
