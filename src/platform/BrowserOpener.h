#pragma once

#include <QUrl>

// Shows a web address in the user's browser. The sign-in goes through this so tests can stand in
// for the browser.
class BrowserOpener
{
public:
    virtual ~BrowserOpener() = default;
    // True when the desktop accepted the request; whether a page really appeared is not known.
    virtual bool openUrl(const QUrl& url) = 0;
};
