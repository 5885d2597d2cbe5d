#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Stands in for the desktop's notification server, on a second bus connection.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString app, summary, body;
        uint replaces;
    };
    QList<Shown> shown;
    // What the server says it can draw: "body-markup" makes it read markup in bodies.
    QStringList capabilities{QStringLiteral("body")};
    int capabilityQuestions = 0;

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        ++capabilityQuestions;
        return capabilities;
    }

    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        shown.append({app, summary, body, replaces});
        return uint(shown.size());
    }
};

// Registers a FakeNotifications as org.freedesktop.Notifications on its own bus connection for
// as long as it lives.
class FakeNotificationServer
{
public:
    FakeNotifications service;

    explicit FakeNotificationServer(const QStringList& capabilities = {QStringLiteral("body")})
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake")))
    {
        service.capabilities = capabilities;
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                             QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }
    bool isRegistered() const { return m_registered; }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};
