#include "AppDelegate.h"
#include "DesktopAppearance.h"
#include "KeySignIn.h"
#include "QX.h"
#include "UiSetup.h"
#include "VuskLog.h"

#include "MenuBarController.h"
#include "QtKeychainSecretStore.h"
#include "QuitDeadline.h"
#include "SingleInstance.h"

#include <QApplication>

#include <csignal>
#include <sys/prctl.h>

namespace {

bool g_quitRequested = false;

// A quit may come while start-up (or a start of the engine) still waits on the secret store in a
// local event loop: quit() does nothing before exec() runs, so it is remembered, and the wait ends
// at once instead of holding the shut-down until the store answers.
void requestQuit(QCoreApplication& app)
{
    g_quitRequested = true;
    QtKeychainSecretStore::abandonWaits();
    app.quit();
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "?";
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The agent's tools run as this user: keep the tokens in this process's memory out of their reach.
    ::prctl(PR_SET_DUMPABLE, 0);
    if (wantsSignInWithKey(argc, argv))
        return signInWithKey(argc, argv);

    // A widgets application: the tray item's menu is a widget.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrelis Vusk"));
    QApplication::setOrganizationName(QStringLiteral("Vandrelis"));
    QApplication::setDesktopFileName(QStringLiteral("com.vandrelis.vusk"));
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM, SIGINT and SIGHUP end the event loop, so shut-down runs as after a normal quit; a
    // GUI thread that does not get there in time is not waited for.
    QuitDeadline::install(&app, [&app](int signal) {
        VuskLog::log(QStringLiteral("app"),
                     QStringLiteral("%1 recebido; encerrando").arg(QLatin1String(signalName(signal))));
        requestQuit(app);
    });

    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::second)
        return 0;
    UiSetup::prepareApplication();
    QApplication::setWindowIcon(MenuBarController::sparklesIcon());
    DesktopAppearance appearance(QX::instance());
    appearance.start();

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    instance.setAccountReloader([&delegate] {
        SingleInstance::AccountState state;
        state.signedIn = delegate.reloadAccount(&state.why);
        return state;
    });
    QObject::connect(
        &delegate, &AppDelegate::quitRequested, &app, [&app] { requestQuit(app); }, Qt::QueuedConnection);
    delegate.applicationDidFinishLaunching();
    const int rc = g_quitRequested ? 0 : app.exec();
    delegate.applicationWillTerminate();
    return rc;
}
