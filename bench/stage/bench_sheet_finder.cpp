// The spreadsheet and file-manager windows over huge data: the model's build and the window's
// first frame (created, laid out and rendered by the software renderer) should cost what shows,
// not what the data holds. Compare 10,000 × 50 with 1,000 × 50 and 2 × 50,000 with 2 × 5,000.
//
//   QT_QPA_PLATFORM=offscreen build-rel/bench-bin/bench_sheet_finder

#include "FileListModel.h"
#include "SheetTableModel.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Times two kinds of window over generated data, each in two parts: filling the model alone, and
// creating, filling and drawing the whole view. The frame benchmarks go through the firstFrame
// template, which puts a new view into the one window held by Stage. main creates that Stage after
// the application object and publishes it through the global pointer, so the frame benchmarks can
// only run between those two points. The data is generated before each timed loop.
Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)

namespace {

// The engine and window are shared by the frame benchmarks, so their setup isn't counted in a
// frame. The window is declared last and therefore destroyed before the engine.
struct Stage
{
    QQmlEngine engine;
    QQuickWindow window;

    Stage()
    {
        UiSetup::prepareEngine(engine);
        window.resize(760, 420);
        window.show();
    }
};

// Set only while main runs the benchmarks; it points to a local of main and owns nothing.
Stage* stage = nullptr;

// One window of `type` over its model, filled by `fill`, drawn once; the frame is read back so
// that the rendering really happened.
template<typename Model, typename Fill>
void firstFrame(const char* type, const char* modelProperty, Fill fill)
{
    // The component is declared before the object, so the view is destroyed first. Its destruction
    // takes it out of the shared window, leaving that empty for the next pass.
    QQmlComponent component(&stage->engine);
    component.setData(QByteArray("import Vusk.Stage\n") + type + " { width: 680; height: 360 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item)
        qFatal("%s", qPrintable(component.errorString()));
    // The model is filled before the view joins the window, so the first frame already shows the
    // data. The property must hold a Model, since the pointer is used without a test.
    fill(*object->property(modelProperty).value<Model*>());
    item->setParentItem(stage->window.contentItem());
    const QImage frame = stage->window.grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
}

void BM_SheetModel(benchmark::State& state)
{
    const SheetData data = SheetTableModel::fixtureSheet(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        SheetTableModel model;
        // The limit is set before the sheet, so it already holds while the sheet is taken in.
        model.setRowLimit(12);
        model.setSheet(data);
        benchmark::DoNotOptimize(model.columnCount());
    }
}

void BM_SheetFirstFrame(benchmark::State& state)
{
    const SheetData data = SheetTableModel::fixtureSheet(int(state.range(0)), int(state.range(1)));
    // Each pass creates a new view and a new model, so nothing laid out in an earlier pass is
    // reused; only data is shared.
    for (auto _ : state)
        firstFrame<SheetTableModel>("SheetGridView", "sheet", [&](SheetTableModel& model) { model.setSheet(data); });
}

void BM_FinderModel(benchmark::State& state)
{
    const QList<FileRow> rows = FileListModel::fixtureRows(int(state.range(0)));
    for (auto _ : state) {
        FileListModel model;
        model.setLimit(14);
        model.setListing(QStringLiteral("/home/ana/Downloads"), rows);
        // Asking for the text makes the model's count of what doesn't fit part of the measured
        // work.
        benchmark::DoNotOptimize(model.overflowText());
    }
}

void BM_FinderFirstFrame(benchmark::State& state)
{
    const QList<FileRow> rows = FileListModel::fixtureRows(int(state.range(0)));
    for (auto _ : state)
        firstFrame<FileListModel>("FinderView", "listing", [&](FileListModel& model) {
            model.setListing(QStringLiteral("/home/ana/Downloads"), rows);
        });
}

} // namespace

// Each pair differs in one dimension by a factor of ten: 500,000 cells against 50,000 by rows,
// then 100,000 against 10,000 by columns. Similar times within a pair mean the cost follows what
// is shown.
BENCHMARK(BM_SheetModel)->Args({10000, 50})->Args({1000, 50})->Args({2, 50000})->Args({2, 5000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SheetFirstFrame)->Args({10000, 50})->Args({1000, 50})->Args({2, 50000})->Args({2, 5000})
    ->Unit(benchmark::kMillisecond);
// Here the larger listing has a hundred times the rows of the smaller.
BENCHMARK(BM_FinderModel)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinderFirstFrame)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    UiSetup::prepareApplication();
    // Created after the application, which a window requires, and destroyed before it because
    // locals go in reverse order.
    Stage window;
    stage = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stage = nullptr;
    return 0;
}
