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
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    // Twice: an instance that was ending when asked leaves the name free for this one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The object is there before the name, so a second start that sees the name can call it.
        bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
        if (bus.registerService(service))
            return Claim::first;
        bus.unregisterObject(path);

        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.vandrelis.vusk.Shell"), QStringLiteral("ShowCockpit"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ErrorMessage)
            return Claim::second;
        if (bus.interface()->isServiceRegistered(service).value()) {
            std::fprintf(stderr, "[Vusk] a instância em execução não respondeu: %s\n",
                         qPrintable(reply.errorMessage()));
            return Claim::second;
        }
    }
    // The name is free and yet cannot be taken: the app runs without the guard.
    std::fprintf(stderr, "[Vusk] o nome %s não pôde ser registrado no barramento de sessão\n", kService);
    return Claim::noBus;
}

void SingleInstance::ShowCockpit()
{
    Q_EMIT showRequested();
}

bool SingleInstance::ReloadAccount(QString& why)
{
    const AccountState state =
        m_reloader ? m_reloader() : AccountState{false, QStringLiteral("ainda está iniciando")};
    why = state.signedIn ? QString() : state.why;
    return state.signedIn;
}

SingleInstance::Notice SingleInstance::notifyAccountChanged(const std::function<void()>& waiting)
{
    // The running app reads the secret store, which may take its own 30 s to give up.
    constexpr int kAnswerWaitMs = 40000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromLatin1(kService);
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service).value())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                       QStringLiteral("com.vandrelis.vusk.Shell"),
                                                       QStringLiteral("ReloadAccount"));
    call.setAutoStartService(false);
    if (waiting)
        waiting();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Gone meanwhile: as if it had never run.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return {};
        return {Notice::Kind::noAnswer, QString()};
    }
    const QList<QVariant> answer = reply.arguments();
    if (answer.size() != 2 || answer.at(0).metaType().id() != QMetaType::Bool ||
        answer.at(1).metaType().id() != QMetaType::QString)
        return {Notice::Kind::noAnswer, QString()};
    if (answer.at(0).toBool())
        return {Notice::Kind::signedIn, QString()};
    return {Notice::Kind::notSignedIn, answer.at(1).toString()};
}
