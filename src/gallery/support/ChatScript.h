#pragma once

#include "ChatClock.h"
#include "ChatViewModel.h"
#include "EngineSession.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <coroutine>
#include <memory>
#include <vector>

// A conversation driven by recorded engine lines, for the view gallery and the views' tests: the
// real ChatViewModel over an engine session that records what the model writes to it, with time
// that moves only when the script says so.
class ChatScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChatViewModel* vm READ vm CONSTANT)
    Q_PROPERTY(QStringList userMessages READ userMessages NOTIFY recorded)
    Q_PROPERTY(QStringList responses READ responses NOTIFY recorded)
    Q_PROPERTY(QStringList panics READ panics NOTIFY recorded)
    Q_PROPERTY(int starts READ starts NOTIFY recorded)
    Q_PROPERTY(int signInCalls READ signInCalls NOTIFY recorded)
    // Whether the engine starts when a turn is dispatched (else the model reports a failure).
    Q_PROPERTY(bool engineStarts READ engineStarts WRITE setEngineStarts NOTIFY engineStartsChanged)
    // Current time of the script's clock, in ms since the epoch.
    Q_PROPERTY(double now READ now NOTIFY clockMoved)

public:
    explicit ChatScript(QObject* parent = nullptr);
    ~ChatScript() override;

    ChatViewModel* vm() const { return m_vm.get(); }
    QStringList userMessages() const;
    QStringList responses() const;
    QStringList panics() const;
    int starts() const;
    int signInCalls() const { return m_signInCalls; }
    bool engineStarts() const;
    void setEngineStarts(bool starts);
    double now() const;

    // Signs in at once (the sign-in flow succeeds without a browser).
    Q_INVOKABLE void signInNow();
    // From now on a sign-in waits until finishSignIn() answers it.
    Q_INVOKABLE void holdSignIn();
    Q_INVOKABLE void finishSignIn(bool ok, const QString& error = QString());
    // The held sign-in fails after the browser's part was done (the secret store refused the
    // account): the pane shows it.
    Q_INVOKABLE void failAfterBrowser(const QString& error);
    // The held sign-in's desktop could not show its page.
    Q_INVOKABLE void failBrowser(const QString& reason, const QString& address);
    // The app refused its data folder, for this reason.
    Q_INVOKABLE void refuseDataFolder(const QString& text);
    // One engine event (a JSON object as text), or several, one per line.
    Q_INVOKABLE void feed(const QString& lines);
    // The lines of a file; "@DIR@" in it stands for `dir`.
    Q_INVOKABLE bool feedFile(const QString& path, const QString& dir = QString());
    // What the app does on the panic hot key: the engine is stopped, then the turn abandoned.
    Q_INVOKABLE void pressPanicKey();
    // The engine ends as the supervisor reports it (told to the model on a later turn of the loop).
    Q_INVOKABLE void endEngine(bool stoppedForGood);
    // Moves the clock forward, running what falls due (the queued dispatch, the return to idle).
    Q_INVOKABLE void advance(int ms);
    // The message text of the model's messages, in order (tool entries included).
    Q_INVOKABLE QStringList messageTexts() const;
    // A folder for a listing step to read, named `name`, in a temporary place that lasts as long
    // as the script. Each entry is {name, bytes} for a file of that many bytes, or {name,
    // folder: true}; all are dated at the script's clock. Its path, or "" when it could not be made.
    Q_INVOKABLE QString makeFolder(const QString& name, const QVariantList& entries);

Q_SIGNALS:
    void recorded();
    void engineStartsChanged();
    void clockMoved();

private:
    class Engine;
    class Clock;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ChatViewModel> m_vm;
    std::unique_ptr<QTemporaryDir> m_folders;
    int m_signInCalls = 0;
    bool m_holdSignIn = false;
    std::weak_ptr<ChatViewModel::SignInAttempt> m_attempt;
    // The held sign-in, resumed directly by finishSignIn() or, at the latest, by the destructor
    // (a coroutine left waiting would never be freed).
    struct HeldSignIn;
    std::coroutine_handle<> m_heldSignIn;
    bool m_answerOk = false;
    bool m_answerInPane = false;
    QString m_answerError;
};

// Registers ChatScript as Vusk.Fixtures 1.0 (call once before the QML engine loads a page).
void registerChatScript();
