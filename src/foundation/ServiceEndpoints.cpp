/*
 * Resolves the service addresses and client identifier from the environment at each call, treating
 * an empty variable as unset, and decides by scheme and host which addresses may receive a token.
 */
#include "ServiceEndpoints.h"

#include <QHostAddress>

namespace ServiceEndpoints {

namespace {
QUrl fromEnv(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    const QUrl url(value.isEmpty() ? QString::fromLatin1(fallback) : value);
    return url.adjusted(QUrl::StripTrailingSlash);
}
} // namespace

QUrl webBaseUrl()
{
    return fromEnv("VUSK_WEB_BASE_URL", "https://vusk.vandrelis.com");
}

QUrl apiBaseUrl()
{
    return fromEnv("VUSK_API_BASE_URL", "https://api.vandrelis.com");
}

QString clientId()
{
    const QString value = qEnvironmentVariable("VUSK_OAUTH_CLIENT_ID");
    return value.isEmpty() ? QStringLiteral("a3896a2e-b2a0-4468-a485-12eec61ce2cf") : value;
}

bool mayCarryToken(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress addr(url.host());
    return !addr.isNull() && addr.isLoopback();
}

} // namespace ServiceEndpoints
