/*
 * Words a failed QNetworkReply twice, in Portuguese for the user and in Qt's terms for the log.
 * describe() picks a phrase by error code, then by Qt's error text, and puts the server's name
 * from serverOf() into it.
 */
#include "NetworkFailure.h"

#include <QNetworkReply>
#include <QUrl>

namespace NetworkFailure {

namespace {

// The server as the user typed it: host and, when given, port.
QString serverOf(const QNetworkReply& reply)
{
    QUrl url = reply.url();
    url.setUserInfo(QString());
    const QString authority = url.authority();
    return authority.isEmpty() ? QStringLiteral("o servidor") : QStringLiteral("o servidor ") + authority;
}

} // namespace

QString describe(const QNetworkReply& reply)
{
    const QString server = serverOf(reply);
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("%1 não foi encontrado (confira o endereço e a conexão com a internet)")
            .arg(server);
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("%1 recusou a conexão (nada atende nesse endereço e porta)").arg(server);
    case QNetworkReply::TimeoutError:
    // A transfer time-out ends the request as cancelled.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("%1 não respondeu a tempo").arg(server);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("não foi possível abrir uma conexão segura (TLS) com %1 (certificado "
                              "inválido ou o servidor não usa TLS nessa porta)")
            .arg(server);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("%1 fechou a conexão antes de responder").arg(server);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("sem conexão de rede para chegar a %1").arg(server);
    default:
        break;
    }
    // Qt names an unreachable network only in its text.
    if (reply.errorString().contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
        return QStringLiteral("sem conexão de rede para chegar a %1").arg(server);
    // Both values go into one arg() call, so a "%1" or "%2" inside Qt's text is not taken for a
    // placeholder.
    return QStringLiteral("falha de rede com %1 (%2)").arg(server, reply.errorString());
}

QString technical(const QNetworkReply& reply)
{
    // User info and query are removed to keep what they carry out of the log; the number is Qt's
    // error code, not an HTTP status.
    return QStringLiteral("%1: %2 (QNetworkReply %3)")
        .arg(reply.url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
             reply.errorString())
        .arg(int(reply.error()));
}

} // namespace NetworkFailure
