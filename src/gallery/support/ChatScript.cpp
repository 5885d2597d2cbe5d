#include "ChatScript.h"

#include "KeychainStore.h"
#include "ManualChatClock.h"
#include "MemorySecretStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>

#include <fcntl.h>
#include <sys/stat.h>

class ChatScript::Engine : public EngineSession
{
public:
    explicit Engine(ChatScript* owner) : m_owner(owner) {}

    EngineSession::StartResult startResult = StartResult::started;
    int starts = 0;
    QStringList userMessages;
    QStringList responses;
    QStringList panics;

    std::function<void(bool)> onEnded;

    void setEventHandler(std::function<void(const QJsonObject&)>) override {}
    void setEndedHandler(std::function<void(bool)> handler) override { onEnded = std::move(handler); }
    StartResult startEngine(QString* error) override
    {
        ++starts;
        if (error && startResult != StartResult::started)
            *error = QStringLiteral("o engine de teste não inicia");
        Q_EMIT m_owner->recorded();
        return startResult;
    }
    void sendUserMessage(const QString& text) override
    {
        userMessages << text;
        Q_EMIT m_owner->recorded();
    }
    void sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve) override
    {
        responses << requestId + u'/' + toolUseId + u'/' + (approve ? u"allow"_qs : u"deny"_qs);
        Q_EMIT m_owner->recorded();
    }
    void panicStop(const QString& reason) override
    {
        panics << reason;
        Q_EMIT m_owner->recorded();
    }

private:
    ChatScript* m_owner;
};

// 75 s before the instant at which the gallery pins its elapsed-time ticker, so that a step
// started by a script shows a plausible running time on a page.
class ChatScript::Clock : public ManualChatClock
{
public:
    Clock() : ManualChatClock(QDateTime::fromMSecsSinceEpoch(1767268800000 - 75000)) {}
};

struct ChatScript::HeldSignIn
{
    ChatScript* script;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { script->m_heldSignIn = handle; }
    ChatViewModel::SignInOutcome await_resume() const
    {
        return {script->m_answerOk, script->m_answerError, script->m_answerInPane};
    }
};

ChatScript::ChatScript(QObject* parent)
    : QObject(parent), m_engine(std::make_unique<Engine>(this)), m_clock(std::make_unique<Clock>())
{
    // Nothing of a fixture reaches the user's keyring.
    KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
    m_vm = std::make_unique<ChatViewModel>(m_engine.get());
    m_vm->setClock(m_clock.get());
    QQmlEngine::setObjectOwnership(m_vm.get(), QQmlEngine::CppOwnership);
    QPointer<ChatScript> self(this);
    m_vm->setSignInFlow([self](std::shared_ptr<ChatViewModel::SignInAttempt> attempt)
                            -> QCoro::Task<ChatViewModel::SignInOutcome> {
        if (!self)
            co_return ChatViewModel::SignInOutcome{false, u"fim"_qs};
        self->m_attempt = attempt;
        attempt->cancel = [self] {
            if (self)
                self->finishSignIn(false, u"listener"_qs);
        };
        attempt.reset();
        ++self->m_signInCalls;
        Q_EMIT self->recorded();
        if (!self->m_holdSignIn)
            co_return ChatViewModel::SignInOutcome{true, {}};
        co_return co_await HeldSignIn{self.data()};
    });
}

ChatScript::~ChatScript()
{
    finishSignIn(false, u"fim do roteiro"_qs);
    m_vm.reset();
}

void ChatScript::refuseDataFolder(const QString& text)
{
    m_vm->setDataFolderProblem(text);
}

void ChatScript::failBrowser(const QString& reason, const QString& address)
{
    if (auto attempt = m_attempt.lock(); attempt && attempt->browserFailed)
        attempt->browserFailed(reason, address);
}

QStringList ChatScript::userMessages() const
{
    return m_engine->userMessages;
}
QStringList ChatScript::responses() const
{
    return m_engine->responses;
}
QStringList ChatScript::panics() const
{
    return m_engine->panics;
}
int ChatScript::starts() const
{
    return m_engine->starts;
}
bool ChatScript::engineStarts() const
{
    return m_engine->startResult == EngineSession::StartResult::started;
}

void ChatScript::setEngineStarts(bool starts)
{
    m_engine->startResult = starts ? EngineSession::StartResult::started : EngineSession::StartResult::failed;
    Q_EMIT engineStartsChanged();
}

double ChatScript::now() const
{
    return double(m_clock->current.toMSecsSinceEpoch());
}

void ChatScript::signInNow()
{
    m_holdSignIn = false;
    m_vm->signIn();
}

void ChatScript::holdSignIn()
{
    m_holdSignIn = true;
}

void ChatScript::finishSignIn(bool ok, const QString& error)
{
    if (!m_heldSignIn)
        return;
    m_answerOk = ok;
    m_answerError = error;
    m_answerInPane = false;
    std::exchange(m_heldSignIn, {}).resume();
}

void ChatScript::failAfterBrowser(const QString& error)
{
    if (!m_heldSignIn)
        return;
    m_answerOk = false;
    m_answerError = error;
    m_answerInPane = true;
    std::exchange(m_heldSignIn, {}).resume();
}

void ChatScript::feed(const QString& lines)
{
    for (const QString& line : lines.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (!doc.isObject()) {
            qWarning("ChatScript: not a JSON object: %s", qPrintable(error.errorString()));
            continue;
        }
        m_vm->handleEvent(doc.object());
    }
}

bool ChatScript::feedFile(const QString& path, const QString& dir)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("ChatScript: cannot read %s", qPrintable(path));
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    text.replace(u"@DIR@"_qs, dir);
    feed(text);
    return true;
}

void ChatScript::pressPanicKey()
{
    m_engine->panicStop(u"user_pressed_panic_hotkey"_qs);
    m_vm->abandonTurn();
}

void ChatScript::endEngine(bool stoppedForGood)
{
    if (m_engine->onEnded)
        m_engine->onEnded(stoppedForGood);
}

void ChatScript::advance(int ms)
{
    m_clock->advance(std::chrono::milliseconds(ms));
    Q_EMIT clockMoved();
}

QStringList ChatScript::messageTexts() const
{
    QStringList texts;
    for (const auto& m : m_vm->messages())
        texts << m.text;
    return texts;
}

QString ChatScript::makeFolder(const QString& name, const QVariantList& entries)
{
    if (!m_folders)
        m_folders = std::make_unique<QTemporaryDir>();
    if (!m_folders->isValid() || name.isEmpty() || name.contains(u'/'))
        return {};
    const QString path = m_folders->filePath(name);
    if (!QDir().mkpath(path))
        return {};
    const timespec moment{time_t(m_clock->current.toSecsSinceEpoch()), 0};
    const timespec times[2] = {moment, moment};
    auto date = [&times](const QString& file) {
        return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
    };
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString entryName = entry.value(u"name"_qs).toString();
        if (entryName.isEmpty() || entryName.contains(u'/'))
            return {};
        const QString file = path + u'/' + entryName;
        if (entry.value(u"folder"_qs).toBool()) {
            if (!QDir().mkpath(file))
                return {};
        } else {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                return {};
            out.write(QByteArray(qBound(0, entry.value(u"bytes"_qs).toInt(), 1 << 20), 'x'));
        }
        if (!date(file))
            return {};
    }
    return date(path) ? path : QString();
}

void registerChatScript()
{
    qmlRegisterType<ChatScript>("Vusk.Fixtures", 1, 0, "ChatScript");
}
