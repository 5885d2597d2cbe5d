#include "BrowserText.h"

#include "BrowserAddress.h"

namespace {

std::optional<QString> optionalUrl(const QVariant& url)
{
    // A missing role arrives as an invalid variant, a JavaScript null as a null one.
    if (!url.isValid() || url.isNull())
        return std::nullopt;
    return url.toString();
}

BrowserAddress::StepStatus stepStatus(const QString& status)
{
    if (status == QLatin1String("ok"))
        return BrowserAddress::StepStatus::ok;
    if (status == QLatin1String("error"))
        return BrowserAddress::StepStatus::error;
    return BrowserAddress::StepStatus::running;
}

} // namespace

QString BrowserText::host(const QVariant& url, const QString& appName) const
{
    return BrowserAddress::host(optionalUrl(url), appName);
}

QString BrowserText::address(const QVariant& url, const QString& appName) const
{
    return BrowserAddress::address(optionalUrl(url), appName);
}

QString BrowserText::statusLine(const QString& status, const QVariant& url, const QString& appName) const
{
    return BrowserAddress::statusLine(stepStatus(status), optionalUrl(url), appName);
}
