#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cstdio>

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::noBus;
    // The object is there before the name, so a second start that sees the name can call it.
    bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots);
    if (bus.registerService(QString::fromLatin1(kService)))
        return Claim::first;
    bus.unregisterObject(QString::fromLatin1(kPath));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QStringLiteral("com.vandrelis.vusk.Shell"),
                                                       QStringLiteral("ShowCockpit"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        std::fprintf(stderr, "[Vusk] a instância em execução não respondeu: %s\n",
                     qPrintable(reply.errorMessage()));
    return Claim::second;
}

void SingleInstance::ShowCockpit()
{
    Q_EMIT showRequested();
}
