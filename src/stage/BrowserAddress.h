#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The texts of the simulated browser window, derived from a step's skin.
namespace BrowserAddress {

enum class StepStatus { running, ok, error };

// The title of the tab and of the page: the host of the url when it parses (RFC 3986) and has a
// non-empty host, else the url as given (password removed), else the application name.
QString host(const std::optional<QString>& url, const QString& appName);
// The address in the toolbar: the url (password removed), else the host rule's result.
QString address(const std::optional<QString>& url, const QString& appName);
// The line under the page title; empty when there is nothing to show.
QString statusLine(StepStatus status, const std::optional<QString>& url, const QString& appName);
// The url with its user information ("user:password@") left out, the rest as it was. The user
// name goes too: access tokens are often carried there.
QString withoutUserInfo(QStringView url);

} // namespace BrowserAddress
