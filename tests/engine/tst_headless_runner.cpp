/*
 * Runs HeadlessRunner against a fake engine process and checks three things: the text a run's
 * coroutine yields, the number of runs still counted, and whether the engine's process is gone.
 * The FAKE_ENGINE_* environment variables steer the engine, so a test changes them before it calls
 * run(). The engine leaves its pid in a dump file, which the tests read back to follow the
 * process. The keychain backend is shared by the whole process, so a test that swaps it has to put
 * a plain one back.
 */
#include "EventWait.h"
#include "HeadlessRunner.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"

#include "DataFolder.h"
#include <functional>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

// VUSK_TEST_BIN_DIR has to expand to a string literal, because it is joined to the file name at
// compile time.
static const QString kEngine = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine");
static const QString kToken = QStringLiteral("at-0123456789abcdef0123456789abcdef");
static const QString kPairing = QStringLiteral("pt-fedcba9876543210fedcba9876543210");
// The text of a run that was cancelled, whether through cancelAll(), through the runner's
// destruction or during the token read.
static const QString kAborted = QStringLiteral("Tarefa agendada abortada (pânico).");

class TestHeadlessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void approvesCollectsAndEndsOnResult();
    void endings_data();
    void endings();
    void timeLimitOnTheWallClock();
    void cancelAllEndsEveryRun();
    void destroyingTheRunnerEndsItsRuns();
    void notSignedIn();
    void failures();
    void panicWhileReadingTheToken();

private:
    std::unique_ptr<HeadlessRunner> makeRunner();
    // This file lies in the data folder, not in m_dir, and init() does not remove it. A test that
    // needs it absent must delete it first.
    QString configPath() const { return DataFolder::ensure().value() + QLatin1String("/headless.mcp.json"); }
    QString dumpPath() const { return m_dir.filePath(QStringLiteral("dump.json")); }
    QString markPath() const { return m_dir.filePath(QStringLiteral("mark")); }
    qint64 dumpedPid() const;
    QTemporaryDir m_dir;
};

// A secret store that lets something happen while a read waits, as the desktop's store does.
class SlowSecretStore : public MemorySecretStore
{
public:
    // Called inside read(), before the value is fetched, so whatever it does has happened by the
    // time the caller gets its result. An empty function is skipped.
    std::function<void()> duringRead;
    Result read(const QString& service, const QString& account) override
    {
        if (duringRead)
            duringRead();
        return MemorySecretStore::read(service, account);
    }
};

// Time limits that expire when the test says so.
struct ManualTimeLimits
{
    struct Pending
    {
        std::chrono::milliseconds limit;
        // Turns null when the object is destroyed, which lets expireAll() pass over a limit whose
        // context is gone, as a real timer bound to that object would.
        QPointer<QObject> context;
        std::function<void()> expire;
    };
    std::vector<Pending> pending;

    // The returned function holds a pointer to this object, so no run may be started with it once
    // the object is gone.
    HeadlessRunner::TimeLimitScheduler scheduler()
    {
        return [this](std::chrono::milliseconds limit, QObject* context, std::function<void()> expire) {
            pending.push_back({limit, context, std::move(expire)});
        };
    }
    void expireAll()
    {
        // The list is emptied before the callbacks run. A callback that leads to a new limit then
        // appends to a fresh list and cannot invalidate the one being walked.
        for (const Pending& p : std::exchange(pending, {}))
            if (p.context)
                p.expire();
    }
};

static bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. An ended child
    // that has not been reaped still counts as present, so callers poll. The pid must be positive,
    // since kill() takes 0 and negative numbers as groups of processes; callers check that first.
    return ::kill(pid_t(pid), 0) != 0;
}

void TestHeadlessRunner::initTestCase()
{
    // Set before the first test, so that tokens are kept in memory and not in the desktop's store.
    KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
}

void TestHeadlessRunner::init()
{
    QVERIFY(KeychainStore::shared().saveOAuth(kToken, QStringLiteral("refresh"), QDateTime()));
    // A dump left by an earlier test or data row would make dumpedPid() return the pid of an
    // engine that is already gone.
    QFile::remove(dumpPath());
    QFile::remove(markPath());
    qputenv("FAKE_ENGINE_DUMP", QFile::encodeName(dumpPath()));
    qputenv("FAKE_ENGINE_MARK", QFile::encodeName(markPath()));
    qputenv("FAKE_ENGINE_MODE", "permission");
    qputenv("FAKE_ENGINE_END", "result");
}

void TestHeadlessRunner::cleanup()
{
    // Objects handed to deleteLater() during a test are destroyed here, so that none of them lives
    // on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<HeadlessRunner> TestHeadlessRunner::makeRunner()
{
    auto runner = std::make_unique<HeadlessRunner>(QStringLiteral("/tmp/vusk.sock"), kPairing,
                                                   QStringLiteral("https://api.example.test"));
    runner->setEnginePath(kEngine);
    runner->setBridgePath(QStringLiteral("/opt/vusk/qx-vusk-mcp"));
    return runner;
}

qint64 TestHeadlessRunner::dumpedPid() const
{
    QFile file(dumpPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A file that is missing, empty or only half written gives -1: broken JSON parses to an empty
    // object, whose "pid" falls back to the default. This makes it fit for polling while the
    // engine starts.
    return QJsonDocument::fromJson(file.readAll()).object().value("pid").toInteger(-1);
}

void TestHeadlessRunner::approvesCollectsAndEndsOnResult()
{
    auto runner = makeRunner();
    QCoro::Task<QString> task = runner->run(QStringLiteral("[Tarefa agendada — Fotos] abra as fotos"));
    // The run is counted by the time run() hands back its task, before the event loop has turned.
    QCOMPARE(runner->runningCount(), 1);
    const QString result = QCoro::waitFor(std::move(task));
    // Requests without a subtype and for a tool are approved with both identifiers; one of
    // another subtype is not answered. Streamed deltas are not collected.
    QCOMPARE(result, QString::fromUtf8("recebi: [Tarefa agendada — Fotos] abra as fotos | "
                                       "aprovados: req-b/tu-b,req-c/tu-c · fim"));
    QCOMPARE(runner->runningCount(), 0);

    // The headless file has the interactive file's content, owner-only.
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(configPath()).constData(), &st), 0);
    // The mask strips the file type from the mode, so a regular file's 0100600 compares as 0600.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject server =
        QJsonDocument::fromJson(file.readAll()).object()["mcpServers"].toObject()["qx-vusk"].toObject();
    QCOMPARE(server["command"].toString(), "/opt/vusk/qx-vusk-mcp");
    // Compares the whole list of names, so any further variable written to the file, such as one
    // for the pairing value, fails the test.
    QCOMPARE(server["env"].toObject().keys(), QStringList{"QX_VUSK_SOCKET"});

    // The engine, which would wait for more after its result, is ended.
    const qint64 pid = dumpedPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), kEventWaitMs);
}

void TestHeadlessRunner::endings_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("expire");

    // Text that was collected wins over the way the run ended: the same string is expected after
    // an exit and after the time limit. The fixed sentences below appear just when there is no
    // text.
    const QString collected = QString::fromUtf8("recebi: p | aprovados: req-b/tu-b,req-c/tu-c · fim");
    QTest::newRow("exit after text") << QByteArray("permission") << QByteArray("exit") << collected << false;
    QTest::newRow("exit before text") << QByteArray("exit") << QByteArray() << "Encerrado." << false;
    QTest::newRow("result without text")
        << QByteArray("split") << QByteArray() << QString::fromUtf8("Concluído.") << false;
    QTest::newRow("time limit without text")
        << QByteArray("permission") << QByteArray("hang") << "Tempo esgotado na tarefa agendada." << true;
    QTest::newRow("time limit after text")
        << QByteArray("permission") << QByteArray("texthang") << collected << true;
}

void TestHeadlessRunner::endings()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, end);
    QFETCH(QString, expected);
    QFETCH(bool, expire);
    qputenv("FAKE_ENGINE_MODE", mode);
    qputenv("FAKE_ENGINE_END", end);
    auto runner = makeRunner();
    ManualTimeLimits limits;
    runner->setTimeLimit(std::chrono::milliseconds(1234));
    runner->setTimeLimitScheduler(limits.scheduler());
    QCoro::Task<QString> task = runner->run(QStringLiteral("p"));
    // The limit is requested before run() returns its task, so it can be inspected without turning
    // the event loop. The 1234 ms are recorded and never waited for.
    QCOMPARE(limits.pending.size(), 1u);
    QCOMPARE(limits.pending[0].limit, std::chrono::milliseconds(1234));
    if (expire) {
        // The engine runs and, when it has text, has been heard saying it: the run answered the
        // permission the engine asks after its text.
        QTRY_VERIFY_WITH_TIMEOUT(dumpedPid() > 0 && (end != "texthang" || QFile::exists(markPath())),
                                 kEventWaitMs);
        limits.expireAll();
    }
    // In rows that do not expire the limit, the manual scheduler never fires, so the ending must
    // come from the engine itself.
    QCOMPARE(QCoro::waitFor(std::move(task)), expected);
    QCOMPARE(runner->runningCount(), 0);
    const qint64 pid = dumpedPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), kEventWaitMs);
}

void TestHeadlessRunner::timeLimitOnTheWallClock()
{
    // An engine that never speaks: whenever the limit passes, the run ends without text.
    qputenv("FAKE_ENGINE_MODE", "hang");
    auto runner = makeRunner();
    // No scheduler is set here, so this run goes through the runner's own timing with a real limit
    // of 20 ms.
    runner->setTimeLimit(std::chrono::milliseconds(20));
    QCOMPARE(QCoro::waitFor(runner->run(QStringLiteral("p"))),
             QStringLiteral("Tempo esgotado na tarefa agendada."));
    QCOMPARE(runner->runningCount(), 0);
}

void TestHeadlessRunner::cancelAllEndsEveryRun()
{
    qputenv("FAKE_ENGINE_MODE", "hang");
    // Two engines would write to the same dump file, and this test reads no pid.
    qunsetenv("FAKE_ENGINE_DUMP");
    auto runner = makeRunner();
    QCoro::Task<QString> first = runner->run(QStringLiteral("a"));
    QCoro::Task<QString> second = runner->run(QStringLiteral("b"));
    QCOMPARE(runner->runningCount(), 2);
    runner->cancelAll();
    // The count falls to zero inside cancelAll(), before either task is awaited.
    QCOMPARE(runner->runningCount(), 0);
    QCOMPARE(QCoro::waitFor(std::move(first)), kAborted);
    QCOMPARE(QCoro::waitFor(std::move(second)), kAborted);

    // A run started afterwards is not affected.
    qputenv("FAKE_ENGINE_MODE", "permission");
    QCOMPARE(QCoro::waitFor(runner->run(QStringLiteral("c"))),
             QString::fromUtf8("recebi: c | aprovados: req-b/tu-b,req-c/tu-c · fim"));
}

void TestHeadlessRunner::destroyingTheRunnerEndsItsRuns()
{
    qputenv("FAKE_ENGINE_MODE", "ignoreterm");
    auto runner = makeRunner();
    QCoro::Task<QString> task = runner->run(QStringLiteral("a"));
    // The pid has to be known before the runner goes, since it is the only handle the test has on
    // the process afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(dumpedPid() > 0, kEventWaitMs);
    const qint64 pid = dumpedPid();
    runner.reset();
    // The task outlives its runner here and must still complete, or whoever awaits it would wait
    // without end.
    QCOMPARE(QCoro::waitFor(std::move(task)), kAborted);
    // Even an engine that ignores SIGTERM does not outlive the runner.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), kEventWaitMs);
}

void TestHeadlessRunner::notSignedIn()
{
    QFile::remove(configPath());
    auto runner = makeRunner();
    // The null string stands for a keychain with nothing stored, the other for a token that was
    // saved but cannot be used. isNull() tells them apart.
    for (const QString& stored : {QString(), QStringLiteral("")}) {
        QVERIFY(KeychainStore::shared().clearOAuth());
        if (!stored.isNull())
            QVERIFY(KeychainStore::shared().saveOAuth(stored, QStringLiteral("r"), QDateTime()));
        QCOMPARE(
            QCoro::waitFor(runner->run(QStringLiteral("a"))),
            QString::fromUtf8("Não autenticado — entre na sua conta para as tarefas agendadas rodarem."));
        // The refusal has to come before any preparation: neither the configuration file nor an
        // engine's dump may appear.
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(!QFile::exists(dumpPath()));
    }
}

void TestHeadlessRunner::failures()
{
    auto runner = makeRunner();
    runner->setEnginePath(m_dir.filePath(QStringLiteral("missing-engine")));
    const QString launch = QCoro::waitFor(runner->run(QStringLiteral("a")));
    // The prefix is 36 characters long, so a size above 40 demands at least five characters of
    // actual cause after it.
    QVERIFY2(launch.startsWith(QStringLiteral("Falha ao iniciar a tarefa agendada: ")) && launch.size() > 40,
             qPrintable(launch));
    QCOMPARE(runner->runningCount(), 0);

    // A folder in the file's place cannot be replaced by the file.
    QFile::remove(configPath());
    QVERIFY(QDir().mkpath(configPath()));
    // The engine path is still the missing one, so this message also shows that a preparation
    // failure is reported ahead of a launch failure.
    const QString prepare = QCoro::waitFor(runner->run(QStringLiteral("a")));
    // Removed before the result is checked, so that a failed check does not leave the folder
    // blocking the file for later tests.
    QVERIFY(QDir().rmdir(configPath()));
    QVERIFY2(prepare.startsWith(QStringLiteral("Falha ao preparar a tarefa: ")) && prepare.size() > 30,
             qPrintable(prepare));
    QCOMPARE(runner->runningCount(), 0);
}

void TestHeadlessRunner::panicWhileReadingTheToken()
{
    auto store = std::make_unique<SlowSecretStore>();
    // setBackend() takes over the store, so this plain pointer is valid just until the backend is
    // replaced again at the end of the test.
    SlowSecretStore* slow = store.get();
    // The token saved by init() stays behind in the old backend, so the new one gets its own. The
    // read can then succeed, and the abort is not mixed up with a missing token.
    QVERIFY(slow->write(KeychainStore::shared().service(), QStringLiteral("oauth_access"), kToken.toUtf8())
                .status == SecretStore::Status::Ok);
    KeychainStore::shared().setBackend(std::move(store));
    auto runner = makeRunner();
    slow->duringRead = [&] { runner->cancelAll(); };
    QCOMPARE(QCoro::waitFor(runner->run(QStringLiteral("x"))), kAborted);
    QCOMPARE(runner->runningCount(), 0);
    QVERIFY(!QFile::exists(dumpPath())); // no engine was started
    // The slow store's callback refers to the local runner, so that store must not stay the
    // backend after this method returns.
    KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
}

QTEST_GUILESS_MAIN(TestHeadlessRunner)
#include "tst_headless_runner.moc"
