/*
 * Receives the browser's redirect on a loopback port and turns one HTTP request into a code and a
 * state. accept() passes each new connection to handle(), whose read handler parses the request,
 * answers with a page and calls settle(). settle() records the outcome, closes the server and
 * emits decided(), which wakes awaitCode(). The callers of settle() check m_settled first, so the
 * first outcome stands, be it a request, the time limit or cancel().
 */
#include "LoopbackAuthListener.h"

#include "OAuthError.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace {

const QByteArray kSuccessPage =
    QByteArrayLiteral("<html><body style='font-family:-apple-system;text-align:center;padding-top:80px'>"
                      "<h2>\xe2\x9c\x85 Login conclu\xc3\xad"
                      "do</h2><p>Pode fechar esta aba e voltar para a Vandrelis.</p></body></html>");
const QByteArray kFailurePage = QByteArrayLiteral("<html><body><h2>Falha no login</h2></body></html>");

// The first item of the query named exactly `name`, percent-decoded with "+" kept as it is.
QString queryValue(const QByteArray& query, const QByteArray& name)
{
    // The item is split at its first "=" before decoding, so an encoded "=" stays in the value.
    // Keys are decoded before the comparison: "c%6Fde=x" matches "code".
    for (const QByteArray& item : query.split('&')) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray key = eq < 0 ? item : item.left(eq);
        if (QByteArray::fromPercentEncoding(key) != name)
            continue;
        return eq < 0 ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1)));
    }
    return QString();
}

LoopbackAuthListener::Redirect parseRequest(const QString& text)
{
    QString requestLine;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty()) {
            requestLine = line;
            break;
        }
    }
    // In "GET /callback?code=a&state=b HTTP/1.1" the target is the second word. With fewer than
    // two words it stays empty, and both fields come out empty.
    const QStringList words = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString target = words.size() >= 2 ? words.at(1) : QString();

    // The target has only a path and a query; the placeholder scheme and host let QUrl parse it.
    const QUrl url(QStringLiteral("http://x") + target, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    // Kept encoded until queryValue() has split it, so that "%26" inside a value does not end the
    // item.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    return {queryValue(query, "code"), queryValue(query, "state")};
}

} // namespace

LoopbackAuthListener::LoopbackAuthListener(std::unique_ptr<AuthTimeLimit> timeLimit, QObject* parent)
    : QObject(parent), m_timeLimit(timeLimit ? std::move(timeLimit) : std::make_unique<AuthTimeLimit>())
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackAuthListener::accept);
}

LoopbackAuthListener::~LoopbackAuthListener()
{
    m_timeLimit->stop();
    m_server.close();
    // A sign-in that fails right after the redirect drops the listener before the browser's page has
    // gone out: a connection still sending its answer finishes on its own and deletes itself once
    // closed. The others die with the listener, before the members their handlers reach.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->state() == QAbstractSocket::ClosingState)
            socket->setParent(nullptr);
        else
            delete socket;
    }
}

quint16 LoopbackAuthListener::start()
{
    if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0) || m_server.serverPort() == 0)
        throw OAuthError::listener();
    return m_server.serverPort();
}

QCoro::Task<LoopbackAuthListener::Redirect> LoopbackAuthListener::awaitCode()
{
    // decided() is not repeated: after an early request, waiting for it would never end.
    if (!m_settled) {
        m_timeLimit->start(kTimeLimit, [this] {
            if (!m_settled)
                settle(std::nullopt);
        });
        co_await qCoro(this, &LoopbackAuthListener::decided);
    }
    if (!m_outcome)
        throw OAuthError::listener();
    co_return *m_outcome;
}

void LoopbackAuthListener::cancel()
{
    if (!m_settled)
        settle(std::nullopt);
}

void LoopbackAuthListener::accept()
{
    // One newConnection signal can stand for several queued connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection())
        handle(socket);
}

void LoopbackAuthListener::handle(QTcpSocket* socket)
{
    // Only the first chunk of a request is ever read; the buffer never holds more than that.
    socket->setReadBufferSize(kMaxRequestBytes);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Later chunks of the same request must not be answered a second time.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QByteArray chunk = socket->read(kMaxRequestBytes);

        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(chunk);
        // Bytes that are not valid UTF-8 drop the connection without settling, so the wait goes on
        // for another one.
        if (chunk.isEmpty() || decoder.hasError()) {
            socket->abort();
            socket->deleteLater();
            return;
        }

        const Redirect redirect = parseRequest(text);
        const QByteArray& page = redirect.code.isEmpty() ? kFailurePage : kSuccessPage;
        socket->write("HTTP/1.1 200 OK\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n"
                      "Connection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(page.size()) + "\r\n\r\n" + page);
        // Closes only after the queued page is written; until then the socket is in ClosingState,
        // which the destructor looks for.
        socket->disconnectFromHost();

        // Comes after the page is queued, because settling wakes awaitCode() and its caller may
        // then drop the listener.
        if (!m_settled)
            settle(redirect.code.isEmpty() ? std::nullopt : std::optional<Redirect>(redirect));
    });
}

void LoopbackAuthListener::settle(std::optional<Redirect> outcome)
{
    m_settled = true;
    m_outcome = std::move(outcome);
    m_timeLimit->stop();
    m_server.close();
    // Emitted last: the resumed awaitCode() reads m_outcome.
    Q_EMIT decided();
}
