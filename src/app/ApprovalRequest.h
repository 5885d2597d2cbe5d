#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One action of the agent that waits for the user's decision, as the approval card shows it.
// Built memberwise: ApprovalRequest{id, title, consequence, rule}.
struct ApprovalRequest
{
    Q_GADGET
    QML_VALUE_TYPE(approvalRequest)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString consequence MEMBER consequence)
    Q_PROPERTY(QString rule MEMBER rule)

public:
    QString id;
    // The action to decide on.
    QString title;
    // What the action will cause.
    QString consequence;
    // The rule that asked for the user's decision.
    QString rule;

    bool operator==(const ApprovalRequest&) const = default;
};
