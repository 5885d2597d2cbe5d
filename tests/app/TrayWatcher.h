#pragma once

// A desktop's tray as the app sees it, for tests that start the real app: a StatusNotifierWatcher
// the tray item registers with, and the reading of the item's menu over com.canonical.dbusmenu.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QTest>

namespace TrayWatcher {

// The desktop's tray host, as far as an application sees it: items register here and the host
// calls them back. Registered on the bus before the app starts, since Qt looks for it only when the
// tray item is made.
class FakeWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    struct Item
    {
        QString service; // where to call the item
        QString path;
    };
    QList<Item> items;

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const
    {
        QStringList out;
        for (const Item& item : items)
            out << item.service + item.path;
        return out;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        // Either the item's own bus name (object at the standard path) or a path on the sender.
        Item item{message().service(), QStringLiteral("/StatusNotifierItem")};
        if (serviceOrPath.startsWith(QLatin1Char('/')))
            item.path = serviceOrPath;
        items << item;
        Q_EMIT StatusNotifierItemRegistered(item.service + item.path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
};

// An asynchronous call, waited for while this process goes on serving the bus (the app calls the
// watcher above meanwhile).
inline QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}, int waitMs = 60000)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, waitMs);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, waitMs))
        return {};
    return pending.reply();
}

struct MenuEntry
{
    int id = 0;
    QString label; // "-" for a separator
};

// The first level of a com.canonical.dbusmenu layout: (ia{sv}av), each child a variant of the same.
inline QList<MenuEntry> topLevelEntries(const QDBusArgument& layout)
{
    QList<MenuEntry> entries;
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        QVariantMap itemProperties;
        item.beginStructure();
        item >> entry.id >> itemProperties;
        item.beginArray();
        while (!item.atEnd()) {
            QDBusVariant grandChild;
            item >> grandChild;
        }
        item.endArray();
        item.endStructure();
        if (itemProperties.value(QStringLiteral("visible"), true).toBool())
            entry.label =
                itemProperties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                    ? QStringLiteral("-")
                    : itemProperties.value(QStringLiteral("label")).toString();
        entries << entry;
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

} // namespace TrayWatcher
