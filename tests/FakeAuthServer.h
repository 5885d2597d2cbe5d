#pragma once

#include "BrowserOpener.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include <optional>

// The code the fake authorization page hands back.
inline const QString kCode = QStringLiteral("the-code");

// The maker's authorization page and token endpoint, on 127.0.0.1. The page redirects at once, as
// if the user had approved; the token endpoint answers whatever the test sets.
class FakeAuthServer : public QObject
{
public:
    enum class Redirect { Approve, WrongState, Error, NoCode };

    Redirect redirect = Redirect::Approve;
    int tokenStatus = 200; // 0: close the connection without an answer
    QByteArray tokenBody = R"({"access_token":"acc-1","refresh_token":"ref-1","expires_in":3600})";
    bool holdTokenReply = false;
    QByteArray tokenLocation; // a Location header for the token reply

    QByteArray authorizeQuery; // as it came, still encoded
    int tokenRequests = 0;
    QByteArray tokenContentType;
    QJsonObject tokenRequest;

    FakeAuthServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    void releaseTokenReply()
    {
        holdTokenReply = false;
        if (m_held)
            answerToken(m_held);
        m_held = nullptr;
    }

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        qsizetype length = 0;
        QByteArray contentType;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
            else if (name == "content-type")
                contentType = line.mid(colon + 1).trimmed();
        }
        if (buf.size() < headEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        const QByteArray body = buf.mid(headEnd + 4, length);
        m_buffers.remove(s);
        const QUrl target(QString::fromLatin1("http://x" + requestLine.value(1)));

        if (requestLine.value(0) == "GET" && target.path() == QLatin1String("/oauth/authorize")) {
            authorizeQuery = target.query(QUrl::FullyEncoded).toLatin1();
            const QUrlQuery q(target);
            const QString state = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            QString back;
            switch (redirect) {
            case Redirect::Approve:
                back = QStringLiteral("code=%1&state=%2").arg(kCode, state);
                break;
            case Redirect::WrongState:
                back = QStringLiteral("code=%1&state=%2x").arg(kCode, state);
                break;
            case Redirect::Error:
                back = QStringLiteral("error=access_denied&state=%1").arg(state);
                break;
            case Redirect::NoCode:
                back = QStringLiteral("state=%1").arg(state);
                break;
            }
            const QString location = q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) +
                                     QLatin1Char('?') + back;
            s->write("HTTP/1.1 302 Found\r\nLocation: " + location.toLatin1() +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        } else if (requestLine.value(0) == "POST" && target.path() == QLatin1String("/v1/oauth/token")) {
            ++tokenRequests;
            tokenContentType = contentType;
            tokenRequest = QJsonDocument::fromJson(body).object();
            if (holdTokenReply)
                m_held = s;
            else
                answerToken(s);
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        }
    }

    void answerToken(QTcpSocket* s)
    {
        if (tokenStatus == 0) {
            s->abort();
            return;
        }
        s->write("HTTP/1.1 " + QByteArray::number(tokenStatus) +
                 " Whatever\r\nContent-Type: application/json\r\nConnection: close\r\n" +
                 (tokenLocation.isEmpty() ? QByteArray() : "Location: " + tokenLocation + "\r\n") +
                 "Content-Length: " + QByteArray::number(tokenBody.size()) + "\r\n\r\n" + tokenBody);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QTcpSocket* m_held = nullptr;
};

// Plays the user's browser: follows the authorization address (and its redirect to the loopback
// listener), then tries the redirect address a second time before letting the token reply go.
class TestBrowser : public BrowserOpener
{
public:
    explicit TestBrowser(FakeAuthServer* server, bool follow = true) : m_server(server), m_follow(follow) {}

    QUrl opened;
    QUrl callbackUrl;
    QByteArray callbackPage;
    std::optional<QNetworkReply::NetworkError> secondAttempt;
    bool finished = false;
    QString failWith; // the desktop's word that no browser could show the page; the user may
                      // still follow the address by hand

    void openUrl(const QUrl& url, std::function<void(const QString&)> failed) override
    {
        opened = url;
        finished = false;
        if (!failWith.isEmpty())
            failed(failWith);
        if (m_follow)
            m_run.emplace(follow(url));
    }
    // Whether later addresses are followed at once; if not, followOpened() follows the last one,
    // as a user who opens it by hand.
    void setFollow(bool follow) { m_follow = follow; }
    void followOpened()
    {
        if (opened.isValid())
            m_run.emplace(follow(opened));
    }

private:
    QCoro::Task<> follow(QUrl url)
    {
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(url)));
        co_await qCoro(reply.get()).waitForFinished();
        callbackUrl = reply->url();
        callbackPage = reply->readAll();
        if (m_server->holdTokenReply) {
            std::unique_ptr<QNetworkReply> again(m_network.get(QNetworkRequest(callbackUrl)));
            co_await qCoro(again.get()).waitForFinished();
            secondAttempt = again->error();
            m_server->releaseTokenReply();
        }
        finished = true;
    }

    FakeAuthServer* m_server;
    bool m_follow;
    QNetworkAccessManager m_network;
    std::optional<QCoro::Task<>> m_run;
};
