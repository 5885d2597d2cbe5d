#include "Notifier.h"

#include "AppIdentity.h"
#include "TextCut.h"
#include "VuskLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

Notifier& Notifier::shared()
{
    static Notifier instance;
    return instance;
}

void Notifier::requestAuthorization() {}

QString Notifier::shortenedBody(const QString& body)
{
    return TextCut::leftGraphemes(body.trimmed(), kBodyLimit);
}

void Notifier::notify(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kAppId));
    // replaces_id 0: every notification is a new one; expire_timeout -1: the server's default.
    call << QString::fromLatin1(kAppDisplayName) << uint(0) << QString() << title << shortenedBody(body)
         << QStringList() << hints << int(-1);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        VuskLog::log(QStringLiteral("erro"),
                     QStringLiteral("notificação não enviada: sem barramento de sessão"));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            VuskLog::log(QStringLiteral("erro"),
                         QStringLiteral("notificação não entregue: ") + reply.error().name());
        w->deleteLater();
    });
}
