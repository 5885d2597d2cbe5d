// Ends the application with the process-wide border shown ("shown") or after it was shown and
// hidden again ("hidden"), as the app does when it quits while or after the agent acts.
#include "ScreenOverlay.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_ShellPlugin)

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool hideFirst = app.arguments().value(1) == QLatin1String("hidden");
    ScreenOverlay& overlay = ScreenOverlay::shared();
    QObject::connect(&overlay, &ScreenOverlay::shownChanged, &app, [&overlay, hideFirst](bool shown) {
        if (shown && hideFirst)
            overlay.setActive(false);
        else if (shown)
            QObject::connect(overlay.window(), &QQuickWindow::frameSwapped, qApp, &QCoreApplication::quit);
        else
            QCoreApplication::quit();
    });
    overlay.setActive(true);
    if (!overlay.window())
        return 2;
    return app.exec();
}
