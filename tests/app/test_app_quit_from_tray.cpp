// The tray's "Sair" chosen while start-up still waits on the secret store (a keyring asking for its
// password): the app quits once the wait is over instead of losing the request.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
constexpr int kWaitMs = 60000;

// A secret service that holds each request until told to answer it.
class HeldSecretService : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (refusing)
            bus.send(refusal(message));
        else
            held.append(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    static QDBusMessage refusal(const QDBusMessage& m)
    {
        return m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                  QStringLiteral("no keyring"));
    }
    void refuseHeld(const QDBusConnection& bus)
    {
        for (const QDBusMessage& m : std::as_const(held))
            bus.send(refusal(m));
        held.clear();
    }

    QList<QDBusMessage> held;
    bool refusing = false;
};

// The desktop's tray host as an application sees it.
class FakeWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    QString itemService;
    QString itemPath;

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const
    {
        return itemService.isEmpty() ? QStringList() : QStringList{itemService + itemPath};
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        itemService = message().service();
        itemPath = serviceOrPath.startsWith(QLatin1Char('/')) ? serviceOrPath
                                                              : QStringLiteral("/StatusNotifierItem");
        Q_EMIT StatusNotifierItemRegistered(itemService + itemPath);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
};

// Waited for while this process goes on serving the bus.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, kWaitMs);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kWaitMs))
        return {};
    return pending.reply();
}

// The id of the first-level entry of a com.canonical.dbusmenu layout with this label.
int entryId(const QDBusArgument& layout, const QString& label)
{
    int found = -1;
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        int itemId = 0;
        QVariantMap itemProperties;
        item.beginStructure();
        item >> itemId >> itemProperties;
        item.beginArray();
        while (!item.atEnd()) {
            QDBusVariant grandChild;
            item >> grandChild;
        }
        item.endArray();
        item.endStructure();
        if (itemProperties.value(QStringLiteral("label")).toString() == label)
            found = itemId;
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

} // namespace

class TestAppQuitFromTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sairWhileWaitingOnTheSecretStore()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        FakeWatcher watcher;
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        // On a connection of its own: it serves every path.
        QDBusConnection secretsBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secrets"));
        HeldSecretService secrets;
        QVERIFY(secretsBus.registerVirtualObject(QStringLiteral("/"), &secrets, QDBusConnection::SubPath));
        QVERIFY(secretsBus.registerService(QStringLiteral("org.freedesktop.secrets")));

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(kWaitMs));
        // Reads made before the tray item exists are answered; then start-up waits on one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (watcher.itemService.isEmpty())
                    secrets.refuseHeld(secretsBus);
                return !watcher.itemService.isEmpty() && !secrets.held.isEmpty();
            },
            kWaitMs));
        QCOMPARE(app.state(), QProcess::Running);

        const QDBusMessage menuProperty = call(
            watcher.itemService, watcher.itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        QCOMPARE(menuProperty.type(), QDBusMessage::ReplyMessage);
        const QString menuPath =
            menuProperty.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        const QDBusMessage layout =
            call(watcher.itemService, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
        const int sair = entryId(layout.arguments().at(1).value<QDBusArgument>(), QStringLiteral("Sair"));
        QVERIFY(sair > 0);
        const QDBusMessage clicked = call(
            watcher.itemService, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
            {sair, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        // The click, and the quit it asks for, have been handled by the app's waiting start-up when
        // two menu calls made after it are answered (each one queued behind what the last posted).
        for (int i = 0; i < 2; ++i)
            QCOMPARE(call(watcher.itemService, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                          QStringLiteral("GetLayout"), {0, -1, QStringList()})
                         .type(),
                     QDBusMessage::ReplyMessage);
        QVERIFY(!secrets.held.isEmpty()); // still waiting

        secrets.refusing = true;
        secrets.refuseHeld(secretsBus);
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, kWaitMs);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppQuitFromTray)
#include "test_app_quit_from_tray.moc"
