#pragma once

#include <QString>
#include <QUrl>

// Where the maker's service lives. Each value has a default and an environment override, so a
// user (or a test) can point the app at another host.
namespace ServiceEndpoints {

// Web host of the sign-in page ("/oauth/authorize"). Override: VUSK_WEB_BASE_URL.
QUrl webBaseUrl();
// API host of the token endpoint, the engine and the computer-use endpoint. Override: VUSK_API_BASE_URL.
QUrl apiBaseUrl();
// OAuth client identifier. Override: VUSK_OAUTH_CLIENT_ID.
QString clientId();

// Whether a bearer or refresh token may be sent to `url`: https, or plain http to a loopback address.
bool mayCarryToken(const QUrl& url);

} // namespace ServiceEndpoints
