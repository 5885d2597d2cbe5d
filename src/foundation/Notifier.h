#pragma once

#include <QString>

// Desktop notifications through org.freedesktop.Notifications. Calls are asynchronous; a missing
// notification server is logged and otherwise ignored.
class Notifier
{
public:
    static constexpr int kBodyLimit = 240;

    static Notifier& shared();

    // The desktop has no per-application permission to ask for; kept so start-up reads the same.
    void requestAuthorization();
    void notify(const QString& title, const QString& body);

    // The body as shown: trimmed at both ends, then cut to 240 user-perceived characters.
    static QString shortenedBody(const QString& body);

private:
    Notifier() = default;
};
