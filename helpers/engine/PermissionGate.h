#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

// Asks the application before every tool use: writes a "can_use_tool" control request and waits
// for the control response that carries the same request id.
class PermissionGate : public QObject
{
    Q_OBJECT
public:
    struct Decision
    {
        bool allow = false;
        QJsonObject input; // the input to run with, when allowed
        QString message;   // why, when denied
    };

    using Emit = std::function<void(const QJsonObject&)>;
    explicit PermissionGate(Emit emit, QObject* parent = nullptr);

    QCoro::Task<Decision> ask(QString toolName, QString toolUseId, QJsonObject input);

    // A "control_response" line from the application. Returns false when it answers no open request.
    bool handleResponse(const QJsonObject& line);

    static constexpr const char* kDefaultDenial = "Permissão negada pelo usuário.";

Q_SIGNALS:
    void answered(const QString& requestId);

private:
    Emit m_emit;
    QHash<QString, std::optional<Decision>> m_open; // request id -> answer once it came
};
