#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// A JSON-RPC error raised for a method or operation that does not exist; the connection sends it
// as the response's "error" object.
class RpcRouterError : public std::exception
{
public:
    RpcRouterError(int code, QString message, std::optional<QJsonValue> data = std::nullopt)
        : m_code(code), m_message(std::move(message)), m_data(std::move(data)), m_what(m_message.toUtf8())
    {
    }

    static RpcRouterError methodNotFound(const QString& method)
    {
        return RpcRouterError(-32601, QStringLiteral("MethodNotFound: ") + method);
    }

    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<QJsonValue>& data() const { return m_data; }
    void setData(std::optional<QJsonValue> data) { m_data = std::move(data); }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_message;
    std::optional<QJsonValue> m_data;
    QByteArray m_what;
};
