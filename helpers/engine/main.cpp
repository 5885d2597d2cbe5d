// The agent engine: reads user lines and permission answers on standard input, writes one JSON
// event per line on standard output.
#include "AgentLoop.h"
#include "EngineConfig.h"

#include "ProcessSecrets.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
AgentLoop* g_loop = nullptr;

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Ends the tools' and servers' processes, then the engine, with status 0. Suspended coroutines
// are abandoned rather than unwound.
[[noreturn]] void finish()
{
    if (g_loop)
        g_loop->shutdown();
    std::fflush(stderr);
    ::_exit(0);
}

void writeEvent(const QJsonObject& event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            finish(); // the application has gone away
        done += n;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    QString error;
    std::optional<EngineConfig> config =
        EngineConfig::parse(app.arguments().mid(1), QProcessEnvironment::systemEnvironment(), &error);
    if (!config) {
        std::fprintf(stderr, "vandrelis: %s\n", qPrintable(error));
        return 2;
    }
    config->toolsBinDir = QCoreApplication::applicationDirPath() + QStringLiteral("/tools");
    // The tools' processes run as the same user: keep the tokens out of what they can read of the
    // engine (its environment block, its memory).
    for (const char* secret :
         {"VANDRELIS_CODE_OAUTH_TOKEN", "QX_VUSK_PAIRING_TOKEN", "KORVO_API_KEY", "KORVO_AUTH_TOKEN"})
        ProcessSecrets::scrubEnvironment(secret);
    ProcessSecrets::forbidInspection();

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("vandrelis: pipe2");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    AgentLoop loop(*config, writeEvent);
    g_loop = &loop;

    QSocketNotifier terminate(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, [] { finish(); });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&loop, &pending] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0)
            finish(); // standard input closed
        pending.append(buffer, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            loop.handleLine(line);
        }
    });

    auto agent = loop.run();
    return app.exec();
}
