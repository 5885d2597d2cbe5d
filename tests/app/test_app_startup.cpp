#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QString devToken()
{
    return QString::fromUtf8(readAll(QDir::homePath() + QLatin1String("/.vandrelis-vusk/dev-pairing-token")));
}

// Calls the app's tools through a real bridge, one after another; returns the text of each answer.
QStringList callThroughBridge(const QString& socket, const QList<QPair<QString, QJsonObject>>& calls)
{
    QProcess bridge;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_VUSK_SOCKET"), socket);
    env.insert(QStringLiteral("QX_VUSK_PAIRING_TOKEN"), devToken());
    bridge.setProcessEnvironment(env);
    bridge.start(kBridge, {});
    if (!bridge.waitForStarted(10000))
        return {};
    QStringList texts;
    QByteArray out;
    for (const auto& [tool, arguments] : calls) {
        const QJsonObject call{{"jsonrpc", "2.0"},
                               {"id", int(texts.size()) + 1},
                               {"method", "tools/call"},
                               {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
        bridge.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        QDeadlineTimer deadline(30000);
        while (!out.contains('\n') && !deadline.hasExpired() && bridge.state() == QProcess::Running) {
            bridge.waitForReadyRead(100);
            out += bridge.readAllStandardOutput();
        }
        const qsizetype end = out.indexOf('\n');
        if (end < 0)
            break;
        const QJsonObject reply = QJsonDocument::fromJson(out.left(end)).object();
        out.remove(0, end + 1);
        texts << reply.value(QStringLiteral("result"))
                     .toObject()
                     .value(QStringLiteral("content"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("text"))
                     .toString();
    }
    bridge.closeWriteChannel();
    bridge.waitForFinished(10000);
    return texts;
}

// A list of tasks that someone else put in place, with a prompt the app must never run.
const QByteArray kPlantedTasks =
    R"([{"id":"x","title":"t","kind":"interval","prompt":"planted","enabled":true,"intervalSeconds":60,)"
    R"("createdAt":"2026-01-01T00:00:00Z"}])";

void plantFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

void plantLink(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::link(target, path));
}

QByteArray eventFile(const QByteArray& uid, const QByteArray& title, qsizetype padTo = 0)
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
                     "\r\nSUMMARY:" + title + "\r\nDTSTART:20301210T100000Z\r\nDTEND:20301210T110000Z\r\n";
    while (ics.size() < padTo)
        ics += "X-PAD:" + QByteArray(70, 'p') + "\r\n";
    return ics + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The app under test, its standard error collected.
struct App
{
    QProcess process;
    QByteArray errors;

    void start(const QString& dataHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(kApp, {});
    }

    bool saidOnConsole(const QByteArray& text)
    {
        errors += process.readAllStandardError();
        return errors.contains(text);
    }

    // SIGTERM, then a clean exit.
    bool quit()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(30000);
        const bool clean = process.state() == QProcess::NotRunning &&
                           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!clean)
            qWarning() << "app did not quit cleanly:" << process.state() << process.exitStatus()
                       << process.exitCode() << (errors + process.readAllStandardError()).right(3000);
        return clean;
    }
};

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
        // The socket appears at bind and is made owner-only just after, inside the 0700 folder.
        QTRY_COMPARE_WITH_TIMEOUT(modeOf(socket), mode_t(0600), 15000);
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

    // FIFOs, device links and oversized files where the app reads its list of tasks, a calendar's
    // name, an event and a contact: the app starts, answers, and the user's other data is served.
    void startsWithUnusableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("link to the zero device") << "zero";
        QTest::newRow("oversized") << "oversized";
    }

    void startsWithUnusableFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir home;
        const QString share = home.path();
        const QString data = share + QLatin1String("/Vandrelis/Vusk");
        const QString calendar = share + QLatin1String("/calendars/Pessoal");
        const QString book = share + QLatin1String("/contacts/amigos");
        writeFile(calendar + QLatin1String("/ok.ics"), eventFile("ok-1", "Dentista"));
        writeFile(book + QLatin1String("/ok.vcf"),
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lima;Ana;;;\r\nEND:VCARD\r\n");
        const QStringList unusable{data + QLatin1String("/schedules.json"),
                                   calendar + QLatin1String("/displayname"),
                                   calendar + QLatin1String("/bad.ics"), book + QLatin1String("/bad.vcf")};
        QVERIFY(QDir().mkpath(data));
        QVERIFY(::chmod(QFile::encodeName(data).constData(), 0700) == 0);
        for (const QString& path : unusable) {
            if (kind == QLatin1String("FIFO")) {
                // A FIFO in a folder, and a link to one where folder listings would skip a FIFO itself.
                if (path.endsWith(QLatin1String(".ics")) || path.endsWith(QLatin1String(".vcf"))) {
                    plantFifo(path + QLatin1String(".fifo"));
                    plantLink(path + QLatin1String(".fifo"), path);
                } else {
                    plantFifo(path);
                }
            } else if (kind == QLatin1String("zero")) {
                plantLink(QStringLiteral("/dev/zero"), path);
            } else if (path.endsWith(QLatin1String(".ics"))) {
                writeFile(path, eventFile("big-1", "Grande", (8 << 20) + 1));
            } else if (path.endsWith(QLatin1String(".vcf"))) {
                writeFile(path, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lima;Ana Grande;;;\r\nNOTE:" +
                                    QByteArray((16 << 20) + 1, 'x') + "\r\nEND:VCARD\r\n");
            } else if (path.endsWith(QLatin1String("displayname"))) {
                writeFile(path, QByteArray(4097, 'n'));
            } else {
                writeFile(path, "[" + QByteArray(8 << 20, ' ') + "]");
            }
        }

        App app;
        app.start(share);
        QVERIFY(app.process.waitForStarted(10000));
        const QString socket = data + QLatin1String("/vusk.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 30000);
        const QStringList answers = callThroughBridge(
            socket, {{QStringLiteral("vusk_schedule"), {{"op", "list"}}},
                     {QStringLiteral("vusk_calendar"), {{"op", "calendars"}}},
                     {QStringLiteral("vusk_calendar"), {{"op", "list"}, {"from", "2030-12-10"}, {"days", 1}}},
                     {QStringLiteral("vusk_contacts"), {{"op", "search"}, {"name", "ana"}}}});
        QCOMPARE(answers.size(), 4);
        QCOMPARE(answers[0], QStringLiteral("Nenhuma tarefa agendada."));
        QCOMPARE(answers[1], QStringLiteral("• Pessoal [Local]"));
        QVERIFY2(answers[2].contains(QStringLiteral("Dentista [Pessoal] · id=ok-1")), qPrintable(answers[2]));
        QVERIFY2(!answers[2].contains(QStringLiteral("Grande")), qPrintable(answers[2]));
        QCOMPARE(answers[3], QStringLiteral("• Ana Lima"));
        // The unusable list was set aside, not lost.
        QVERIFY(QFileInfo(data + QLatin1String("/schedules.json.bak")).exists() ||
                QFileInfo(data + QLatin1String("/schedules.json.bak")).isSymLink());
        QVERIFY(app.quit());
    }

    // A data folder that another user prepared (simulated with chown): the app says so on the
    // console, keeps running without it, and touches nothing in it.
    void refusesAnotherUsersDataFolder()
    {
        if (::geteuid() != 0)
            QSKIP("simulating another user's folder needs chown (root)");
        QTemporaryDir shared;
        const QString data = shared.path() + QLatin1String("/Vandrelis/Vusk");
        const QByteArray tasks = kPlantedTasks;
        writeFile(data + QLatin1String("/schedules.json"), tasks);
        writeFile(data + QLatin1String("/telemetry.jsonl"), "");
        QVERIFY(::chmod(QFile::encodeName(data + QLatin1String("/telemetry.jsonl")).constData(), 0666) == 0);
        const QString victim = shared.path() + QLatin1String("/victim");
        QVERIFY(QDir().mkpath(victim));
        plantLink(victim, data + QLatin1String("/logs"));
        QVERIFY(::chown(QFile::encodeName(data).constData(), 12345, 12345) == 0);

        App app;
        app.start(shared.path());
        QVERIFY(app.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(app.saidOnConsole("pasta de dados recusada: " + QFile::encodeName(data) +
                                                   " pertence a outro usuário (uid 12345)"),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app.saidOnConsole("falha ao subir SocketServer: untrustedFolder"), 30000);
        QCOMPARE(app.process.state(), QProcess::Running);
        QVERIFY(app.quit());
        QCOMPARE(readAll(data + QLatin1String("/schedules.json")), tasks);
        QCOMPARE(QDir(victim).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(QDir(data).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral("logs"), QStringLiteral("schedules.json"),
                              QStringLiteral("telemetry.jsonl")}));
    }

    // In this user's own data folder, planted files are refused one by one: a logs folder that is a
    // link elsewhere, a list of tasks and a telemetry file of another user.
    void refusesPlantedFilesInItsOwnFolder()
    {
        if (::geteuid() != 0)
            QSKIP("simulating another user's files needs chown (root)");
        QTemporaryDir share;
        const QString data = share.path() + QLatin1String("/Vandrelis/Vusk");
        const QByteArray tasks = kPlantedTasks;
        writeFile(data + QLatin1String("/schedules.json"), tasks);
        writeFile(data + QLatin1String("/telemetry.jsonl"), "");
        for (const char* name : {"/schedules.json", "/telemetry.jsonl"})
            QVERIFY(::chown(QFile::encodeName(data + QLatin1String(name)).constData(), 12345, 12345) == 0);
        QVERIFY(::chmod(QFile::encodeName(data + QLatin1String("/telemetry.jsonl")).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(data).constData(), 0700) == 0);
        const QString victim = share.path() + QLatin1String("/victim");
        QVERIFY(QDir().mkpath(victim));
        plantLink(victim, data + QLatin1String("/logs"));

        App app;
        app.start(share.path());
        QVERIFY(app.process.waitForStarted(10000));
        const QString socket = data + QLatin1String("/vusk.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 30000);
        QCOMPARE(callThroughBridge(socket, {{QStringLiteral("vusk_schedule"), {{"op", "list"}}}}),
                 QStringList{QStringLiteral("Nenhuma tarefa agendada.")});
        QTRY_VERIFY_WITH_TIMEOUT(app.saidOnConsole("pasta de logs recusada: " + QFile::encodeName(data) +
                                                   "/logs é um link simbólico"),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app.saidOnConsole("/telemetry.jsonl recusado: pertence a outro usuário"),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            app.saidOnConsole("schedules.json ilegível (pertence a outro usuário (uid 12345))"), 30000);
        QVERIFY(app.quit());
        QCOMPARE(QDir(victim).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(readAll(data + QLatin1String("/telemetry.jsonl")), QByteArray());
        QCOMPARE(readAll(data + QLatin1String("/schedules.json.bak")), tasks); // set aside, not run
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "test_app_startup.moc"
