/*
 * Makes real requests that fail in five different ways and checks the Portuguese sentence shown to
 * the user against the technical text meant for the log. The row name selects the address and,
 * where a server is needed, how Listener misbehaves. Listener runs in the same thread as the
 * request, so both advance only while the test waits in the event loop. Once the reply has
 * finished, its error code is checked first and then both texts made from it.
 */
#include "NetworkFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// A listener on 127.0.0.1 that does to each connection what the row asks.
class Listener : public QObject
{
public:
    // silent reads and never answers, so only the request's own time limit ends it. plainAnswer
    // speaks unencrypted HTTP, which a TLS client meets in place of a handshake. closeAfterRequest
    // hangs up without sending a byte.
    enum class Mode { silent, plainAnswer, closeAfterRequest };

    explicit Listener(Mode mode) : m_mode(mode)
    {
        // No port is given, so the system picks a free one and port() reports it.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, so none is left over if several arrived before the
            // slot ran.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Moves the socket from the server to this object, which then ends its life.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // What was asked does not matter: the first bytes, an HTTP request or the
                    // start of a TLS handshake, trigger the reaction.
                    socket->readAll();
                    if (m_mode == Mode::plainAnswer) {
                        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                        // disconnectFromHost() lets the pending answer go out before the
                        // connection closes.
                        socket->disconnectFromHost();
                    } else if (m_mode == Mode::closeAfterRequest) {
                        socket->close();
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    Mode m_mode;
    QTcpServer m_server;
};

// Lets the system choose a free port and gives it back at once, which yields a number that nothing
// listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Real requests that fail before any HTTP answer, against real listeners on 127.0.0.1.
class TestNetworkFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commonFailuresInPortuguese_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text"); // "%1" is the listener's host and port

        // The .invalid domain is reserved and never resolves. This text names the host itself and
        // so has no place marker.
        QTest::newRow("host not found")
            << "host" << int(QNetworkReply::HostNotFoundError)
            << "o servidor nao-existe.invalid não foi encontrado (confira o endereço e a conexão com a internet)";
        QTest::newRow("refused") << "refused" << int(QNetworkReply::ConnectionRefusedError)
                                 << "o servidor %1 recusou a conexão (nada atende nesse endereço e porta)";
        // A transfer timeout aborts the request, which is why Qt reports it as a cancelled
        // operation.
        QTest::newRow("no answer in time")
            << "silent" << int(QNetworkReply::OperationCanceledError) << "o servidor %1 não respondeu a tempo";
        QTest::newRow("TLS against a plain listener")
            << "tls" << int(QNetworkReply::SslHandshakeFailedError)
            << "não foi possível abrir uma conexão segura (TLS) com o servidor %1 (certificado inválido ou o "
               "servidor não usa TLS nessa porta)";
        QTest::newRow("closed before answering") << "closed" << int(QNetworkReply::RemoteHostClosedError)
                                                 << "o servidor %1 fechou a conexão antes de responder";
    }

    void commonFailuresInPortuguese()
    {
        QFETCH(QString, row);
        QFETCH(int, error);
        QFETCH(QString, text);
        if (row == QLatin1String("tls") && !QSslSocket::supportsSsl())
            QSKIP("no TLS backend");

        // Declared outside the branches so that it outlives the request. It stays empty for the
        // two rows that need no server.
        std::unique_ptr<Listener> listener;
        QString address;
        if (row == QLatin1String("host")) {
            address = QStringLiteral("http://nao-existe.invalid/v1/x");
        } else if (row == QLatin1String("refused")) {
            address = QStringLiteral("http://127.0.0.1:%1/v1/x").arg(closedPort());
        } else {
            const auto mode = row == QLatin1String("silent")   ? Listener::Mode::silent
                              : row == QLatin1String("closed") ? Listener::Mode::closeAfterRequest
                                                               : Listener::Mode::plainAnswer;
            listener = std::make_unique<Listener>(mode);
            address = QStringLiteral("%1://127.0.0.1:%2/v1/x")
                          .arg(row == QLatin1String("tls") ? "https" : "http")
                          .arg(listener->port());
        }

        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(address)};
        // Only the silent listener is given a time limit: on a loaded machine a TLS handshake or a
        // closing answer can take longer than a short one, and the reply would end as cancelled.
        if (row == QLatin1String("silent"))
            request.setTransferTimeout(300);
        // Declared after the manager, so the reply is deleted first and is no longer its child
        // when the manager goes.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // Turns the event loop that drives both ends. The minute is only a ceiling for slow
        // machines.
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 60000));

        QCOMPARE(int(reply->error()), error);
        // The port is written out in the address, so authority() gives host and port together, as
        // the texts expect.
        const QString hostPort = QUrl(address).authority();
        // arg() on a text without a marker would only print a warning, so the host row is compared
        // as it stands.
        QCOMPARE(NetworkFailure::describe(*reply), text.contains("%1") ? text.arg(hostPort) : text);
        // Qt's English stays out of what the user reads and goes to the log.
        QVERIFY(!NetworkFailure::describe(*reply).contains(reply->errorString()));
        QVERIFY(NetworkFailure::technical(*reply).contains(reply->errorString()));
        QVERIFY(NetworkFailure::technical(*reply).contains(hostPort));
    }
};

QTEST_GUILESS_MAIN(TestNetworkFailure)
#include "test_network_failure.moc"
