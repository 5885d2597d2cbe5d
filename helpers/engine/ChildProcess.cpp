/*
 * Lets child processes run without the engine's tokens, be awaited while they start and be ended
 * as whole groups, the last only if prepare() ran before start().
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ChildProcess {

QProcessEnvironment environment(const QProcessEnvironment& base, const QString& toolsBinDir)
{
    QProcessEnvironment env = base;
    for (const char* secret :
         {"VANDRELIS_CODE_OAUTH_TOKEN", "QX_VUSK_PAIRING_TOKEN", "KORVO_API_KEY", "KORVO_AUTH_TOKEN"})
        env.remove(QString::fromLatin1(secret));
    if (!toolsBinDir.isEmpty()) {
        const QString path = env.value(QStringLiteral("PATH"));
        // An empty PATH gets no colon, since a trailing one would add an empty entry, which means
        // the current directory.
        env.insert(QStringLiteral("PATH"),
                   path.isEmpty() ? toolsBinDir : toolsBinDir + QLatin1Char(':') + path);
    }
    return env;
}

void prepare(QProcess* process)
{
    // Runs in the child between fork and exec; setsid() makes the group id equal the pid, which
    // signalGroup() negates.
    process->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

void signalGroup(QProcess* process, int signal)
{
    const qint64 pid = process->processId();
    // Pid 0 means not running, and kill() with 0 would hit the engine's own group.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
}

namespace {
// QProcess's own state signal is private, which QCoro cannot await: relay it.
class StateRelay : public QObject
{
    Q_OBJECT
public:
    explicit StateRelay(QProcess* process)
    {
        connect(process, &QProcess::stateChanged, this, &StateRelay::changed);
    }
Q_SIGNALS:
    void changed();
};
} // namespace

QCoro::Task<bool> started(QProcess* process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    StateRelay relay(process);
    // Each wait gets only the time left, so repeated state changes cannot stretch the total.
    while (process->state() == QProcess::Starting && !deadline.hasExpired())
        co_await qCoro(&relay, &StateRelay::changed, std::chrono::milliseconds(deadline.remainingTime()));
    co_return process->state() == QProcess::Running;
}

} // namespace ChildProcess

#include "ChildProcess.moc"
