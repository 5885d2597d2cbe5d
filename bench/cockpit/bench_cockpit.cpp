// The cockpit window over the real conversation model (ChatScript's ChatViewModel, fed engine
// events), shown in a real window on the software renderer:
// - idle: how long the window draws after a first answer, then processor time of the process and
//   frames drawn over 10 s with no agent running;
// - busy: the same while a step runs (activity bar sweeping, a running indicator);
// - append: 2,000 finished turns (a user prompt, a ~2 KB Markdown answer, the result), each
//   through the model, each followed by a frame; first and last 200 compared;
// - stream: one answer growing by 2,000 text deltas of 40 characters, a frame after every N;
// - computer: a 50-step computer-use turn (screenshots, clicks, typing) whose every step runs the
//   real capability work through the app's router, while a 1 ms timer and the frame gaps measure
//   how long the GUI thread is held;
// - long-*: one huge answer (or plan) as a hostile model sends it: the longest stall while it
//   arrives and shows, the frames after the turn, and resident memory over the signed-in cockpit.
// Run through bench/cockpit/run-cockpit-bench.sh [phase...].
#include "Answers.h"
#include "ChatScript.h"
#include "RpcRouter.h"
#include "ViewBench.h"
#include "VuskSettings.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <QFile>

#include <atomic>
#include <exception>
#include <thread>

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)
Q_IMPORT_QML_PLUGIN(Vusk_FeedPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_CockpitPlugin)

using namespace ViewBench;

namespace {

const QSize kWindow(1280, 800);

const QByteArray kReal = "import QtQuick\nimport Vusk.Cockpit\nCockpitView {}\n";

struct Cockpit
{
    std::unique_ptr<ChatScript> script;
    Shown shown;
    std::unique_ptr<FrameMeter> frames;
    ChatViewModel* vm() const { return script->vm(); }
};

std::unique_ptr<Cockpit> openCockpit(QQmlEngine& engine)
{
    auto c = std::make_unique<Cockpit>();
    c->script = std::make_unique<ChatScript>();
    c->script->signInNow();
    if (!spinUntil([&] { return c->vm()->isAuthenticated(); }))
        qFatal("the scripted sign-in did not finish");
    c->shown = show(engine, kReal,
                    {{QStringLiteral("vm"), QVariant::fromValue(static_cast<QObject*>(c->vm()))}}, kWindow,
                    QStringLiteral("Cockpit"));
    if (!c->shown.error.isEmpty())
        qFatal("the cockpit could not be shown: %s", qPrintable(c->shown.error));
    c->frames = std::make_unique<FrameMeter>(c->shown.window.get());
    return c;
}

QJsonObject event(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject assistantText(const QString& text)
{
    return QJsonObject{{"type", "assistant"},
                       {"message", QJsonObject{{"role", "assistant"},
                                               {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}};
}

QJsonObject delta(const QString& text)
{
    return QJsonObject{
        {"type", "stream_event"},
        {"event", QJsonObject{{"type", "content_block_delta"},
                              {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}}}};
}

const QJsonObject kResult = event(R"({"type":"result","subtype":"success","is_error":false})");

void startTurn(Cockpit& c, const QString& prompt)
{
    c.vm()->setInput(prompt);
    c.vm()->send();
}

// Ends a turn and lets the model return to idle (its 2.5 s wait passes on the script's clock).
void endTurn(Cockpit& c)
{
    c.vm()->handleEvent(kResult);
    c.script->advance(3000);
}

struct Settled
{
    double seconds = 0; // from the call to the last frame drawn
    int frames = 0;
};

// Waits until the window has drawn nothing for `quietMs` (at most 20 s) and tells how long it kept
// drawing and how many frames it drew meanwhile.
Settled settle(FrameMeter& meter, int quietMs = 1000)
{
    const int f0 = meter.frames();
    const double t0 = nowMs();
    double last = t0;
    int seen = f0;
    while (nowMs() - last < quietMs && nowMs() - t0 < 20000) {
        spin(20);
        if (meter.frames() != seen) {
            seen = meter.frames();
            last = nowMs();
        }
    }
    return {(last - t0) / 1000.0, meter.frames() - f0};
}

double cpuPercentOver(int ms, int* frames, FrameMeter& meter)
{
    const int f0 = meter.frames();
    const double cpu0 = processCpuMs();
    const double t0 = nowMs();
    spin(ms);
    const double wall = nowMs() - t0;
    *frames = meter.frames() - f0;
    return 100.0 * (processCpuMs() - cpu0) / wall;
}

// ---- idle and busy ----

void idleAndBusy(QQmlEngine& engine)
{
    auto c = openCockpit(engine);
    startTurn(*c, QStringLiteral("Como faço backup da pasta de documentos?"));
    c->vm()->handleEvent(assistantText(QString::fromUtf8(Answers::backup)));
    endTurn(*c);
    // Wait until the window has drawn nothing for a second, so the idle figure is the idle cockpit's.
    const Settled first = settle(*c->frames);
    note("the first answer settled %.2f s after the turn's end, %d frames", first.seconds, first.frames);

    std::printf("\nidle and busy (10 s each; one core = 100 %%)\n");
    int frames = 0;
    const double idle = cpuPercentOver(10000, &frames, *c->frames);
    note("idle: %.2f %% of a core, %d frames drawn (goal: under 1 %%, no frame)", idle, frames);

    startTurn(*c, QStringLiteral("Liste os arquivos grandes da pasta de downloads."));
    c->vm()->handleEvent(toolUse(QStringLiteral("b1"), QStringLiteral("Bash"),
                                 QJsonObject{{"command", "find ~/Downloads -size +100M"}}));
    spin(1000);
    c->frames->clear();
    const double busy = cpuPercentOver(10000, &frames, *c->frames);
    const Summary frame = summarize(c->frames->durations());
    note("busy (step running, bar sweeping): %.2f %% of a core, %d frames (%.1f per second), frame work p50 "
         "%.2f ms, p99 %.2f ms",
         busy, frames, frames / 10.0, frame.p50, frame.p99);
    c->vm()->handleEvent(toolResult(QStringLiteral("b1"), QStringLiteral("/home/ana/Downloads/debian.iso")));
    endTurn(*c);
    spin(1500);
    const double after = cpuPercentOver(3000, &frames, *c->frames);
    note("idle again after the turn (3 s): %.2f %% of a core, %d frames", after, frames);
}

// ---- 2,000 finished answers ----

void append(QQmlEngine& engine, int count)
{
    auto c = openCockpit(engine);
    const char* answers[] = {Answers::backup, Answers::python, Answers::trip, Answers::shell};
    std::vector<double> model, frame, total, cpu, wall;
    std::vector<double> made, bubbles;
    QStringList settled;
    ObjectCensus& census = ObjectCensus::instance();
    const QRegularExpression bubble(QStringLiteral("^Bubble/|^MarkdownMessage/"));
    for (int i = 0; i < count; ++i) {
        const QString text = QString::fromUtf8(answers[i % 4]) + QStringLiteral("\n\nResposta %1.").arg(i);
        const QJsonObject answer = assistantText(text);
        census.arm();
        const double cpu0 = threadCpuMs();
        const double t0 = nowMs();
        startTurn(*c, QStringLiteral("Pergunta %1: me explique de novo, por favor.").arg(i));
        c->vm()->handleEvent(answer);
        endTurn(*c);
        const double t1 = nowMs();
        if (!c->frames->nextFrame())
            qFatal("no frame after append %d", i);
        model.push_back(t1 - t0);
        frame.push_back(c->frames->lastDuration());
        total.push_back(model.back() + frame.back());
        cpu.push_back(threadCpuMs() - cpu0);
        wall.push_back(nowMs() - t0);
        const ObjectCensus::Result r = census.disarm();
        made.push_back(r.made);
        bubbles.push_back(r.matching(bubble));
        // Some turns are left to settle (outside the figures above): how long the window draws after them.
        if (i < 3 || i % 250 == 249 || i == count - 1) {
            const Settled s = settle(*c->frames);
            settled.push_back(
                QStringLiteral("%1: %2 s/%3").arg(i + 1).arg(s.seconds, 0, 'f', 2).arg(s.frames));
        }
    }
    const size_t n = std::min<size_t>(200, size_t(count));
    std::printf("\nappend %d finished turns (user prompt + ~2 KB Markdown answer + result, all through the model)",
                count);
    header("");
    row("first 200: model (send, answer, result)", summarize(slice(model, 0, n)));
    row("last 200:  model", summarize(slice(model, size_t(count) - n, n)));
    row("first 200: the frame after it", summarize(slice(frame, 0, n)));
    row("last 200:  the frame after it", summarize(slice(frame, size_t(count) - n, n)));
    row("first 200: append + frame", summarize(slice(total, 0, n)));
    row("last 200:  append + frame", summarize(slice(total, size_t(count) - n, n)));
    row("first 200: wall time, append to the swap", summarize(slice(wall, 0, n)));
    row("last 200:  wall time, append to the swap", summarize(slice(wall, size_t(count) - n, n)));
    row("first 200: GUI thread CPU, append to the swap", summarize(slice(cpu, 0, n)));
    row("last 200:  GUI thread CPU, append to the swap", summarize(slice(cpu, size_t(count) - n, n)));
    note("objects made per append: mean %.0f first 200, %.0f last 200; bubbles and Markdown views made: %.2f, %.2f "
         "(a turn adds two messages)",
         summarize(slice(made, 0, n)).mean, summarize(slice(made, size_t(count) - n, n)).mean,
         summarize(slice(bubbles, 0, n)).mean, summarize(slice(bubbles, size_t(count) - n, n)).mean);
    note("after turn n, the window drew until (s) / frames (goal: quiet within 1 s): %s",
         qPrintable(settled.join(QStringLiteral(", "))));
    for (QObject* list : findByClass(c->shown.item, "QQuickListView"))
        if (list->property("count").toInt() > 0)
            note("list %s: %d rows", qPrintable(list->objectName()), list->property("count").toInt());
}

// ---- one answer growing by deltas ----

QStringList deltaTexts(int count, int size)
{
    QString source;
    for (const char* a : {Answers::backup, Answers::python, Answers::trip, Answers::shell})
        source += QString::fromUtf8(a) + QStringLiteral("\n\n");
    QStringList out;
    qsizetype at = 0;
    while (out.size() < count) {
        qsizetype n = size;
        if (at + n > source.size()) {
            at = 0;
            continue;
        }
        if (source.at(at + n - 1).isHighSurrogate())
            ++n;
        out << source.mid(at, n);
        at += n;
    }
    return out;
}

void stream(QQmlEngine& engine, int count, int perFrame, int budgetMs)
{
    auto c = openCockpit(engine);
    startTurn(*c, QStringLiteral("Escreva um guia completo de backup."));
    spin(300);
    const QStringList texts = deltaTexts(count, 40);
    std::vector<QJsonObject> events;
    for (const QString& t : texts)
        events.push_back(delta(t));
    std::vector<double> update, frame, both, stallPerFrame;
    c->frames->clear();
    const int frames0 = c->frames->frames();
    StallMeter stall;
    stall.start();
    const double start = nowMs();
    int fed = 0;
    for (int i = 0; i < count; i += perFrame) {
        if (nowMs() - start > budgetMs)
            break;
        const size_t ticks0 = stall.lateness().size();
        const double t0 = nowMs();
        for (int k = i; k < std::min(count, i + perFrame); ++k, ++fed)
            c->vm()->handleEvent(events[size_t(k)]);
        const double t1 = nowMs();
        if (!c->frames->nextFrame())
            qFatal("no frame after delta %d", i);
        // N deltas per 60 Hz frame, as a fast engine delivers them (the view may hold a growing
        // message back to one change per frame: every frame drawn meanwhile is timed too).
        spinUntil([&] { return nowMs() - t0 >= 1000.0 / 60; });
        update.push_back(t1 - t0);
        frame.push_back(c->frames->lastDuration());
        both.push_back(update.back() + frame.back());
        double longest = 0;
        for (size_t k = ticks0; k < stall.lateness().size(); ++k)
            longest = std::max(longest, stall.lateness()[k]);
        stallPerFrame.push_back(longest);
    }
    const double wall = nowMs() - start;
    stall.stop();
    const int drawn = c->frames->frames() - frames0;
    const std::vector<double> allFrames = c->frames->durations();

    // The end of the message: the engine repeats it whole, then the turn's result.
    const double e0 = nowMs();
    c->vm()->handleEvent(event(R"({"type":"stream_event","event":{"type":"message_stop"}})"));
    c->vm()->handleEvent(assistantText(texts.mid(0, fed).join(QString())));
    c->vm()->handleEvent(kResult);
    const double e1 = nowMs();
    c->frames->nextFrame();
    const double finish = e1 - e0 + c->frames->lastDuration();

    std::printf("\nstream one answer: %d deltas of 40 characters, a frame after every %d (%lld characters at the end)",
                fed, perFrame, (long long)texts.mid(0, fed).join(QString()).size());
    if (fed < count)
        std::printf("\n  stopped after %d of %d deltas: the %d s budget ran out", fed, count, budgetMs / 1000);
    header("");
    const size_t n = std::min<size_t>(100, update.size());
    row("deltas through the model (per frame)", summarize(update));
    row("frame after them", summarize(frame));
    row("deltas + the frame after them", summarize(both));
    row("first 100 frames: deltas + frame", summarize(slice(both, 0, n)));
    row("last 100 frames:  deltas + frame", summarize(slice(both, update.size() - n, n)));
    row("every frame drawn meanwhile", summarize(allFrames));
    row("GUI thread lateness (1 ms timer)", summarize(stall.lateness()));
    row("first 100 frames: longest stall in each", summarize(slice(stallPerFrame, 0, n)));
    row("last 100 frames:  longest stall in each", summarize(slice(stallPerFrame, stallPerFrame.size() - n, n)));
    note("%d frames in %.0f ms; the finished message (whole text, result) and its frame: %.1f ms", drawn, wall,
         finish);
}

// The same deltas through the model with no view: what the model itself costs.
void streamModelOnly(int count)
{
    ChatScript script;
    script.signInNow();
    spinUntil([&] { return script.vm()->isAuthenticated(); });
    script.vm()->setInput(QStringLiteral("Escreva um guia completo de backup."));
    script.vm()->send();
    const QStringList texts = deltaTexts(count, 40);
    std::vector<double> each;
    for (const QString& t : texts) {
        const QJsonObject e = delta(t);
        const double t0 = nowMs();
        script.vm()->handleEvent(e);
        each.push_back(nowMs() - t0);
    }
    std::printf("\nthe same %d deltas through the model alone, no view", count);
    header("");
    row("first 100 deltas", summarize(slice(each, 0, 100)));
    row("last 100 deltas", summarize(slice(each, each.size() - 100, 100)));
}

// The same turns through the model with no view.
void appendModelOnly(int count)
{
    ChatScript script;
    script.signInNow();
    spinUntil([&] { return script.vm()->isAuthenticated(); });
    std::vector<double> each;
    for (int i = 0; i < count; ++i) {
        const QJsonObject answer = assistantText(QString::fromUtf8(Answers::backup) + QStringLiteral("\n\n%1").arg(i));
        const double t0 = nowMs();
        script.vm()->setInput(QStringLiteral("Pergunta %1").arg(i));
        script.vm()->send();
        script.vm()->handleEvent(answer);
        script.vm()->handleEvent(kResult);
        script.advance(3000);
        each.push_back(nowMs() - t0);
    }
    std::printf("\nthe same %d turns through the model alone, no view", count);
    header("");
    row("first 200 turns", summarize(slice(each, 0, 200)));
    row("last 200 turns", summarize(slice(each, each.size() - 200, 200)));
}

// ---- a computer-use turn through the real capabilities ----

// The engine's form of a capability result: its text and image items as tool-result blocks.
QJsonArray engineContent(const QJsonObject& result)
{
    QJsonArray out;
    for (const QJsonValue& v : result.value(QStringLiteral("content")).toArray()) {
        const QJsonObject item = v.toObject();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("image"))
            out << QJsonObject{{"type", "image"},
                               {"source", QJsonObject{{"type", "base64"},
                                                      {"media_type", item.value(QStringLiteral("mimeType"))},
                                                      {"data", item.value(QStringLiteral("data"))}}}};
        else
            out << item;
    }
    return out;
}

QCoro::Task<QJsonObject> callRouter(RpcRouter& router, QString method, QJsonObject params)
{
    try {
        co_return co_await router.dispatch(method, params, QStringLiteral("s_bench"));
    } catch (const std::exception& e) {
        co_return RpcRouter::errorResult(QString::fromUtf8(e.what()));
    }
}

void computerUse(QQmlEngine& engine, int steps)
{
    auto c = openCockpit(engine);
    // The screen tools run only in take-over mode (the settings live in the private home).
    VuskSettings::shared().setTakeoverEnabled(true);
    RpcRouter router;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QSize sent = screen;

    startTurn(*c, QStringLiteral("Abra o editor e escreva uma nota para mim."));
    spin(500);
    c->frames->clear();
    StallMeter stall;
    stall.start();
    std::vector<double> stepMs, modelMs, resultMs, routerStall;
    qsizetype lineBytes = 0;
    int errors = 0;
    QString firstError;
    const double start = nowMs();
    const int frames0 = c->frames->frames();
    for (int i = 0; i < steps; ++i) {
        const double t0 = nowMs();
        QJsonObject input;
        QString action;
        switch (i % 3) {
        case 0:
            action = QStringLiteral("screenshot");
            break;
        case 1:
            // Off the cockpit window (it covers the screen's top left), so that the clicks and the
            // typing that follows land on the bare desktop.
            action = QStringLiteral("left_click");
            input.insert(QStringLiteral("coordinate"),
                         QJsonArray{int(sent.width() * 0.85), int(sent.height() * (0.3 + 0.01 * (i % 40)))});
            break;
        default:
            action = QStringLiteral("type");
            input.insert(QStringLiteral("text"), QStringLiteral("nota %1").arg(i));
            break;
        }
        input.insert(QStringLiteral("action"), action);
        const QString id = QStringLiteral("cu%1").arg(i);
        const double m0 = nowMs();
        c->vm()->handleEvent(toolUse(id, QStringLiteral("mcp__qx-vusk__computer"), input));
        double model = nowMs() - m0;
        QJsonObject params = input;
        params.remove(QStringLiteral("action"));
        const size_t ticks0 = stall.lateness().size();
        const QJsonObject result =
            QCoro::waitFor(callRouter(router, QStringLiteral("computer.") + action, params));
        double longest = 0;
        for (size_t k = ticks0; k < stall.lateness().size(); ++k)
            longest = std::max(longest, stall.lateness()[k]);
        routerStall.push_back(longest);
        const bool failed = result.value(QStringLiteral("isError")).toBool();
        if (failed && ++errors == 1)
            firstError = QJsonDocument(result).toJson(QJsonDocument::Compact).left(300);
        const QJsonArray size = result.value(QStringLiteral("meta")).toObject().value(QStringLiteral("sentSize")).toArray();
        if (size.size() == 2)
            sent = QSize(size.at(0).toInt(), size.at(1).toInt());
        // The engine writes the result back as one JSON line (in its own process: here on a
        // worker thread); the app parses that line on the GUI thread and hands it to the model.
        QByteArray line;
        std::atomic<bool> written{false};
        std::thread engineSide([&] {
            line = QJsonDocument(toolResult(id, engineContent(result), failed)).toJson(QJsonDocument::Compact);
            written = true;
        });
        spinUntil([&] { return written.load(); });
        engineSide.join();
        const double m1 = nowMs();
        c->vm()->handleEvent(QJsonDocument::fromJson(line).object());
        const double parsedAndModelled = nowMs() - m1;
        model += parsedAndModelled;
        resultMs.push_back(parsedAndModelled);
        lineBytes = std::max(lineBytes, line.size());
        modelMs.push_back(model);
        stepMs.push_back(nowMs() - t0);
    }
    c->vm()->handleEvent(assistantText(QStringLiteral("Pronto: a nota está escrita.")));
    endTurn(*c);
    const double wall = nowMs() - start;
    const int drawn = c->frames->frames() - frames0;
    stall.stop();

    const Summary late = summarize(stall.lateness());
    const Summary gaps = summarize(c->frames->gaps());
    std::printf("\ncomputer-use turn: %d steps (screenshot, left_click, type) through the router, screen %dx%d, "
                "screenshots sent at %dx%d",
                steps, screen.width(), screen.height(), sent.width(), sent.height());
    header("");
    row("GUI thread lateness (1 ms timer)", late);
    row("gap between frames", gaps);
    row("frame work", summarize(c->frames->durations()));
    row("model: tool_use + tool_result per step", summarize(modelMs));
    row("tool_result: the line parsed + the model", summarize(resultMs));
    row("longest stall during each capability call", summarize(routerStall));
    row("whole step (capability included)", summarize(stepMs));
    int over = 0;
    for (double l : stall.lateness())
        over += l > 16 ? 1 : 0;
    note("%d frames in %.0f ms; %d ticks late by more than 16 ms (goal: none); %d steps answered with an error%s%s",
         drawn, wall, over, errors, firstError.isEmpty() ? "" : ": ", qPrintable(firstError));
    note("longest tool_result line: %lld bytes", (long long)lineBytes);
}

// ---- huge answers ----

QString hugeInput(const QString& kind)
{
    QString text;
    if (kind == QLatin1String("paragraph")) {
        // 5 MB in one paragraph.
        const QString words = QStringLiteral("palavra outra mais uma coisa ");
        while (text.size() < 5'000'000)
            text += words;
    } else if (kind == QLatin1String("paragraphs")) {
        // 5 MB in 80,000 short paragraphs.
        for (int i = 0; i < 80000; ++i)
            text += QStringLiteral("Parágrafo %1 com algumas palavras para encher a linha de texto.").arg(i, 6)
                + QStringLiteral("\n\n");
    } else if (kind == QLatin1String("nesting")) {
        // 650 KB of nested list and quote markers.
        static const char* const markers[] = {"> ", "- ", "* ", "1. ", "+ "};
        for (int i = 0; text.size() < 650'000; ++i) {
            for (int d = 0; d <= i % 24; ++d)
                text += QLatin1String(markers[(i + d) % 5]);
            text += QStringLiteral("item %1\n").arg(i);
        }
    } else if (kind == QLatin1String("backticks")) {
        // 100,000 backticks in runs of 1 to 5 between short words.
        for (int n = 0, i = 0; n < 100000; ++i) {
            const int run = 1 + i % 5;
            text += QString(run, u'`') + QStringLiteral("a ");
            n += run;
        }
    }
    return text;
}

// One huge answer streamed in 16 KB deltas (one per frame), then repeated whole with the result;
// or a plan of 10,001 items, one of them 200,000 characters long.
void hugeAnswer(QQmlEngine& engine, const QString& kind)
{
    auto c = openCockpit(engine);
    spin(1000);
    // The events are made beforehand: what is timed is the app's work, not the making of 5 MB of
    // JSON (the app's own reading of the engine's lines is outside this view).
    QList<QJsonObject> events;
    qsizetype size = 0;
    const bool plan = kind == QLatin1String("plan");
    if (plan) {
        QJsonArray todos{QJsonObject{{"content", QString(200000, u'x')}, {"status", "in_progress"}}};
        for (int i = 1; i < 10001; ++i)
            todos.append(QJsonObject{{"content", QStringLiteral("Tarefa %1 do plano").arg(i)}, {"status", "pending"}});
        events.append(toolUse(QStringLiteral("t0"), QStringLiteral("TodoWrite"), QJsonObject{{"todos", todos}}));
        events.append(assistantText(QStringLiteral("Plano pronto.")));
        size = todos.size();
    } else {
        const QString text = hugeInput(kind);
        size = text.size();
        for (qsizetype at = 0; at < text.size();) {
            qsizetype n = std::min<qsizetype>(16384, text.size() - at);
            if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
                ++n;
            events.append(delta(text.mid(at, n)));
            at += n;
        }
        events.append(event(R"({"type":"stream_event","event":{"type":"message_stop"}})"));
        events.append(assistantText(text));
    }
    const double baseline = residentMb();
    resetPeak();
    startTurn(*c, QStringLiteral("Responda com tudo o que tiver."));
    spin(300);
    StallMeter stall;
    stall.start();
    const double start = nowMs();
    if (plan) {
        c->vm()->handleEvent(events.at(0));
        c->frames->nextFrame(60000);
        c->vm()->handleEvent(events.at(1));
    } else {
        // One delta per frame, at most 60 a second; the message's end and the whole text at once.
        for (qsizetype i = 0; i + 2 < events.size(); ++i) {
            const double t0 = nowMs();
            c->vm()->handleEvent(events.at(i));
            c->frames->nextFrame(60000);
            spinUntil([&] { return nowMs() - t0 >= 1000.0 / 60; });
        }
    }
    // From here on the answer ends: the whole text, the result, and the frame that shows them.
    const size_t arrived = stall.lateness().size();
    if (!plan) {
        c->vm()->handleEvent(events.at(events.size() - 2));
        c->vm()->handleEvent(events.constLast());
    }
    c->vm()->handleEvent(kResult);
    c->frames->nextFrame(60000);
    const double shownAt = nowMs();
    // The tick that ends the frame holds the stall of the end.
    spin(20);
    const Summary late = summarize(stall.lateness());
    const std::vector<double> ending(stall.lateness().begin() + arrived, stall.lateness().end());
    const double endStall = ending.empty() ? 0 : *std::max_element(ending.begin(), ending.end());
    stall.stop();
    const double peak = residentMb("VmHWM:");
    c->script->advance(3000);
    const int f0 = c->frames->frames();
    spin(2000);
    const int after = c->frames->frames() - f0;
    const int f1 = c->frames->frames();
    spin(2000);
    const int later = c->frames->frames() - f1;
    const double settled = residentMb();
    std::printf("\nhuge %s (%lld %s), arrived and shown in %.1f s\n", qPrintable(kind), (long long)size,
                kind == QLatin1String("plan") ? "items" : "characters", (shownAt - start) / 1000.0);
    note("longest GUI thread stall %.1f ms (p99 %.2f ms over %lld ticks); at the end (whole text, result, its "
         "frame) %.1f ms",
         late.max, late.p99, (long long)late.n, endStall);
    note("frames in the 2 s after the turn's end: %d; in the 2 s after those: %d", after, later);
    note("resident memory over the signed-in cockpit (%.0f MB): peak %+.0f MB, settled %+.0f MB", baseline,
         peak - baseline, settled - baseline);
}

} // namespace

int main(int argc, char** argv)
{
    ObjectCensus::instance().install();
    QGuiApplication app(argc, argv);
    UiSetup::prepareApplication();
    QQmlEngine engine;
    UiSetup::prepareEngine(engine);

    QStringList phases;
    int perFrame = 2;
    int budgetMs = 180000;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--per-frame=")))
            perFrame = std::max(1, a.mid(12).toInt());
        else if (a.startsWith(QLatin1String("--budget=")))
            budgetMs = std::max(1, a.mid(9).toInt()) * 1000;
        else
            phases << a;
    }
    if (phases.isEmpty())
        phases = {QStringLiteral("idle"), QStringLiteral("append"), QStringLiteral("stream"),
                  QStringLiteral("computer")};

    machine();
    std::printf("view: CockpitView (the real cockpit, the step feed on its stage)\n");
    std::fflush(stdout);

    for (const QString& p : phases) {
        if (p == QLatin1String("idle"))
            idleAndBusy(engine);
        else if (p == QLatin1String("append"))
            append(engine, 2000);
        else if (p == QLatin1String("stream"))
            stream(engine, 2000, perFrame, budgetMs);
        else if (p == QLatin1String("append-model"))
            appendModelOnly(2000);
        else if (p == QLatin1String("stream-model"))
            streamModelOnly(2000);
        else if (p == QLatin1String("computer"))
            computerUse(engine, 50);
        else if (p.startsWith(QLatin1String("long-")))
            hugeAnswer(engine, p.mid(5));
        else
            std::fprintf(stderr,
                         "unknown phase %s (idle, append, append-model, stream, stream-model, computer, long-paragraph, "
                         "long-paragraphs, long-nesting, long-backticks, long-plan)\n",
                         qPrintable(p));
    }
    return 0;
}
