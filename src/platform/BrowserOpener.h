#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Shows a web address in the user's browser. The sign-in goes through this so tests can stand in
// for the browser.
class BrowserOpener
{
public:
    virtual ~BrowserOpener() = default;
    // `failed` is called at most once, at once or later, with the reason when the desktop reports
    // that it could not show the page; whether a page really appeared is not known otherwise.
    virtual void openUrl(const QUrl& url, std::function<void(const QString& reason)> failed) = 0;
};
