#include "DataFolder.h"
#include "EventWait.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ProcessSupervisor.h"
#include "VuskLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

static const QString kEngine = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine");
static const QString kToken = QStringLiteral("at-0123456789abcdef0123456789abcdef");
static const QString kPairing = QStringLiteral("pt-fedcba9876543210fedcba9876543210");

static QStringList g_console;

static void captureConsole(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtInfoMsg && message.startsWith(QLatin1String("[Vusk] ")))
        g_console << message;
}

// A secret store that lets something happen while a read waits, as the desktop's store does
// (its reply comes through the event loop).
class SlowSecretStore : public MemorySecretStore
{
public:
    std::function<void()> duringRead;
    Result read(const QString& service, const QString& account) override
    {
        if (auto hook = std::exchange(duringRead, nullptr))
            hook();
        return MemorySecretStore::read(service, account);
    }
};

// Records each requested restart delay; the test decides when the restart runs.
struct ManualRestarts
{
    QList<qint64> delays;
    QList<std::function<void()>> tasks;

    ProcessSupervisor::RestartScheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            delays << delay.count();
            tasks << std::move(task);
        };
    }
    void runNext() { tasks.takeFirst()(); }
};

class TestProcessSupervisor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void notAuthenticated();
    void mcpConfigFile();
    void startWhileRunningAndForwarding();
    void restartsAfterOneTwoThreeSecondsThenGivesUp();
    void cleanExitResetsTheCounter();
    void panicStopDuringRestartDelay();
    void panicThenImmediateStart();
    void stopOrStartWhileReadingTheToken();
    void exitLogLineCarriesStderrTail();
    void launchFailureIsLoggedAndReturned();
    void logHoldsNoToken();

private:
    std::unique_ptr<ProcessSupervisor>
    makeSupervisor(const QString& socketPath = QStringLiteral("/tmp/vusk.sock"));
    QString configPath() const { return DataFolder::ensure().value() + QLatin1String("/vusk.mcp.json"); }
    ManualRestarts m_restarts;
};

void TestProcessSupervisor::initTestCase()
{
    qInstallMessageHandler(captureConsole);
    KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
}

void TestProcessSupervisor::init()
{
    QVERIFY(KeychainStore::shared().saveOAuth(kToken, QStringLiteral("refresh"), QDateTime()));
    for (const char* name : {"FAKE_ENGINE_DUMP", "FAKE_ENGINE_STATUS", "FAKE_ENGINE_STDERR"})
        qunsetenv(name);
    qputenv("FAKE_ENGINE_MODE", "hang");
    g_console.clear();
    m_restarts = ManualRestarts();
}

std::unique_ptr<ProcessSupervisor> TestProcessSupervisor::makeSupervisor(const QString& socketPath)
{
    auto supervisor = std::make_unique<ProcessSupervisor>(socketPath, kPairing);
    supervisor->setEnginePath(kEngine);
    supervisor->setBridgePath(QStringLiteral("/opt/Vandrelis Vusk/libexec/qx-vusk-mcp"));
    supervisor->setRestartScheduler(m_restarts.scheduler());
    return supervisor;
}

static QString readLog()
{
    VuskLog::flush();
    QFile file(VuskLog::path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestProcessSupervisor::notAuthenticated()
{
    QFile::remove(configPath());
    auto supervisor = makeSupervisor();
    for (const QString& stored : {QString(), QStringLiteral("")}) {
        QVERIFY(KeychainStore::shared().clearOAuth());
        if (!stored.isNull())
            QVERIFY(KeychainStore::shared().saveOAuth(stored, QStringLiteral("r"), QDateTime()));
        ProcessSupervisorError error;
        QVERIFY(!supervisor->startEngine(&error));
        QVERIFY(error.isNotAuthenticated());
        QVERIFY(!supervisor->isRunning());
        QVERIFY(!QFile::exists(configPath()));
    }
}

void TestProcessSupervisor::mcpConfigFile()
{
    // An older file with wider permissions is replaced by an owner-only one.
    QFile old(configPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

    const QString socketPath = QStringLiteral("/tmp/pasta com espaço/sócket \"q\".sock");
    auto supervisor = makeSupervisor(socketPath);
    QVERIFY(supervisor->startEngine());

    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(configPath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.count('\n') > 5); // pretty-printed
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(root.keys(), QStringList{"mcpServers"});
    const QJsonObject servers = root.value("mcpServers").toObject();
    QCOMPARE(servers.keys(), QStringList{"qx-vusk"});
    // The token reaches the engine in its environment only: the agent's tools can read this file.
    QVERIFY(!bytes.contains(kPairing.toUtf8()));
    const QJsonObject env{{"QX_VUSK_SOCKET", socketPath}};
    const QJsonObject expected{{"type", "stdio"},
                               {"command", "/opt/Vandrelis Vusk/libexec/qx-vusk-mcp"},
                               {"args", QJsonArray()},
                               {"env", env}};
    QCOMPARE(servers.value("qx-vusk").toObject(), expected);
    QVERIFY(readLog().contains(QStringLiteral("[engine] iniciado (socket ") + socketPath + ")"));
    supervisor->shutdown();

    // Without an override the bridge sits beside the engine in the app's helper folder.
    ProcessSupervisor plain(socketPath, kPairing);
    plain.setEnginePath(kEngine);
    QVERIFY(plain.startEngine());
    QVERIFY(file.seek(0));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString command = QJsonDocument::fromJson(file.readAll())
                                .object()["mcpServers"]
                                .toObject()["qx-vusk"]
                                .toObject()["command"]
                                .toString();
    QCOMPARE(command, QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                      "/../libexec/vandrelis-vusk/qx-vusk-mcp"));
    plain.shutdown();
}

void TestProcessSupervisor::startWhileRunningAndForwarding()
{
    qputenv("FAKE_ENGINE_MODE", "echo");
    auto supervisor = makeSupervisor();
    QSignalSpy events(supervisor.get(), &ProcessSupervisor::eventReceived);
    supervisor->sendUserMessage(QStringLiteral("ignorado")); // idle: dropped without error
    QVERIFY(supervisor->startEngine());

    const QString dump = QDir::temp().filePath(QStringLiteral("vusk-second-start.json"));
    QFile::remove(dump);
    qputenv("FAKE_ENGINE_DUMP", QFile::encodeName(dump));
    QVERIFY(supervisor->startEngine()); // runs already: nothing new is started
    QVERIFY(supervisor->isRunning());

    supervisor->sendUserMessage(QStringLiteral("oi"));
    supervisor->sendControlResponse(QStringLiteral("r1"), QStringLiteral("t1"), false);
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, kEventWaitMs);
    const QJsonObject first =
        QJsonDocument::fromJson(events.at(0).at(0).toJsonObject().value("raw").toString().toUtf8()).object();
    QCOMPARE(first["message"].toObject()["content"].toString(), "oi");
    const QJsonObject answer =
        QJsonDocument::fromJson(events.at(1).at(0).toJsonObject().value("raw").toString().toUtf8()).object();
    const QJsonObject decision = answer["response"].toObject()["response"].toObject();
    QCOMPARE(decision["message"].toString(), QStringLiteral("Negado pelo usuário"));
    QCOMPARE(decision["toolUseID"].toString(), "t1");
    QVERIFY(!QFile::exists(dump));
    supervisor->shutdown();
}

void TestProcessSupervisor::restartsAfterOneTwoThreeSecondsThenGivesUp()
{
    qputenv("FAKE_ENGINE_MODE", "exit");
    qputenv("FAKE_ENGINE_STATUS", "3");
    auto supervisor = makeSupervisor();
    QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
    QVERIFY(supervisor->startEngine());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(exited.size(), attempt, kEventWaitMs);
        QCOMPARE(m_restarts.tasks.size(), 1);
        m_restarts.runNext();
        QVERIFY(supervisor->isRunning());
    }
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 4, kEventWaitMs);
    QCOMPARE(exited.at(3).at(0).toInt(), 3);
    QCOMPARE(m_restarts.delays, (QList<qint64>{1000, 2000, 3000}));
    QCOMPARE(g_console, (QStringList{
                            "[Vusk] reiniciando o engine em 1.0s (tentativa 1).",
                            "[Vusk] reiniciando o engine em 2.0s (tentativa 2).",
                            "[Vusk] reiniciando o engine em 3.0s (tentativa 3).",
                            "[Vusk] engine atingiu o teto de restarts (3); desistindo.",
                        }));
    QVERIFY(m_restarts.tasks.isEmpty());
    QVERIFY(!supervisor->isRunning());

    // After the ceiling even a user's start is not restarted when it fails again.
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 5, kEventWaitMs);
    QVERIFY(m_restarts.tasks.isEmpty());
}

void TestProcessSupervisor::cleanExitResetsTheCounter()
{
    qputenv("FAKE_ENGINE_MODE", "exit");
    qputenv("FAKE_ENGINE_STATUS", "3");
    auto supervisor = makeSupervisor();
    QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    m_restarts.runNext();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 2, kEventWaitMs);
    qputenv("FAKE_ENGINE_STATUS", "0");
    m_restarts.runNext();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 3, kEventWaitMs);
    QCOMPARE(exited.at(2).at(0).toInt(), 0);
    QVERIFY(m_restarts.tasks.isEmpty()); // a clean exit starts nothing

    qputenv("FAKE_ENGINE_STATUS", "3");
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 4, kEventWaitMs);
    QCOMPARE(m_restarts.delays, (QList<qint64>{1000, 2000, 1000}));
    m_restarts.tasks.clear();
}

void TestProcessSupervisor::panicStopDuringRestartDelay()
{
    qputenv("FAKE_ENGINE_MODE", "exit");
    qputenv("FAKE_ENGINE_STATUS", "3");
    auto supervisor = makeSupervisor();
    QStringList reasons;
    supervisor->setOnPanic([&](const QString& reason) { reasons << reason; });
    QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QCOMPARE(m_restarts.tasks.size(), 1);

    supervisor->panicStop(QStringLiteral("user_pressed_panic_hotkey"));
    QCOMPARE(reasons, QStringList{"user_pressed_panic_hotkey"});
    m_restarts.runNext(); // wakes after the panic: starts nothing
    QVERIFY(!supervisor->isRunning());

    // A failed start for want of a token still ends the stop: a pending restart then runs.
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 2, kEventWaitMs);
    QCOMPARE(m_restarts.tasks.size(), 1);
    supervisor->panicStop(QStringLiteral("user_signed_out"));
    QVERIFY(KeychainStore::shared().clearOAuth());
    ProcessSupervisorError error;
    QVERIFY(!supervisor->startEngine(&error));
    QVERIFY(error.isNotAuthenticated());
    QVERIFY(KeychainStore::shared().saveOAuth(kToken, QStringLiteral("r"), QDateTime()));
    qputenv("FAKE_ENGINE_MODE", "hang");
    m_restarts.runNext();
    QVERIFY(supervisor->isRunning());
    QCOMPARE(reasons, (QStringList{"user_pressed_panic_hotkey", "user_signed_out"}));
    supervisor->shutdown();
}

void TestProcessSupervisor::panicThenImmediateStart()
{
    auto supervisor = makeSupervisor();
    bool runningDuringCallback = false;
    supervisor->setOnPanic([&](const QString&) { runningDuringCallback = supervisor->isRunning(); });
    QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
    QVERIFY(supervisor->startEngine());
    supervisor->panicStop(QStringLiteral("user_pressed_stop"));
    QVERIFY(runningDuringCallback); // told before the kill
    QVERIFY(!supervisor->isRunning());
    QVERIFY(supervisor->startEngine());
    QTest::qWait(300); // the killed engine's exit arrives late and changes nothing
    QCOMPARE(exited.size(), 0);
    QVERIFY(supervisor->isRunning());
    QVERIFY(m_restarts.tasks.isEmpty());

    supervisor->shutdown();
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    QVERIFY(m_restarts.tasks.isEmpty());
}

void TestProcessSupervisor::stopOrStartWhileReadingTheToken()
{
    auto store = std::make_unique<SlowSecretStore>();
    SlowSecretStore* slow = store.get();
    KeychainStore::shared().setBackend(std::move(store));
    QVERIFY(KeychainStore::shared().saveOAuth(kToken, QStringLiteral("r"), QDateTime()));
    auto supervisor = makeSupervisor();
    const QString started = QStringLiteral("[engine] iniciado");

    // A panic (or the app's shut-down) that comes while the token is read stands: no engine.
    for (const bool panic : {true, false}) {
        slow->duringRead = [&] {
            if (panic)
                supervisor->panicStop(QStringLiteral("user_pressed_panic_hotkey"));
            else
                supervisor->shutdown();
        };
        const qsizetype before = readLog().count(started);
        ProcessSupervisorError error;
        QVERIFY(!supervisor->startEngine(&error));
        QVERIFY(!error.isNotAuthenticated());
        QVERIFY(!error.message.isEmpty());
        QVERIFY(!supervisor->isRunning());
        QCOMPARE(readLog().count(started), before);
    }

    // A start made meanwhile (the cockpit shown again) is the one engine; the first call uses it.
    slow->duringRead = [&] { QVERIFY(supervisor->startEngine()); };
    const qsizetype before = readLog().count(started);
    QVERIFY(supervisor->startEngine());
    QVERIFY(supervisor->isRunning());
    QCOMPARE(readLog().count(started), before + 1);
    supervisor->shutdown();
    KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
}

void TestProcessSupervisor::exitLogLineCarriesStderrTail()
{
    qputenv("FAKE_ENGINE_MODE", "exit");
    qputenv("FAKE_ENGINE_STATUS", "0");
    {
        auto supervisor = makeSupervisor();
        QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
        const QString bare = QStringLiteral("[engine] saiu status=0\n");
        const qsizetype before = readLog().count(bare);
        QVERIFY(supervisor->startEngine());
        QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
        QCOMPARE(readLog().count(bare), before + 1);
    }
    // 10,000 characters, the pairing token among the last ones: 600 characters are kept.
    const QString tail = QStringLiteral("pairing=") + kPairing + QString(600, QChar(0x00E9));
    const QString text = QString(10000 - tail.size(), QLatin1Char('a')) + tail;
    qputenv("FAKE_ENGINE_STDERR", text.toUtf8());
    auto supervisor = makeSupervisor();
    QSignalSpy exited(supervisor.get(), &ProcessSupervisor::exited);
    QVERIFY(supervisor->startEngine());
    QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
    const QString log = readLog();
    QVERIFY(log.contains(QStringLiteral("[engine] saiu status=0 · stderr: ") + QString(600, QChar(0x00E9)) +
                         "\n"));
    QVERIFY(!log.contains(kPairing));
}

void TestProcessSupervisor::launchFailureIsLoggedAndReturned()
{
    auto supervisor = makeSupervisor();
    supervisor->setEnginePath(QDir::temp().filePath(QStringLiteral("no-such-engine")));
    ProcessSupervisorError error;
    QVERIFY(!supervisor->startEngine(&error));
    QVERIFY(!error.isNotAuthenticated());
    QVERIFY(!error.message.isEmpty());
    QVERIFY(!supervisor->isRunning());
    QVERIFY(readLog().contains(QStringLiteral("[erro] engine: ") + error.message + "\n"));
    QVERIFY(m_restarts.tasks.isEmpty()); // a launch failure is not an exit
}

void TestProcessSupervisor::logHoldsNoToken()
{
    const QString log = readLog();
    QVERIFY(log.contains(QStringLiteral("[engine]")));
    QVERIFY(!log.contains(kToken));
    QVERIFY(!log.contains(kPairing));
}

QTEST_GUILESS_MAIN(TestProcessSupervisor)
#include "tst_process_supervisor.moc"
