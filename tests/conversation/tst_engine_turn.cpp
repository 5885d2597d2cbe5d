// A whole chat turn against a real engine process under the application's supervisor.

#include "ChatViewModel.h"
#include "EventWait.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ProcessSupervisor.h"
#include "SupervisorEngineSession.h"

#include <QSignalSpy>
#include <QTest>

using Phase = ChatViewModel::AgentActivity::Phase;

// The test engine under the application's supervisor, with the chat model over it.
struct Turn
{
    ProcessSupervisor supervisor{QStringLiteral("/tmp/nao-usado.sock"), QString(32, u'k')};
    SupervisorEngineSession session{&supervisor};
    ChatViewModel model{&session};
    QSignalSpy exited{&supervisor, &ProcessSupervisor::exited};

    Turn() { supervisor.setEnginePath(QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine")); }
};

class TestEngineTurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("token-abc"), QStringLiteral("r"), {}));
        qputenv("FAKE_ENGINE_MODE", "permission");
    }

    void wholeTurn_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("ended by result") << QByteArray("result");
        QTest::newRow("engine exits mid-turn") << QByteArray("exit");
    }

    void wholeTurn()
    {
        QFETCH(QByteArray, end);
        qputenv("FAKE_ENGINE_END", end);
        Turn turn;
        ProcessSupervisor& supervisor = turn.supervisor;
        ChatViewModel& model = turn.model;
        QSignalSpy& exited = turn.exited;

        model.setInput(QStringLiteral("olá"));
        model.send();
        QCOMPARE(model.activity().phase, Phase::thinking);
        QTRY_VERIFY_WITH_TIMEOUT(!model.activity().isBusy(), kEventWaitMs);
        if (end == "exit") {
            // Without a "result" the turn is stopped, and the chat says so.
            QCOMPARE(model.activity().phase, Phase::idle);
            QCOMPARE(model.messages().size(), 3);
            QCOMPARE(model.messages().at(2).text,
                     QStringLiteral("O engine encerrou; a execução foi interrompida."));
        } else {
            QCOMPARE(model.activity().phase, Phase::done);
            QCOMPARE(model.messages().size(), 2);
        }

        // Both tool prompts were harmless and went back allowed; the prompt of another kind did not.
        const QString answer = model.messages().at(1).text;
        QVERIFY2(answer.contains(QStringLiteral("olá")), qPrintable(answer)); // the prompt reached the engine
        QVERIFY2(answer.contains(QStringLiteral("aprovados: req-b/tu-b,req-c/tu-c")), qPrintable(answer));
        QVERIFY2(answer.endsWith(QStringLiteral("ignorado · fim")), qPrintable(answer));
        QVERIFY(!model.pending());
        if (end == "exit") {
            QCOMPARE(exited.size(), 1);
            QCOMPARE(exited.at(0).at(0).toInt(), 0);
        }
        model.stop();
        QVERIFY(!supervisor.isRunning());
        QCOMPARE(model.activity().phase, Phase::idle);
        if (end == "result")
            QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(model.activity().phase, Phase::idle);
    }

    // "Parar" while the engine works, with a prompt queued: the engine's exit report, which comes
    // after the stop, neither repeats the lines nor starts anything.
    void stopWhileTheEngineWorks()
    {
        qputenv("FAKE_ENGINE_END", "hang");
        Turn turn;
        ProcessSupervisor& supervisor = turn.supervisor;
        ChatViewModel& model = turn.model;
        QSignalSpy& exited = turn.exited;

        model.setInput(QStringLiteral("olá"));
        model.send();
        QTRY_COMPARE_WITH_TIMEOUT(model.activity().phase, Phase::acting, kEventWaitMs); // prompts answered
        model.setInput(QStringLiteral("depois"));
        model.send();
        model.stop();
        QTRY_COMPARE_WITH_TIMEOUT(exited.size(), 1, kEventWaitMs);
        QCoreApplication::processEvents();

        QStringList texts;
        for (const auto& m : model.messages())
            texts << m.text;
        QCOMPARE(texts,
                 (QStringList{"olá", "depois", "Execução interrompida.", "1 pedido na fila foi descartado"}));
        QCOMPARE(model.activity().phase, Phase::idle);
        QVERIFY(!supervisor.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestEngineTurn)
#include "tst_engine_turn.moc"
