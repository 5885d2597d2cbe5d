#include "DesktopBrowserOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>

bool DesktopBrowserOpener::openUrl(const QUrl& url)
{
    // QDesktopServices needs the GUI application's platform services; without them it cannot open anything.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}
