#include "Notifier.h"

#include "AppIdentity.h"
#include "UnicodeText.h"
#include "VuskLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// At most `limit` whole user-perceived characters, then "…". Only a window of four code units a
// character is segmented, so a text of megabytes costs no more than a short one; a cluster that
// alone fills the window (endless combining marks) is cut between code points instead.
QString shortened(const QString& text, int limit)
{
    qsizetype window = qMin(text.size(), qsizetype(limit) * 4 + 8);
    if (window < text.size() && text.at(window - 1).isHighSurrogate())
        --window;
    const bool whole = window == text.size();
    const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(QStringView(text).first(window));
    // The window's own end is a boundary of the whole text only when it is the text's end.
    const qsizetype clusters = bounds.size() - (whole ? 1 : 2);
    if (whole && clusters <= limit)
        return text;
    qsizetype cut = bounds.at(qMin(qsizetype(limit), clusters));
    if (cut == 0)
        cut = window;
    return text.left(cut) + QChar(0x2026);
}

QString escapedMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace

Notifier& Notifier::shared()
{
    static Notifier instance(QDBusConnection::sessionBus());
    return instance;
}

Notifier::Notifier(const QDBusConnection& bus) : m_bus(bus), m_calls(std::make_unique<QObject>()) {}

Notifier::~Notifier() = default;

void Notifier::requestAuthorization() {}

QString Notifier::shortenedTitle(const QString& title)
{
    return UnicodeText::withVisibleControls(shortened(title, kTitleLimit), UnicodeText::LineBreaks::Mark);
}

QString Notifier::shortenedBody(const QString& body, bool bodyMarkup)
{
    const QString cut = UnicodeText::withVisibleControls(shortened(body.trimmed(), kBodyLimit));
    return bodyMarkup ? escapedMarkup(cut) : cut;
}

void Notifier::notify(const QString& title, const QString& body)
{
    if (!m_bus.isConnected()) {
        VuskLog::log(QStringLiteral("erro"),
                     QStringLiteral("notificação não enviada: sem barramento de sessão"));
        return;
    }
    // Cut at once: a huge text is not kept while the server is asked what it reads.
    const Waiting notification{shortenedTitle(title), shortenedBody(body)};
    if (m_capabilities == Capabilities::Known) {
        send(notification);
        return;
    }
    m_waiting.append(notification);
    if (m_capabilities == Capabilities::Unknown)
        askCapabilities();
}

void Notifier::askCapabilities()
{
    m_capabilities = Capabilities::Asking;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_calls.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QStringList> reply = *w;
            const QList<Waiting> waiting = std::exchange(m_waiting, {});
            if (reply.isError()) {
                // No server now: the next notification asks again.
                m_capabilities = Capabilities::Unknown;
                VuskLog::log(QStringLiteral("erro"),
                             QStringLiteral("notificação não entregue: ") + reply.error().name());
                return;
            }
            m_capabilities = Capabilities::Known;
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            for (const Waiting& n : waiting)
                send(n);
        });
}

void Notifier::send(const Waiting& notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kAppId));
    // replaces_id 0: every notification is a new one; expire_timeout -1: the server's default.
    call << QString::fromLatin1(kAppDisplayName) << uint(0) << QString() << notification.title
         << (m_bodyMarkup ? escapedMarkup(notification.body) : notification.body) << QStringList() << hints
         << int(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_calls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(),
                     [this](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         QDBusPendingReply<uint> reply = *w;
                         if (!reply.isError())
                             return;
                         // The server went away; the one that comes next may read other markup.
                         if (m_capabilities == Capabilities::Known)
                             m_capabilities = Capabilities::Unknown;
                         VuskLog::log(QStringLiteral("erro"),
                                      QStringLiteral("notificação não entregue: ") + reply.error().name());
                     });
}
