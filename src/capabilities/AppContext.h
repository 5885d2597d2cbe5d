#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppWorkspace;

// Running applications: list, frontmost, activate (launching what is not running).
class AppContext : public QObject
{
    Q_OBJECT

public:
    AppContext();
    // Over another desktop backend.
    explicit AppContext(std::unique_ptr<AppWorkspace> workspace);
    ~AppContext() override;

    // What the policy reads of the application in front: the entry it was matched to, and what its
    // window and process say of themselves ("" when unknown).
    struct Frontmost
    {
        std::optional<QString> bundleId;
        QString windowClass;
        QString windowInstance;
        QString executable;
    };

    std::optional<QString> frontmostBundleId();
    Frontmost frontmost();
    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

private:
    QCoro::Task<QJsonObject> activate(QJsonObject params);
    void logLimitation();

    QString m_loggedLimitation;

    std::unique_ptr<AppWorkspace> m_workspace;
};
