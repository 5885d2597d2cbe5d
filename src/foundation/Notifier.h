#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>

class QObject;

// Desktop notifications through org.freedesktop.Notifications. Calls are asynchronous; a missing
// notification server is logged and otherwise ignored. Titles and bodies are outside text (a
// task's result, a tool's summary): they are shortened, and where the server reads markup in the
// body the body is escaped, so nothing in them reaches the server as markup.
class Notifier
{
public:
    static constexpr int kTitleLimit = 200;
    static constexpr int kBodyLimit = 2000;

    static Notifier& shared();
    // A notifier of its own on `bus` (tests reach a private notification server through it).
    explicit Notifier(const QDBusConnection& bus);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // The desktop has no per-application permission to ask for; kept so start-up reads the same.
    void requestAuthorization();
    // The server's capabilities are asked for once, before the first notification goes out.
    void notify(const QString& title, const QString& body);

    // The title as sent: at most 200 user-perceived characters, else cut and ended with "…"; one
    // line, its invisible characters and line breaks shown as marks (UnicodeText::withVisibleControls).
    static QString shortenedTitle(const QString& title);
    // The body as sent: trimmed at both ends, then at most 2,000 user-perceived characters, else
    // cut and ended with "…"; invisible characters shown as marks; with "&", "<" and ">" escaped
    // for a server that reads markup.
    static QString shortenedBody(const QString& body, bool bodyMarkup = false);

private:
    enum class Capabilities { Unknown, Asking, Known };
    // Shortened already; the body is escaped when it is sent.
    struct Waiting
    {
        QString title, body;
    };

    void askCapabilities();
    void send(const Waiting& notification);

    QDBusConnection m_bus;
    // Owns the pending calls' watchers: they end with the notifier.
    std::unique_ptr<QObject> m_calls;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    QList<Waiting> m_waiting;
};
