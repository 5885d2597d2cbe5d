#pragma once

#include <QString>

#include <exception>

// A failed sign-in. Shown to the user as the case's bare name, or for a token-endpoint failure as
// tokenExchange(<status>, "<text>").
class OAuthError : public std::exception
{
public:
    enum class Kind { TokenExchange, BadURL, StateMismatch, Listener };

    // The token endpoint answered outside 2xx (status -1: no HTTP response), or 2xx without a token.
    static OAuthError tokenExchange(int status, QString text)
    {
        return {Kind::TokenExchange, status, std::move(text)};
    }
    static OAuthError badURL() { return {Kind::BadURL, 0, {}}; }
    static OAuthError stateMismatch() { return {Kind::StateMismatch, 0, {}}; }
    static OAuthError listener() { return {Kind::Listener, 0, {}}; }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString& text() const { return m_text; }

    QString description() const
    {
        switch (m_kind) {
        case Kind::TokenExchange:
            return QStringLiteral("tokenExchange(%1, \"%2\")").arg(QString::number(m_status), m_text);
        case Kind::BadURL:
            return QStringLiteral("badURL");
        case Kind::StateMismatch:
            return QStringLiteral("stateMismatch");
        case Kind::Listener:
            break;
        }
        return QStringLiteral("listener");
    }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    OAuthError(Kind kind, int status, QString text)
        : m_kind(kind), m_status(status), m_text(std::move(text)), m_what(description().toUtf8())
    {
    }

    Kind m_kind;
    int m_status;
    QString m_text;
    QByteArray m_what;
};
