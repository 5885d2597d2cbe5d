#include "McpBridge.h"
#include "ProcessSecrets.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// Blocking write of the whole line; false once the reader has gone.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The engine may go away at any moment; a write to its closed pipe must fail, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    bool outputGone = false;
    McpBridge* bridgePtr = nullptr;
    // The agent's shell commands run as the same user: keep the token out of what they can read
    // of this process once it has been read.
    const McpBridge::Options options = McpBridge::Options::fromEnvironment();
    ProcessSecrets::scrubEnvironment("QX_VUSK_PAIRING_TOKEN");
    ProcessSecrets::forbidInspection();
    McpBridge bridge(options, [&](const QByteArray& message) {
        if (outputGone || writeAll(STDOUT_FILENO, message + '\n'))
            return;
        outputGone = true;
        QMetaObject::invokeMethod(
            &app,
            [&] {
                bridgePtr->shutdown();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
    bridgePtr = &bridge;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[65536];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            bridge.feed(QByteArray(buf, n));
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        input.setEnabled(false);
        bridge.finishInput();
        QCoreApplication::quit();
    });
    return app.exec();
}
