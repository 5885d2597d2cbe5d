/*
 * Keeps the sign-in tokens, the pairing token and the switch record as UTF-8 text in a secret
 * store, one account each under the application's identifier. read(), write() and remove() turn
 * the backend's status into a value or a bool and pass failures to note(). m_lastError carries the
 * reason between calls: read() clears it, while write() and remove() leave that to their callers,
 * so a two-step operation keeps an earlier failure.
 */
#include "KeychainStore.h"

#include "AppIdentity.h"
#include "QtKeychainSecretStore.h"
#include "SecureRandom.h"
#include "VuskLog.h"

#include <QStringDecoder>

KeychainStore& KeychainStore::shared()
{
    static KeychainStore* instance = new KeychainStore; // lives for the whole process
    return *instance;
}

KeychainStore::KeychainStore() : m_backend(std::make_unique<QtKeychainSecretStore>()) {}

KeychainStore::~KeychainStore() = default;

void KeychainStore::setBackend(std::unique_ptr<SecretStore> backend)
{
    m_backend = std::move(backend);
}

QString KeychainStore::service() const
{
    return QString::fromLatin1(kAppId);
}

void KeychainStore::note(const SecretStore::Result& failure)
{
    m_lastError = failure.error;
    // The store's own words stay in the log; the user reads what to do.
    if (!failure.detail.isEmpty() && failure.detail != failure.error)
        VuskLog::logOnce(QStringLiteral("erro"), QStringLiteral("cofre de senhas: ") + failure.detail);
}

std::optional<QString> KeychainStore::read(const QString& account)
{
    const SecretStore::Result r = m_backend->read(service(), account);
    // A missing entry is not a failure: it returns nothing and leaves no error from an earlier
    // call behind.
    m_lastError.clear();
    if (r.status == SecretStore::Status::Error) {
        note(r);
        return std::nullopt;
    }
    if (r.status == SecretStore::Status::NotFound)
        return std::nullopt;
    // Bytes that are not valid UTF-8 give nothing rather than text with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(r.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool KeychainStore::write(const QString& account, const QString& value)
{
    const SecretStore::Result r = m_backend->write(service(), account, value.toUtf8());
    if (r.status != SecretStore::Status::Ok) {
        note(r);
        return false;
    }
    return true;
}

bool KeychainStore::remove(const QString& account)
{
    const SecretStore::Result r = m_backend->remove(service(), account);
    // NotFound passes as success, since the entry is gone either way.
    if (r.status == SecretStore::Status::Error) {
        note(r);
        return false;
    }
    return true;
}

std::optional<QString> KeychainStore::oauthToken()
{
    return read(QLatin1String(kAccessAccount));
}

bool KeychainStore::saveOAuth(const QString& access, const QString& refresh, const QDateTime& expiresAt)
{
    Q_UNUSED(expiresAt)
    m_lastError.clear();
    // Read straight from the backend to keep the raw bytes and the status: the undo below must
    // tell an absent token from a stored one.
    const SecretStore::Result previous = m_backend->read(service(), QLatin1String(kAccessAccount));
    // Without the earlier token a half-stored pair could not be undone; and a store that did not
    // answer the read would make the write wait as long again.
    if (previous.status == SecretStore::Status::Error) {
        note(previous);
        return false;
    }
    if (!write(QLatin1String(kAccessAccount), access))
        return false;
    if (write(QLatin1String(kRefreshAccount), refresh))
        return true;
    // A half-stored pair must not pass for a new sign-in: put the earlier access token back.
    const QString why = m_lastError;
    // With NotFound there is nothing to put back, so the new access token is removed instead.
    if (previous.status == SecretStore::Status::Ok)
        m_backend->write(service(), QLatin1String(kAccessAccount), previous.data);
    else
        m_backend->remove(service(), QLatin1String(kAccessAccount));
    m_lastError = why;
    return false;
}

bool KeychainStore::clearOAuth()
{
    m_lastError.clear();
    // Both removals run before their results are combined; a && between the calls would skip the
    // refresh token whenever the first one failed.
    const bool a = remove(QLatin1String(kAccessAccount));
    const bool b = remove(QLatin1String(kRefreshAccount));
    return a && b;
}

QString KeychainStore::loadOrCreatePairingToken()
{
    if (auto stored = read(QLatin1String(kPairingAccount)))
        return *stored;
    return rotatePairingToken();
}

QString KeychainStore::rotatePairingToken()
{
    const QString token = SecureRandom::hex(32);
    m_lastError.clear();
    // The token is returned even when this write fails; the reason is then in m_lastError.
    write(QLatin1String(kPairingAccount), token);
    return token;
}

std::optional<QString> KeychainStore::switchRecord()
{
    return read(QLatin1String(kSwitchesAccount));
}

bool KeychainStore::saveSwitchRecord(const QString& record)
{
    m_lastError.clear();
    return write(QLatin1String(kSwitchesAccount), record);
}
