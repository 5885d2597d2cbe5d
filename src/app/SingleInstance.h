#pragma once

#include <QObject>
#include <QString>

#include <functional>

// One running app per user session. The first start owns a well-known name on the session bus;
// a later start asks it to show its cockpit and leaves. `--sign-in-with-key` tells it that the
// stored account changed; no secret ever goes over the bus.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vandrelis.vusk.Shell")

public:
    static constexpr char kService[] = "com.vandrelis.vusk";
    static constexpr char kPath[] = "/com/vandrelis/vusk";

    explicit SingleInstance(QObject* parent = nullptr);

    enum class Claim { first, second, noBus };
    // Claims the name. `second`: the running instance was asked to show its cockpit (or holds the
    // name without answering). `noBus`: no bus, or a name that cannot be taken: the app runs alone.
    Claim claim();

    // What the app answers when told that the stored account changed: whether it is signed in
    // after reading the secret store again, and if not, why (a Portuguese clause).
    struct AccountState
    {
        bool signedIn = false;
        QString why;
    };
    void setAccountReloader(std::function<AccountState()> reloader) { m_reloader = std::move(reloader); }

    // What a running instance answered to notifyAccountChanged().
    struct Notice
    {
        enum class Kind { noApp, signedIn, notSignedIn, noAnswer };
        Kind kind = Kind::noApp;
        QString why; // notSignedIn: the app's reason
    };
    // Tells a running instance, if there is one, to read the stored account again, and waits for
    // its answer. `waiting` is called once, just before the wait, when an instance is there.
    static Notice notifyAccountChanged(const std::function<void()>& waiting = {});

public Q_SLOTS:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void ShowCockpit();
    // Called over the bus after a key was stored: the app reads the secret store again and
    // answers whether it is signed in now, and if not, why.
    Q_SCRIPTABLE bool ReloadAccount(QString& why);

Q_SIGNALS:
    void showRequested();

private:
    std::function<AccountState()> m_reloader;
};
