/*
 * Keeps secrets in a hash under one key built from service and account, and answers with errors
 * when a test asks for them.
 */
#include "MemorySecretStore.h"

namespace {
QString keyOf(const QString& service, const QString& account)
{
    // The line break keeps pairs apart: without it, "ab" with "c" and "a" with "bc" would share
    // one entry.
    return service + QLatin1Char('\n') + account;
}
SecretStore::Result failure()
{
    return {SecretStore::Status::Error, {}, QStringLiteral("cofre de senhas indisponível")};
}
} // namespace

SecretStore::Result MemorySecretStore::read(const QString& service, const QString& account)
{
    if (failing)
        return failure();
    auto it = m_items.constFind(keyOf(service, account));
    if (it == m_items.constEnd())
        return {Status::NotFound, {}, {}};
    return {Status::Ok, *it, {}};
}

SecretStore::Result MemorySecretStore::write(const QString& service, const QString& account,
                                             const QByteArray& data)
{
    // Checked before the map is touched, so a failed write leaves the earlier value in place.
    if (failing || account == failingWriteAccount)
        return failure();
    m_items.insert(keyOf(service, account), data);
    return {Status::Ok, {}, {}};
}

SecretStore::Result MemorySecretStore::remove(const QString& service, const QString& account)
{
    if (failing)
        return failure();
    m_items.remove(keyOf(service, account));
    return {Status::Ok, {}, {}};
}
