#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

class CliRunner;

struct PendingControlRequest
{
    QString requestId;
    QString toolUseId;
    QString toolName;
    QJsonObject input;
};

// A table of permission requests waiting for an answer. The conversation model and the headless
// runs answer requests themselves, taking both identifiers from the event.
class ControlProtocol
{
public:
    explicit ControlProtocol(CliRunner* runner);

    // Records nothing.
    void handleControlRequest(const QJsonObject& event);
    void resolve(const QString& requestId, bool approve,
                 const std::optional<QString>& denyMessage = std::nullopt,
                 const QJsonObject& updatedInput = QJsonObject());

    const QHash<QString, PendingControlRequest>& pending() const { return m_pending; }

private:
    QPointer<CliRunner> m_runner;
    QHash<QString, PendingControlRequest> m_pending;
};
