#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>

// A secret service that holds every request until told to answer: the app's start-up then waits
// on it, as it does on a slow keyring.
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
    static QDBusMessage refusal(const QDBusMessage& m)
    {
        return m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                  QStringLiteral("no keyring"));
    }
    QString introspect(const QString&) const override { return {}; }

    // Answers what is held with a refusal.
    void refuseHeld(const QDBusConnection& bus)
    {
        for (const QDBusMessage& m : std::as_const(held))
            bus.send(refusal(m));
        held.clear();
    }
    // ... and every later request too.
    void refuseAll(const QDBusConnection& bus)
    {
        refuseHeld(bus);
        refusing = true;
    }

    QList<QDBusMessage> held;
    bool refusing = false;
};
