#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <QThread>

namespace {

const QString kService = QString::fromLatin1(SingleInstance::kService);
const QString kPath = QString::fromLatin1(SingleInstance::kPath);

// A running instance on a connection of its own, answering from its own thread while the claim
// blocks this one.
class RunningInstance : public QDBusVirtualObject
{
public:
    enum class Behaviour { answers, quitsWhenAsked, hangs };

    RunningInstance(const QString& connectionName, Behaviour behaviour)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_behaviour(behaviour)
    {
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (message.member() != QLatin1String("ShowCockpit"))
            return false;
        asked.storeRelease(1);
        switch (m_behaviour) {
        case Behaviour::answers:
            bus.send(message.createReply());
            break;
        case Behaviour::quitsWhenAsked:
            // Asked while it ends: the name is gone, and the caller's answer is an error.
            QDBusConnection(bus).unregisterService(kService);
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                              QStringLiteral("saindo")));
            break;
        case Behaviour::hangs:
            break;
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QDBusConnection m_bus;
    Behaviour m_behaviour;
    QAtomicInt asked;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aloneOwnsTheName()
    {
        SingleInstance instance;
        QCOMPARE(instance.claim(), SingleInstance::Claim::first);
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(kService).value(),
                 QDBusConnection::sessionBus().baseService());
        QVERIFY(QDBusConnection::sessionBus().unregisterService(kService));
    }

    // A later start meets the running one: it asks it for the cockpit and leaves; it runs itself
    // when that one was ending; it does not wait for good on one that does not answer.
    void laterStart_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<int>("claim");
        QTest::newRow("running instance answers")
            << int(RunningInstance::Behaviour::answers) << int(SingleInstance::Claim::second);
        QTest::newRow("running instance quits when asked")
            << int(RunningInstance::Behaviour::quitsWhenAsked) << int(SingleInstance::Claim::first);
        QTest::newRow("running instance hangs")
            << int(RunningInstance::Behaviour::hangs) << int(SingleInstance::Claim::second);
    }

    void laterStart()
    {
        QFETCH(int, behaviour);
        QFETCH(int, claim);
        const QString name = QStringLiteral("running-") + QTest::currentDataTag();
        QThread thread;
        thread.start();
        auto* running = new RunningInstance(name, RunningInstance::Behaviour(behaviour));
        running->moveToThread(&thread);
        QVERIFY(running->m_bus.registerVirtualObject(kPath, running));
        QVERIFY(running->m_bus.registerService(kService));

        SingleInstance instance;
        const SingleInstance::Claim got = instance.claim();
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QString owner = bus->serviceOwner(kService).value();
        QDBusConnection::sessionBus().unregisterService(kService);
        running->m_bus.unregisterObject(kPath);
        running->m_bus.unregisterService(kService);
        const QString runningName = running->m_bus.baseService();
        const bool asked = running->asked.loadAcquire();
        thread.quit();
        thread.wait();
        delete running;
        QDBusConnection::disconnectFromBus(name);

        QCOMPARE(int(got), claim);
        QVERIFY(asked);
        QCOMPARE(owner, got == SingleInstance::Claim::first ? QDBusConnection::sessionBus().baseService()
                                                            : runningName);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
