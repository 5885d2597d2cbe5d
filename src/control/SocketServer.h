#pragma once

#include <QObject>
#include <QString>

#include <optional>

class RpcRouter;

// The control socket's server. This header also settles, once at creation, where the
// application keeps its files, where the socket lives and which pairing token a bridge must show.
class SocketServer : public QObject
{
    Q_OBJECT

public:
    static constexpr char kProtocolVersion[] = "1.0.0";
    static constexpr int kMinTokenLength = 32;

    // `pairingToken` wins when given; else QX_VUSK_PAIRING_TOKEN (32 characters or more); else
    // the development token file in ~/.vandrelis-vusk.
    explicit SocketServer(RpcRouter* router, std::optional<QString> pairingToken = std::nullopt,
                          QObject* parent = nullptr);
    ~SocketServer() override;

    QString socketPath() const { return m_socketPath; }
    QString pairingToken() const { return m_pairingToken; }

    // The data folder (~/.local/share/Vandrelis/Vusk), created owner-only when missing.
    static QString supportDirectory();
    static QString randomHex(int bytes);
    static bool constantTimeEquals(const QString& a, const QString& b);
    static bool majorMatches(const QString& a, const QString& b);

private:
    static QString resolveSocketPath();
    static QString devFileToken();

    RpcRouter* m_router = nullptr;
    QString m_socketPath;
    QString m_pairingToken;
};
