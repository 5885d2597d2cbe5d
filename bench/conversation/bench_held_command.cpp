// One huge shell command held for the user, from the engine's output to the approval: the engine's
// two lines for it (the tool call, then its permission prompt, each carrying the whole command)
// are written by a child process into the real CliRunner's pipe, go through its line assembler
// (long lines parsed on a worker) and its log summary, and are handed to the real ChatViewModel on
// later turns of the event loop, as the app does. bench_held_command_view also shows the real cockpit over
// the model (software renderer) and times until the banner has been drawn; there `--model` leaves the view
// out.
//
// Printed: the longest stall of the GUI thread (a 1 ms timer) while the runner alone takes the
// engine's output up to its exit; the same from the first read to 2 s after the
// approval is held (or its banner drawn); the time until then; and the longest single piece of
// GUI-thread work of each kind on the way. Run a release build:
//   QT_QPA_PLATFORM=offscreen bench_held_command[_view] [--model] [--every-line-asks] [--mb=5]
#include "AppSkins.h"
#include "ChatScript.h"
#include "CliRunner.h"
#include "NDJSONAssembler.h"
#include "ViewBench.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#ifdef HELD_COMMAND_VIEW
Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)
Q_IMPORT_QML_PLUGIN(Vusk_FeedPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_CockpitPlugin)
constexpr bool kView = true;
#else
constexpr bool kView = false;
#endif

using namespace ViewBench;

namespace {

// Lines of "echo linha N" up to `bytes`, then the line that asks; with `everyLineAsks`, lines that
// each remove a folder of another name ("rm -rf ~/pastas/bcd"), none alike.
QString hugeCommand(qsizetype bytes, bool everyLineAsks)
{
    const QString tail = QStringLiteral("rm -rf ~/Documentos");
    QString out;
    out.reserve(bytes + 64);
    for (int i = 0; out.size() + tail.size() < bytes; ++i) {
        if (!everyLineAsks) {
            out += QStringLiteral("echo linha %1\n").arg(i);
            continue;
        }
        QString name;
        for (int n = i; n > 0 || name.isEmpty(); n /= 26)
            name += QChar(u'a' + n % 26);
        out += QStringLiteral("rm -rf ~/pastas/") + name + u'\n';
    }
    return out + tail;
}

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

struct Longest
{
    double max = 0;
    int count = 0;
    void add(double ms)
    {
        max = std::max(max, ms);
        ++count;
    }
};

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// What the model does with the tool call's input, piece by piece, once each.
void toolCallPieces(const QJsonObject& input)
{
    const QString name = QStringLiteral("Bash");
    const std::optional<QJsonObject> in = input;
    // Processor time of this thread: a loaded machine stretches the wall time of each.
    auto time = [](auto&& f) {
        const double t0 = threadCpuMs();
        f();
        return threadCpuMs() - t0;
    };
    std::optional<QString> command;
    ChatViewModel::StageStep::Kind kind{};
    const double cmd = time([&] { (void)ChatViewModel::cmdLine(name, in); });
    const double k = time([&] { kind = ChatViewModel::stepKind(name, in); });
    const double c = time([&] { command = ChatViewModel::stepCommand(kind, in); });
    const double skin =
        time([&] { (void)AppSkins::resolve(command, ChatViewModel::stepApp(name, in), kind); });
    note("the tool call's pieces (processor ms): console line %.1f ms, step kind %.1f ms, step command %.1f "
         "ms, skin %.1f ms",
         cmd, k, c, skin);
}

void run(QQmlEngine& engine, bool withView, qsizetype bytes, bool everyLineAsks)
{
    ChatScript script;
    script.signInNow();
    if (!spinUntil([&] { return script.vm()->isAuthenticated(); }))
        qFatal("the scripted sign-in did not finish");
    ChatViewModel* vm = script.vm();
    Shown shown;
    std::unique_ptr<FrameMeter> frames;
    if (withView) {
        shown = show(engine, "import QtQuick\nimport Vusk.Cockpit\nCockpitView {}\n",
                     {{QStringLiteral("vm"), QVariant::fromValue(static_cast<QObject*>(vm))}},
                     QSize(1280, 800), QStringLiteral("Cockpit"));
        if (!shown.error.isEmpty())
            qFatal("the cockpit could not be shown: %s", qPrintable(shown.error));
        frames = std::make_unique<FrameMeter>(shown.window.get());
    }
    vm->setInput(QStringLiteral("Organize minha pasta de documentos."));
    vm->send();
    spin(500);

    const QString command = hugeCommand(bytes, everyLineAsks);
    const QJsonObject input{{"command", command}, {"description", "Organiza os documentos"}};
    const QByteArray stream = line(toolUse(QStringLiteral("toolu_big"), QStringLiteral("Bash"), input)) +
                              line(QJsonObject{{"type", "control_request"},
                                               {"request_id", "req-big"},
                                               {"request", QJsonObject{{"subtype", "can_use_tool"},
                                                                       {"tool_name", "Bash"},
                                                                       {"tool_use_id", "toolu_big"},
                                                                       {"input", input}}}});
    std::printf(
        "\n%s: a command of %lld lines%s, %.1f MB (UTF-16 %lld units); the engine's two lines %.1f MB\n",
        withView ? "the cockpit" : "the model alone", (long long)command.count(u'\n') + 1,
        everyLineAsks ? ", each asking with another path" : "", double(command.toUtf8().size()) / 1e6,
        (long long)command.size(), double(stream.size()) / 1e6);

    toolCallPieces(input);
    {
        NDJSONAssembler whole;
        const double t0 = threadCpuMs();
        (void)whole.feed(stream);
        note("the engine's two lines parsed at once: %.1f processor ms", threadCpuMs() - t0);
    }
    Longest reads, summaries, toolCall, prompt, other;
    constexpr qsizetype kRead = 64 * 1024;
    {
        // The GUI thread's part of the runner's reads: the long lines are cut out, not parsed.
        NDJSONAssembler assembler;
        for (qsizetype offset = 0; offset < stream.size(); offset += kRead) {
            const double t0 = threadCpuMs();
            (void)assembler.take(
                QByteArrayView(stream).sliced(offset, std::min(kRead, stream.size() - offset)),
                CliRunner::kLongLine);
            reads.add(threadCpuMs() - t0);
        }
    }

    // An engine that writes the two lines and ends.
    QTemporaryDir dir;
    const QString streamPath = dir.filePath(QStringLiteral("stream.ndjson"));
    const QString enginePath = dir.filePath(QStringLiteral("engine"));
    QFile streamFile(streamPath);
    QFile engineFile(enginePath);
    if (!streamFile.open(QIODevice::WriteOnly) || streamFile.write(stream) != stream.size() ||
        !engineFile.open(QIODevice::WriteOnly) ||
        engineFile.write("#!/bin/sh\nexec cat '" + QFile::encodeName(streamPath) + "'\n") < 0)
        qFatal("the engine's files could not be written in %s", qPrintable(dir.path()));
    streamFile.close();
    engineFile.close();
    engineFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    {
        // The runner alone, its events not handed on: its own share of the stalls.
        CliRunner alone(enginePath);
        int events = 0;
        bool ended = false;
        QObject::connect(&alone, &CliRunner::eventReceived, [&] { ++events; });
        QObject::connect(&alone, &CliRunner::exited, [&] { ended = true; });
        StallMeter stall;
        stall.start();
        const double t0 = nowMs();
        if (!alone.spawn(QString(), QStringLiteral("http://127.0.0.1:9"), dir.path(), QString()) ||
            !spinUntil([&] { return ended; }, 120000))
            qFatal("the engine did not run to its end");
        const double endedAt = nowMs() - t0;
        stall.stop();
        const Summary late = summarize(stall.lateness());
        note("the runner alone: %d events and the exit after %.0f ms; longest GUI thread stall %.1f ms (p99 "
             "%.2f "
             "ms over %lld ticks)",
             events, endedAt, late.max, late.p99, (long long)late.n);
    }

    CliRunner runner(enginePath);
    qsizetype sink = 0;
    QObject::connect(&runner, &CliRunner::eventReceived, vm, [&](const QJsonObject& e) {
        const double s0 = nowMs();
        sink += CliRunner::summarize(e).size();
        summaries.add(nowMs() - s0);
        QMetaObject::invokeMethod(
            vm,
            [&, e] {
                const double h0 = nowMs();
                vm->handleEvent(e);
                const QString type = e.value(QLatin1String("type")).toString();
                (type == QLatin1String("assistant")         ? toolCall
                 : type == QLatin1String("control_request") ? prompt
                                                            : other)
                    .add(nowMs() - h0);
            },
            Qt::QueuedConnection);
    });

    StallMeter stall;
    stall.start();
    const double start = nowMs();
    if (!runner.spawn(QString(), QStringLiteral("http://127.0.0.1:9"), dir.path(), QString()))
        qFatal("the engine could not be started");
    if (!spinUntil([&] { return vm->pending().has_value(); }, 120000))
        qFatal("the approval was never held (responses: %s)", qPrintable(script.responses().join(u',')));
    const double heldAt = nowMs() - start;
    double bannerAt = 0;
    if (withView) {
        QQuickItem* banner = nullptr;
        if (!spinUntil(
                [&] {
                    return (banner = findItem(shown.window->contentItem(), QStringLiteral("approvalBanner")));
                },
                60000))
            qFatal("no banner");
        if (!frames->nextFrame(60000))
            qFatal("no frame after the banner");
        bannerAt = nowMs() - start;
    }
    spin(2000);
    stall.stop();
    const Summary late = summarize(stall.lateness());
    (void)sink;

    note("approval held after %.0f ms%s", heldAt,
         withView ? qPrintable(QStringLiteral("; banner drawn after %1 ms").arg(bannerAt, 0, 'f', 0)) : "");
    note("longest GUI thread stall %.1f ms (p99 %.2f ms over %lld ticks), to 2 s after the %s", late.max,
         late.p99, (long long)late.n, withView ? "banner" : "hold");
    note("longest piece (processor ms): a 64 KB read through the line assembler, long lines left to a worker "
         "%.1f "
         "ms (%d reads); the engine's log summary "
         "%.1f ms; the model on the tool call %.1f ms, on the permission prompt %.1f ms",
         reads.max, reads.count, summaries.max, toolCall.max, prompt.max);
    if (withView) {
        const Summary f = summarize(frames->durations());
        note("frames meanwhile: %lld, longest %.1f ms", (long long)f.n, f.max);
    }
    note("answers written: %s", qPrintable(script.responses().join(u',')));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
#ifdef HELD_COMMAND_VIEW
    UiSetup::prepareApplication();
    UiSetup::prepareEngine(engine);
#endif
    bool withView = kView;
    double mb = 5;
    bool everyLineAsks = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--model"))
            withView = false;
        else if (a == QLatin1String("--every-line-asks"))
            everyLineAsks = true;
        else if (a.startsWith(QLatin1String("--mb=")))
            mb = std::max(0.1, a.mid(5).toDouble());
        else
            std::fprintf(stderr, "unknown argument %s (--model, --every-line-asks, --mb=N)\n", qPrintable(a));
    }
    machine();
    run(engine, withView, qsizetype(mb * 1e6), everyLineAsks);
    return 0;
}
