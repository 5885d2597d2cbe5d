#pragma once

#include "BrowserOpener.h"

// The desktop's default browser, through QDesktopServices (xdg-open on Linux).
class DesktopBrowserOpener : public BrowserOpener
{
public:
    bool openUrl(const QUrl& url) override;
};
