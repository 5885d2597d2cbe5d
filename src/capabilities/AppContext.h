#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// Running applications: list, frontmost, activate.
class AppContext : public QObject
{
    Q_OBJECT

public:
    AppContext();
    ~AppContext() override;

    std::optional<QString> frontmostBundleId();
    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);
};
