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

    std::optional<QString> frontmostBundleId();
    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

private:
    QCoro::Task<QJsonObject> activate(QJsonObject params);

    std::unique_ptr<AppWorkspace> m_workspace;
};
