/*
 * Carries a fault as an exception that holds a kind, a message for people and a stable code for
 * the wire. Code throws it through one of the static factories, and a catcher reads kind() and
 * message(), or errorCode() for the snake_case name.
 */
#pragma once

#include <QString>

#include <exception>

// A capability's fault; the router answers it in-band as "[<errorCode>] <message>".
class CapabilityError : public std::exception
{
public:
    enum class Kind { NotImplemented, PermissionMissing, OutOfBounds, TargetNotFound, Timeout, Failed };

    CapabilityError(Kind kind, QString message)
        : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }

    static CapabilityError notImplemented(QString m) { return {Kind::NotImplemented, std::move(m)}; }
    static CapabilityError permissionMissing(QString m) { return {Kind::PermissionMissing, std::move(m)}; }
    static CapabilityError outOfBounds(QString m) { return {Kind::OutOfBounds, std::move(m)}; }
    static CapabilityError targetNotFound(QString m) { return {Kind::TargetNotFound, std::move(m)}; }
    static CapabilityError timeout(QString m) { return {Kind::Timeout, std::move(m)}; }
    static CapabilityError failed(QString m) { return {Kind::Failed, std::move(m)}; }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

    QString errorCode() const
    {
        // Failed leaves the switch and shares the final return, which would also answer for an
        // enumerator added without a case of its own.
        switch (m_kind) {
        case Kind::NotImplemented:
            return QStringLiteral("not_implemented");
        case Kind::PermissionMissing:
            return QStringLiteral("permission_missing");
        case Kind::OutOfBounds:
            return QStringLiteral("out_of_bounds");
        case Kind::TargetNotFound:
            return QStringLiteral("target_not_found");
        case Kind::Timeout:
            return QStringLiteral("timeout");
        case Kind::Failed:
            break;
        }
        return QStringLiteral("failed");
    }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    // UTF-8 copy kept so that the pointer from what() stays valid as long as the exception. It is
    // built from m_message, so it must stay declared after it.
    QByteArray m_what;
};
