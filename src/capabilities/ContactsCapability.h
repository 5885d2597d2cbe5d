#pragma once

#include "VdirContactStore.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The agent's "contacts.*" methods: search the address books, ranked by how often the user
// messages each contact, and list the most frequent correspondents.
class ContactsCapability : public QObject
{
    Q_OBJECT

public:
    // `addressBooks` is the vdir root; empty means ~/.local/share/contacts.
    explicit ContactsCapability(QString addressBooks = QString());
    ~ContactsCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

    // Lower-cased; an e-mail address without white space, else the last 11 digits.
    static QString normalize(const QString& address);

private:
    QJsonObject search(const QJsonObject& params);
    QJsonObject frequent(const QJsonObject& params);
    // Empty `contacts` (no readable address book) gives no name.
    std::optional<QString> resolveName(const QString& handle, const QList<VCardContact>& contacts) const;

    VdirContactStore m_store;
};
