#include "AppDelegate.h"
#include "DesktopAppearance.h"
#include "KeySignIn.h"
#include "QX.h"
#include "UiSetup.h"
#include "VuskLog.h"

#include "MenuBarController.h"
#include "QtKeychainSecretStore.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};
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

void onQuitSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &b, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so shut-down runs as after a normal quit.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &b, 1);
        requestQuit(app);
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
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
    quitOnSignals(app);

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
    QObject::connect(&instance, &SingleInstance::accountChanged, &delegate, &AppDelegate::reloadAccount);
    QObject::connect(
        &delegate, &AppDelegate::quitRequested, &app, [&app] { requestQuit(app); }, Qt::QueuedConnection);
    delegate.applicationDidFinishLaunching();
    const int rc = g_quitRequested ? 0 : app.exec();
    delegate.applicationWillTerminate();
    return rc;
}
