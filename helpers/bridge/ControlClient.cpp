/*
 * Carries JSON-RPC calls to the app over a local socket, connecting when a call needs it. A call
 * is queued first; the state then moves from Idle through Connecting and Greeting to Ready, and
 * requests are written only in Ready. Answers are matched to calls by id. A queued call ends once,
 * by answer, timeout, encoding failure or loss of the connection, and leaves the queue before its
 * callback runs. Losing the connection fails what is queued and returns to Idle, so the next call
 * connects again.
 */
#include "ControlClient.h"

#include "BridgeLog.h"

#include <QDir>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether the process listening at the other end runs as this user: only then may it see the token.
bool peerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // An invalid descriptor or a failed query counts as another user, so in doubt the token is not
    // sent.
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// Four significant digits without trailing zeros: 2500 gives "2.5" and 10000 gives "10".
QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

QString refusalText(const QString& code)
{
    if (code == QLatin1String("E_UNAUTHENTICATED"))
        return QStringLiteral("O app Vandrelis Vusk recusou a bridge: token de pareamento inválido "
                              "(E_UNAUTHENTICATED). Reiniciar a sessão do agente pelo app resolve.");
    if (code == QLatin1String("E_PROTOCOL_MISMATCH"))
        return QStringLiteral("O app Vandrelis Vusk recusou a bridge: versão de protocolo incompatível "
                              "(E_PROTOCOL_MISMATCH).");
    // The code is text from the other end, so at most 64 characters of it are shown.
    return QStringLiteral("O app Vandrelis Vusk recusou a bridge (%1).").arg(code.left(64));
}

QString connectProblem(QLocalSocket::LocalSocketError error, const QString& qtText)
{
    switch (error) {
    case QLocalSocket::ServerNotFoundError:
        return QStringLiteral("o socket não existe");
    case QLocalSocket::ConnectionRefusedError:
        return QStringLiteral("conexão recusada");
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("sem permissão para abrir o socket");
    case QLocalSocket::SocketTimeoutError:
        return QStringLiteral("tempo esgotado");
    default:
        return qtText;
    }
}

} // namespace

// Nothing connects yet. An empty path stays empty, so that call() can report the missing variable.
ControlClient::ControlClient(QString socketPath, QString token, int helloTimeoutMs, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_token(std::move(token)),
      m_helloTimeoutMs(helloTimeoutMs), m_helloTimer(new QTimer(this))
{
    // A relative name would be taken by QLocalSocket from the shared temporary folder, where any
    // local user could be listening for our token; a path is meant from the working folder.
    if (!m_socketPath.isEmpty() && QDir::isRelativePath(m_socketPath))
        m_socketPath = QDir::current().absoluteFilePath(m_socketPath);
    m_helloTimer->setSingleShot(true);
    connect(m_helloTimer, &QTimer::timeout, this, [this] {
        onSocketGone(QStringLiteral("O app Vandrelis Vusk não completou a conexão em %1 s.")
                         .arg(seconds(m_helloTimeoutMs)));
    });
}

// Callbacks still waiting run during destruction, so whatever they capture must be alive then.
ControlClient::~ControlClient()
{
    abortAll(QStringLiteral("A bridge foi encerrada."));
}

// `done` may run before call() returns: when the path or token is empty, and in Ready also when
// encoding or writing fails.
void ControlClient::call(const QString& method, const QJsonObject& params, int timeoutMs, Callback done)
{
    if (m_socketPath.isEmpty()) {
        Outcome o;
        o.message =
            QStringLiteral("A bridge não sabe onde está o app: a variável QX_VUSK_SOCKET não foi definida.");
        done(o);
        return;
    }
    if (m_token.isEmpty()) {
        Outcome o;
        o.message =
            QStringLiteral("A bridge não tem o token de pareamento: a variável QX_VUSK_PAIRING_TOKEN não foi "
                           "definida.");
        done(o);
        return;
    }
    const qint64 id = m_nextId++;
    Pending p;
    p.method = method;
    p.params = params;
    p.done = std::move(done);
    p.timer = new QTimer(this);
    p.timer->setSingleShot(true);
    // Captures the id rather than a reference to the entry, which may have moved in the hash or be
    // gone by then.
    connect(p.timer, &QTimer::timeout, this, [this, id, method, timeoutMs] {
        Outcome o;
        o.message = QStringLiteral("O app não respondeu a %1 em %2 s. Não sei se a ação aconteceu: verifique "
                                   "antes de repetir.")
                        .arg(method, seconds(timeoutMs));
        BridgeLog::note(QStringLiteral("sem resposta para %1 no prazo").arg(method));
        finish(id, o);
    });
    // The time runs from here, so connecting and greeting count towards it.
    p.timer->start(timeoutMs);
    // Queued before any connecting, because a failure reported inside connectToServer() must find
    // this call to end it.
    m_calls.insert(id, std::move(p));
    m_order.append(id);

    switch (m_state) {
    case State::Ready:
        sendWaiting();
        break;
    case State::Idle:
        startConnecting();
        break;
    // A connection is already under way; onHelloAnswer() will send this call with the others.
    case State::Connecting:
    case State::Greeting:
        break;
    }
}

void ControlClient::abortAll(const QString& why)
{
    dropSocket();
    failAll(why);
}

void ControlClient::startConnecting()
{
    m_state = State::Connecting;
    // Marks the parser callbacks of this attempt. If it is 5, dropSocket() makes it 6, and
    // messages still coming out of the old parser are ignored.
    const quint64 generation = ++m_generation;
    m_parser = std::make_shared<FrameParser>(
        Framing::kMaxFrameBytes,
        [this, generation](const FramingError& e) {
            if (generation != m_generation)
                return;
            BridgeLog::note(QStringLiteral("quadro inválido do app: %1").arg(QString::fromUtf8(e.what())));
            onSocketGone(QStringLiteral("O app Vandrelis Vusk enviou uma resposta ilegível; a conexão será "
                                        "refeita na próxima chamada."));
        },
        [this, generation](const QJsonValue& message) {
            if (generation == m_generation)
                onMessage(message);
        });
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &ControlClient::onConnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &ControlClient::onReadable);
    // One loss can raise both this signal and disconnected(). The first drops the socket and its
    // connections, so the calls are not failed twice.
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError) { onSocketError(); });
    connect(m_socket, &QLocalSocket::disconnected, this, &ControlClient::onSocketError);
    // Covers connecting and greeting together. It starts before connectToServer(), which may
    // report a failure before returning; dropSocket() can then stop it.
    m_helloTimer->start(m_helloTimeoutMs);
    m_socket->connectToServer(m_socketPath);
}

void ControlClient::onConnected()
{
    if (!peerIsThisUser(m_socket->socketDescriptor())) {
        onSocketGone(QStringLiteral("O socket %1 não é do app Vandrelis Vusk deste usuário: o token de "
                                    "pareamento não foi enviado.")
                         .arg(m_socketPath));
        return;
    }
    // Set before writing, so a failed write is reported as a connection closed during the
    // greeting.
    m_state = State::Greeting;
    const QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                            {QStringLiteral("token"), m_token},
                            {QStringLiteral("version"), QLatin1String(kClientVersion)}};
    if (!writeFrame(hello))
        onSocketError();
}

void ControlClient::onSocketError()
{
    if (!m_socket)
        return;
    switch (m_state) {
    case State::Connecting:
        // The error is read while the text is being built, before onSocketGone() gives up the
        // socket.
        onSocketGone(
            QStringLiteral("Não consegui conectar ao app Vandrelis Vusk (%1: %2). Verifique se o app está "
                           "aberto.")
                .arg(m_socketPath, connectProblem(m_socket->error(), m_socket->errorString())));
        break;
    case State::Greeting:
        onSocketGone(QStringLiteral("O app Vandrelis Vusk encerrou a conexão antes de aceitar a bridge."));
        break;
    case State::Ready:
    case State::Idle:
        onSocketGone(QStringLiteral("A conexão com o app Vandrelis Vusk foi encerrada."));
        break;
    }
}

void ControlClient::onReadable()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    // The parser may be replaced by a callback that drops the connection; keep this one alive.
    const std::shared_ptr<FrameParser> parser = m_parser;
    if (parser)
        parser->push(bytes);
}

// The socket is dropped before the calls are failed. A callback that calls again then finds Idle
// and starts a new connection.
void ControlClient::onSocketGone(const QString& why)
{
    BridgeLog::note(why);
    dropSocket();
    failAll(why);
}

void ControlClient::onMessage(const QJsonValue& message)
{
    if (!message.isObject()) {
        BridgeLog::note(QStringLiteral("mensagem do app ignorada: não é um objeto"));
        return;
    }
    const QJsonObject obj = message.toObject();
    // Handled before the state is looked at, so a notice during Greeting is not mistaken for the
    // hello answer.
    if (obj.value(QStringLiteral("type")).toString() == QLatin1String("notify")) {
        Q_EMIT notice(obj.value(QStringLiteral("event")).toString(),
                      obj.value(QStringLiteral("reason")).toString());
        return;
    }
    if (m_state == State::Greeting)
        onHelloAnswer(obj);
    else if (m_state == State::Ready)
        onResponse(obj);
}

void ControlClient::onHelloAnswer(const QJsonObject& message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("hello_ok")) {
        // Set before sending, so a call() made from a callback is written at once instead of
        // waiting for a greeting that is over.
        m_state = State::Ready;
        m_helloTimer->stop();
        BridgeLog::note(QStringLiteral("conectada ao app · sessão %1")
                            .arg(message.value(QStringLiteral("sessionId")).toString().left(64)));
        sendWaiting();
        return;
    }
    if (type == QLatin1String("hello_err")) {
        onSocketGone(refusalText(message.value(QStringLiteral("code")).toString()));
        return;
    }
    onSocketGone(
        QStringLiteral("O app Vandrelis Vusk respondeu ao aperto de mão com uma mensagem inesperada."));
}

void ControlClient::onResponse(const QJsonObject& message)
{
    // A missing, textual or fractional id becomes -1.
    const qint64 id = message.value(QStringLiteral("id")).toInteger(-1);
    const auto it = m_calls.constFind(id);
    // A call that timed out has left the hash, so its late answer ends up here.
    if (it == m_calls.constEnd() || !it->sent) {
        BridgeLog::note(QStringLiteral("resposta do app sem chamada pendente ignorada"));
        return;
    }
    Outcome o;
    const QJsonValue error = message.value(QStringLiteral("error"));
    const QJsonValue result = message.value(QStringLiteral("result"));
    // An error wins if both are present. A result that is not an object, such as a list, is
    // treated like a missing one.
    if (error.isObject()) {
        const QJsonObject e = error.toObject();
        o.kind = Outcome::Kind::RpcError;
        o.code = e.value(QStringLiteral("code")).toInteger(0);
        o.message = e.value(QStringLiteral("message")).toString();
        o.data = e.value(QStringLiteral("data"));
    } else if (result.isObject()) {
        o.kind = Outcome::Kind::Result;
        o.result = result.toObject();
    } else {
        o.message = QStringLiteral("O app devolveu uma resposta sem resultado para %1.").arg(it->method);
    }
    // Erases the entry, so `it` must not be used after this.
    finish(id, o);
}

void ControlClient::sendWaiting()
{
    // Copy: a failed write ends calls and edits the list.
    const QList<qint64> order = m_order;
    for (qint64 id : order) {
        // Looked up again each round, since a callback run by finish() may have added or ended
        // calls.
        auto it = m_calls.find(id);
        // Such a callback can also cause a nested sendWaiting(); `sent` keeps requests from going
        // out twice.
        if (it == m_calls.end() || it->sent)
            continue;
        const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("id"), id},
                                  {QStringLiteral("method"), it->method},
                                  {QStringLiteral("params"), it->params}};
        QByteArray frame;
        try {
            frame = Framing::encode(request);
        } catch (const FramingError&) {
            Outcome o;
            o.message =
                QStringLiteral("Os argumentos de %1 não puderam ser enviados ao app (valor sem forma JSON).")
                    .arg(it->method);
            finish(id, o);
            continue;
        }
        // Set before the write: if that fails, part of the request may be out, and failAll() then
        // adds its warning.
        it->sent = true;
        it->params = QJsonObject(); // no longer needed; may be large
        if (!m_socket || m_socket->write(frame) != frame.size()) {
            onSocketError();
            return;
        }
    }
}

bool ControlClient::writeFrame(const QJsonObject& message)
{
    if (!m_socket)
        return false;
    const QByteArray frame = Framing::encode(message);
    return m_socket->write(frame) == frame.size();
}

void ControlClient::finish(qint64 id, const Outcome& outcome)
{
    auto it = m_calls.find(id);
    if (it == m_calls.end())
        return;
    // Taken out before the callback runs, so the callback may start or abort calls without
    // touching this one.
    Pending p = std::move(*it);
    m_calls.erase(it);
    m_order.removeOne(id);
    p.timer->stop();
    // Deleted later because this may be running inside the timer's own timeout signal.
    p.timer->deleteLater();
    p.done(outcome);
}

void ControlClient::failAll(const QString& why)
{
    QHash<qint64, Pending> calls;
    // Swapping leaves the members empty, so calls queued by the callbacks below are not failed
    // along with the old ones.
    calls.swap(m_calls);
    QList<qint64> order;
    order.swap(m_order);
    for (qint64 id : order) {
        Pending p = calls.take(id);
        p.timer->stop();
        p.timer->deleteLater();
        Outcome o;
        o.message = why;
        // A call that was never sent cannot have acted, so it gets no warning.
        if (p.sent)
            o.message +=
                QStringLiteral(" Não sei se %1 aconteceu: verifique antes de repetir.").arg(p.method);
        p.done(o);
    }
}

void ControlClient::dropSocket()
{
    ++m_generation;
    m_state = State::Idle;
    m_helloTimer->stop();
    m_parser.reset();
    if (m_socket) {
        QLocalSocket* socket = m_socket;
        // Cleared and disconnected before abort(), whose signals would otherwise lead back into
        // onSocketError().
        m_socket = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        // Deleted later because the caller may be a slot of this very socket.
        socket->deleteLater();
    }
}
