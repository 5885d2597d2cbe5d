#include "DesktopBrowserOpener.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

void DesktopBrowserOpener::openUrl(const QUrl& url, std::function<void(const QString& reason)> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed(QStringLiteral("xdg-open não foi encontrado"));
        return;
    }
    // Not detached: its exit status is the only word of a desktop with no browser. It may run as
    // long as the browser it started; it is left running when the sign-in ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             failed(QStringLiteral("xdg-open não pôde ser iniciado"));
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             failed(QStringLiteral("xdg-open terminou com um sinal"));
                         else if (code != 0)
                             failed(QStringLiteral("xdg-open terminou com o código %1").arg(code));
                         process->deleteLater();
                     });
    process->start();
}
