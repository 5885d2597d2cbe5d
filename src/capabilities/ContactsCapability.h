#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The contacts.* methods.
class ContactsCapability : public QObject
{
    Q_OBJECT

public:
    ContactsCapability();
    ~ContactsCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);
};
