#include "ChildProcess.h"

#include <QProcess>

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
        env.insert(QStringLiteral("PATH"),
                   path.isEmpty() ? toolsBinDir : toolsBinDir + QLatin1Char(':') + path);
    }
    return env;
}

void prepare(QProcess* process)
{
    process->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

void signalGroup(QProcess* process, int signal)
{
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
}

} // namespace ChildProcess
