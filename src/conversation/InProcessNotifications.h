#pragma once

#include <QObject>
#include <QString>

// Named notices posted inside the process; the shell listens for the ones it acts on.
class InProcessNotifications : public QObject
{
    Q_OBJECT

public:
    // A permission prompt waits for the user: the shell brings the cockpit up.
    static constexpr char kApprovalPending[] = "qx.approvalPending";

    static InProcessNotifications& shared();
    void post(const QString& name) { Q_EMIT posted(name); }

Q_SIGNALS:
    void posted(const QString& name);

private:
    InProcessNotifications() = default;
};
