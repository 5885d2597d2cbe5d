// The desktop with an 8K (7680x4320) picture: the time to a picture decoded at the desktop's size
// and to the first frames of the desktop, against a full-size decode, with the process's peak
// resident memory. The peak only grows within a process: run one benchmark per process, e.g.
//   QT_QPA_PLATFORM=offscreen bench_wallpaper --benchmark_filter='StageSize/png'
#include "DesktopPicture.h"
#include "UiSetup.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares three ways to an 8K picture, each for PNG and JPEG: decoding for the stage size,
// decoding in full, and showing the desktop until the picture is on screen. main first has a child
// process write both files into a temporary folder, then sets up the application and records the
// memory peak as a baseline. The benchmarks find the files through picture() and report their peak
// beside that baseline.
Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)

namespace {

const QSize kStage(1280, 800);
// Points to a local of main and must be set before picture() is called, in the child process too.
QTemporaryDir* fixtures = nullptr;
double baseRssMb = 0; // the process's peak before the first benchmark

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is a high-water
// mark: memory that has been freed still counts.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString picture(const char* format)
{
    return fixtures->filePath(QStringLiteral("8k.") + QLatin1String(format));
}

// A photo-like 8K picture (smooth colour with grain, so it compresses like a photograph),
// written by a child process so that making it adds nothing to this process's peak memory.
void makeFixtures()
{
    const pid_t child = fork();
    if (child == 0) {
        QImage image(7680, 4320, QImage::Format_RGB32);
        // The fixed seed makes the same grain on every run, so file sizes and decode times can be
        // compared between runs.
        QRandomGenerator grain(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // One grain value from 0 to 23 shifts all three channels, so it changes brightness
                // more than colour. The mask wraps red and green at the far edges: in the last
                // column red is 254, and a grain of 23 makes 277, which becomes 21. Blue stays
                // between 128 and 151.
                const int n = int(grain.bounded(24));
                line[x] = qRgb((x * 255 / 7680 + n) & 255, (y * 255 / 4320 + n) & 255, (128 + n) & 255);
            }
        }
        bool ok = QImageWriter(picture("png"), "png").write(image);
        QImageWriter jpeg(picture("jpeg"), "jpeg");
        jpeg.setQuality(90);
        // The write stands before && so that the JPEG is written even when the PNG has failed.
        ok = jpeg.write(image) && ok;
        // _exit skips destructors and exit handlers. A normal return would let the child destroy
        // its copy of main's temporary folder object and delete the files the parent is about to
        // use.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The parent waits here, so the files are complete before a benchmark opens them.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the 8K fixtures were not written");
}

// Called after the timed loop, so the peak includes the decodes and reading the file's size isn't
// timed.
void reportSizes(benchmark::State& state, const char* format, QSize decoded)
{
    state.counters["file_MB"] = double(QFileInfo(picture(format)).size()) / (1024 * 1024);
    state.counters["decoded_w"] = decoded.width();
    state.counters["decoded_h"] = decoded.height();
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["base_rss_MB"] = baseRssMb;
}

void BM_DecodeAtStageSize(benchmark::State& state, const char* format)
{
    // Carries the size of the last decoded image out of the loop, to show whether the picture was
    // really reduced.
    QSize size;
    for (auto _ : state) {
        const DesktopPicture::Decoded d = DesktopPicture::decode(picture(format), kStage);
        if (d.image.isNull())
            state.SkipWithError(qPrintable(d.error));
        size = d.image.size();
        benchmark::DoNotOptimize(d.image.constBits());
    }
    reportSizes(state, format, size);
}

// The yardstick for the decode above: QImageReader gets no target size, so the whole picture is
// held in memory, about 127 MB at 4 bytes a pixel.
void BM_DecodeFullSize(benchmark::State& state, const char* format)
{
    QSize size;
    for (auto _ : state) {
        QImageReader reader(picture(format));
        const QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError(qPrintable(reader.errorString()));
        size = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    reportSizes(state, format, size);
}

// The desktop in a 1280x800 window: the first frame (the gradient, not waiting for the picture)
// and the first frame with the picture, from the creation of the desktop.
void BM_FirstFrame(benchmark::State& state, const char* format)
{
    // The engine serves all the passes, while the window, component and desktop are new in each.
    QQmlEngine engine;
    UiSetup::prepareEngine(engine);
    double firstFrame = 0;
    double withPicture = 0;
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(kStage);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vusk.Stage\nWallpaperStage { width: 1280; height: 800 }",
                          QUrl(QStringLiteral("qrc:/bench/Stage.qml")));
        // Started once the component has its source, so the times run from the creation of the
        // desktop and leave out setting up the window and component.
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("pictureFile"), picture(format)}}));
        auto* stage = qobject_cast<QQuickItem*>(object.get());
        if (!stage) {
            state.SkipWithError(qPrintable(component.errorString()));
            break;
        }
        stage->setParentItem(window.contentItem());
        int frames = 0;
        // Connected before the window is shown, so the first frame can't be missed.
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        window.show();
        while (frames == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double first = double(clock.nsecsElapsed()) / 1e6;
        // From here to the end of the pass this local hides the function picture(), which was
        // still the one called above for the file's path.
        QObject* picture = stage->findChild<QObject*>(QStringLiteral("picture"));
        while (picture->property("status").toInt() < 2) // Ready or Failed
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // A frame counted so far may have been drawn without the picture. Only one that arrives
        // after the status has changed ends the measurement.
        const int before = frames;
        while (frames == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        if (picture->property("status").toInt() != 2)
            state.SkipWithError("the picture did not load");
        // The library expects seconds: 250 ms is passed as 0.25. This is the time reported, since
        // the benchmark is registered with manual time.
        state.SetIterationTime(shown / 1000.0);
        firstFrame += first;
        withPicture += shown;
    }
    // The totals are divided by the number of passes, so both counters are means in milliseconds.
    state.counters["first_frame_ms"] = firstFrame / double(state.iterations());
    state.counters["with_picture_ms"] = withPicture / double(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["base_rss_MB"] = baseRssMb;
}

} // namespace

BENCHMARK_CAPTURE(BM_DecodeAtStageSize, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAtStageSize, jpeg, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFullSize, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFullSize, jpeg, "jpeg")->Unit(benchmark::kMillisecond);
// Three passes are fixed, so the library doesn't repeat the slow start of a desktop until it has
// gathered enough time.
BENCHMARK_CAPTURE(BM_FirstFrame, png, "png")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstFrame, jpeg, "jpeg")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    fixtures = &dir;
    // Done before the application object exists, so the fork copies a process in which Qt's GUI
    // has not started yet.
    makeFixtures();
    QGuiApplication app(argc, argv);
    UiSetup::prepareApplication();
    // Taken after the application's setup and before the first decode, so the difference from a
    // later peak is what the benchmarks added.
    baseRssMb = peakRssMb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
