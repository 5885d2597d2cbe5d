#pragma once

#include "SecretStore.h"

#include <QHash>

// In-memory secret store for tests; `failing` makes every call answer an error.
class MemorySecretStore : public SecretStore
{
public:
    bool failing = false;
    // Writes to this account fail (one half of a pair stored, the other not).
    QString failingWriteAccount;

    Result read(const QString& service, const QString& account) override;
    Result write(const QString& service, const QString& account, const QByteArray& data) override;
    Result remove(const QString& service, const QString& account) override;

private:
    QHash<QString, QByteArray> m_items;
};
