// The screen border's cost: processor time of this process and of the X server, and the frames the
// border window draws, while it pulses, while it shows the still look (reduce motion) and after it
// is hidden. The border is the app's one overlay, driven as the conversation drives it.
//   bench_shell_border [--seconds S (each measure, 10)] [--settle S (before each, 2)]
#include "ProcStat.h"
#include "QX.h"
#include "ScreenOverlay.h"
#include "UiSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

using ProcStat::nowMs;

void spin(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The render loop's per-frame timing lines ("Frame rendered ... render=N, swap=N"), summed.
struct FrameLog
{
    long frames = 0;
    double total = 0, render = 0, swap = 0;
} g_frameLog;

QtMessageHandler g_previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression timing(QStringLiteral("in (\\d+)ms.*render=(\\d+), swap=(\\d+)"));
    if (context.category && qstrcmp(context.category, "qt.scenegraph.time.renderloop") == 0) {
        const QRegularExpressionMatch m = timing.match(message);
        if (m.hasMatch()) {
            ++g_frameLog.frames;
            g_frameLog.total += m.captured(1).toDouble();
            g_frameLog.render += m.captured(2).toDouble();
            g_frameLog.swap += m.captured(3).toDouble();
        }
        return;
    }
    g_previousHandler(type, context, message);
}

struct Options
{
    double seconds = 10;
    double settle = 2;
};

void measure(const char* phase, const Options& o, pid_t xserver)
{
    spin(o.settle * 1000);
    long frames = 0;
    QQuickWindow* window = ScreenOverlay::shared().window();
    QMetaObject::Connection counting;
    if (window)
        counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const pid_t self = getpid();
    const double cpu0 = ProcStat::cpuMs(self), sched0 = ProcStat::schedMs(self);
    const long switches0 = ProcStat::switches(self);
    const double x0 = xserver ? ProcStat::cpuMs(xserver) : NAN;
    const FrameLog log0 = g_frameLog;
    const double t0 = nowMs();
    spin(o.seconds * 1000);
    const FrameLog log1 = g_frameLog;
    const double wall = nowMs() - t0;
    const double cpu = ProcStat::cpuMs(self) - cpu0, sched = ProcStat::schedMs(self) - sched0;
    const long switches = ProcStat::switches(self) - switches0;
    const double x = xserver ? ProcStat::cpuMs(xserver) - x0 : NAN;
    QObject::disconnect(counting);
    std::printf("\n%s (%.1f s after %.0f s settling)\n", phase, wall / 1000, o.settle);
    std::printf("  process CPU    %6.2f %% of one core (stat, 10 ms ticks)   %6.2f %% (schedstat)\n",
                100 * cpu / wall, 100 * sched / wall);
    std::printf("  wake-ups       %6.1f context switches a second, every thread\n", 1000.0 * double(switches) / wall);
    if (xserver)
        std::printf("  Xvfb CPU       %6.2f %% of one core\n", 100 * x / wall);
    std::printf("  border window  %s, %ld frames (%.1f per second)\n",
                window ? (window->isVisible() ? "shown" : "built, hidden") : "none", frames,
                1000.0 * double(frames) / wall);
    if (const long n = log1.frames - log0.frames)
        std::printf("  frame timing   %.2f ms a frame on the GUI thread: render %.2f, swap (flush to X) %.2f\n",
                    (log1.total - log0.total) / double(n), (log1.render - log0.render) / double(n),
                    (log1.swap - log0.swap) / double(n));
    std::printf("  memory         VmRSS %.1f MB\n", ProcStat::rssKb(self) / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--seconds")
            o.seconds = std::atof(argv[++i]);
        else if (a == "--settle")
            o.settle = std::atof(argv[++i]);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    g_previousHandler = qInstallMessageHandler(onMessage);
    QApplication app(argc, argv);
    UiSetup::prepareApplication();
    const pid_t xserver = ProcStat::findXServer();
    std::printf("machine before: nproc %d, loadavg %s\n", ProcStat::cores(), ProcStat::loadavg().c_str());
    std::printf("platform %s, screen %dx%d\n", qPrintable(QGuiApplication::platformName()),
                QGuiApplication::primaryScreen()->size().width(), QGuiApplication::primaryScreen()->size().height());

    measure("before the border is shown", o, xserver);
    ScreenOverlay::shared().setActive(true);
    measure("border shown, pulsing", o, xserver);
    QX::instance()->setReduceMotion(true);
    measure("border shown, reduce motion (still)", o, xserver);
    QX::instance()->setReduceMotion(false);
    ScreenOverlay::shared().setActive(false);
    measure("border hidden again", o, xserver);
    std::printf("\nborder windows built: %d\n", ScreenOverlay::shared().windowsBuilt());
    std::printf("machine after: nproc %d, loadavg %s\n", ProcStat::cores(), ProcStat::loadavg().c_str());
    return 0;
}
