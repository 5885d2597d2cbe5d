// SIGTERM ends the app even while its GUI thread cannot get back to its event loop: here a
// terminal that stopped reading holds it at its next line on standard error. The engines (the
// interactive one and a scheduled run's), their bridges and the control socket go with it.

#include "helpers/engine/ScriptedModelServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
const QString kEngine = QStringLiteral(VUSK_HELPER_DIR "/vandrelis");
const QString kBridge = QStringLiteral(VUSK_HELPER_DIR "/qx-vusk-mcp");
constexpr int kWaitMs = 60000;

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

// "pid (comm) S ppid ...": the state and the parent.
bool readStat(qint64 pid, char* state, qint64* parent)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

bool ended(qint64 pid)
{
    char state = 0;
    qint64 parent = 0;
    return !readStat(pid, &state, &parent) || state == 'Z' || state == 'X';
}

QList<qint64> descendantsOf(qint64 ancestor)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        char state = 0;
        qint64 parent = 0;
        if (ok && readStat(pid, &state, &parent) && state != 'Z')
            parentOf.insert(pid, parent);
    }
    QList<qint64> out;
    for (auto it = parentOf.begin(); it != parentOf.end(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parentOf.value(up, 0)) {
            if (up == ancestor) {
                out << it.key();
                break;
            }
        }
    }
    return out;
}

int countRunning(const QList<qint64>& pids, const QString& program)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    int n = 0;
    for (qint64 pid : pids) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target)
            ++n;
    }
    return n;
}

} // namespace

class TestAppQuitHeld : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sigtermWhileTheGuiThreadIsHeld()
    {
        QProcess signIn;
        signIn.setProcessChannelMode(QProcess::ForwardedChannels);
        signIn.start(kApp, {QStringLiteral("--sign-in-with-key")});
        QVERIFY(signIn.waitForStarted(kWaitMs));
        signIn.write("sk-local-quit-test\n");
        signIn.closeWriteChannel();
        QVERIFY(signIn.waitForFinished(kWaitMs));
        QCOMPARE(signIn.exitCode(), 0);

        // A task that was due while the app was closed runs at start; its model never answers.
        QVERIFY(QDir().mkpath(dataDir()));
        QVERIFY(::chmod(QFile::encodeName(dataDir()).constData(), 0700) == 0);
        QFile tasks(dataDir() + QLatin1String("/schedules.json"));
        QVERIFY(tasks.open(QIODevice::WriteOnly));
        tasks.write(R"([{"id":"t1","title":"Resumo","kind":"once","fireDate":"2026-01-01T00:00:00Z",)"
                    R"("prompt":"resuma","enabled":true,"createdAt":"2026-01-01T00:00:00Z"}])");
        tasks.close();
        ScriptedModelServer model({ScriptedModelServer::hang(), ScriptedModelServer::hang()});

        // The app's standard error is a pipe that this test reads during start-up and then lets fill.
        int pipe[2];
        QVERIFY(::pipe2(pipe, O_CLOEXEC) == 0);
        QByteArray errors;
        QSocketNotifier reader(pipe[0], QSocketNotifier::Read);
        connect(&reader, &QSocketNotifier::activated, this, [&] {
            char buffer[4096];
            const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
            if (n > 0)
                errors.append(buffer, n);
        });

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VUSK_API_BASE_URL"), model.baseUrl());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        const int errorEnd = pipe[1];
        app.setChildProcessModifier([errorEnd] { ::dup2(errorEnd, STDERR_FILENO); });
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(kWaitMs));
        auto cleanup = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(kWaitMs);
            }
            ::close(pipe[0]);
            ::close(pipe[1]);
        });

        const QString socket = dataDir() + QLatin1String("/vusk.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.requests().isEmpty(), kWaitMs); // the scheduled run asks its model
        QTRY_VERIFY_WITH_TIMEOUT(countRunning(descendantsOf(app.processId()), kEngine) == 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(countRunning(descendantsOf(app.processId()), kBridge) == 2, kWaitMs);
        const QList<qint64> children = descendantsOf(app.processId());

        // Nobody reads any more: the pipe fills (through a description of its own, so that the
        // app's writes still block) and the GUI thread's next line on standard error waits for good.
        reader.setEnabled(false);
        const int filler = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(pipe[1])).constData(),
                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(filler >= 0);
        const QByteArray chunk(4096, '.');
        while (::write(filler, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        while (::write(filler, chunk.constData(), 1) > 0) {
        }
        QCOMPARE(errno, EAGAIN);
        ::close(filler);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(kWaitMs));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
        for (qint64 pid : children)
            QTRY_VERIFY2_WITH_TIMEOUT(
                ended(pid), qPrintable(QStringLiteral("process %1 outlived the app").arg(pid)), kWaitMs);
        // The GUI thread never got past its line on standard error: the log file has not seen it.
        QFile log(dataDir() + QLatin1String("/logs/vusk.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(!log.readAll().contains("SIGTERM recebido"), "the GUI thread was not held");
    }
};

QTEST_GUILESS_MAIN(TestAppQuitHeld)
#include "test_app_quit_held.moc"
