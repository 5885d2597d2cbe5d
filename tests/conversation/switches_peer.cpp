// The app as far as its two switches go, in a process of its own: the real settings object and a
// real view model answering permission prompts. Commands come one a line on standard input, and
// every answer is one line on standard output:
//   (at start)  ready a=<0|1> t=<0|1>
//   prompt      prompt allow | prompt asked     (a call that asks unless every call is let through)
//   set a|t 0|1 set a=<0|1> t=<0|1>             (the permissions sheet's switch)
//   later <ms>  later                            (the settings' clock, which stands still, moves on)
//   quit        posts the notification "fim" and ends when standard input closes
// and, whenever another program's change was dealt with: outside refused=<keys> honoured=<keys>.
// Commands are taken as the app takes the user's clicks: not while it waits for the secret store.

#include "ConversationTestSupport.h"
#include "Notifier.h"
#include "VuskSettings.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString values()
{
    const VuskSettings& s = VuskSettings::shared();
    return QStringLiteral("a=%1 t=%2").arg(int(s.autoApproveAll())).arg(int(s.takeoverEnabled()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RecordingEngine engine;
    ChatViewModel chat(&engine);
    VuskSettings& settings = VuskSettings::shared();
    qint64 now = 0;
    settings.setClock([&now] { return now; });
    QObject::connect(&settings, &VuskSettings::outsideChange,
                     [](const QStringList& refused, const QStringList& honoured) {
                         say(QStringLiteral("outside refused=") + refused.join(u',') +
                             QStringLiteral(" honoured=") + honoured.join(u','));
                     });
    say(QStringLiteral("ready ") + values());

    int prompts = 0;
    bool quitting = false;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // A wait for the secret store runs an event loop of its own, which leaves out user input only.
    const auto waiting = [] { return QThread::currentThread()->loopLevel() > 1; };
    QTimer waited;
    waited.setSingleShot(true);
    waited.setInterval(10);
    QObject::connect(&waited, &QTimer::timeout, [&] {
        if (waiting())
            waited.start();
        else
            input.setEnabled(true);
    });
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        if (waiting()) {
            input.setEnabled(false);
            waited.start();
            return;
        }
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(u' ', Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            if (quitting || words.isEmpty())
                continue;
            if (words[0] == QLatin1String("prompt")) {
                const QString id = QString::number(++prompts);
                const qsizetype answered = engine.responses.size();
                const int held = chat.approvalsModel()->rowCount();
                chat.handleEvent(QJsonObject{
                    {"type", "control_request"},
                    {"request_id", "r" + id},
                    {"request", QJsonObject{{"subtype", "can_use_tool"},
                                            {"tool_name", "Bash"},
                                            {"tool_use_id", "t" + id},
                                            {"input", QJsonObject{{"command", "rm -rf ~/rascunho"}}}}}});
                if (engine.responses.size() > answered && engine.responses.last().endsWith(QLatin1String("/allow")))
                    say(QStringLiteral("prompt allow"));
                else if (chat.approvalsModel()->rowCount() > held)
                    say(QStringLiteral("prompt asked"));
                else
                    say(QStringLiteral("prompt other"));
            } else if (words[0] == QLatin1String("set") && words.size() == 3) {
                const bool on = words[2] == QLatin1String("1");
                if (words[1] == QLatin1String("a"))
                    settings.setAutoApproveAll(on);
                else
                    settings.setTakeoverEnabled(on);
                say(QStringLiteral("set ") + values());
            } else if (words[0] == QLatin1String("later") && words.size() == 2) {
                now += words[1].toLongLong();
                say(QStringLiteral("later"));
            } else if (words[0] == QLatin1String("quit")) {
                // The notices go out in order: once this one is shown, every earlier one was.
                quitting = true;
                Notifier::shared().notify(QStringLiteral("fim"), QString());
            }
        }
    });
    return app.exec();
}
