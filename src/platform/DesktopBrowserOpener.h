#pragma once

#include "BrowserOpener.h"

// The desktop's default browser through xdg-open, whose exit status tells when no browser could
// show the page.
class DesktopBrowserOpener : public BrowserOpener
{
public:
    void openUrl(const QUrl& url, std::function<void(const QString& reason)> failed) override;
};
