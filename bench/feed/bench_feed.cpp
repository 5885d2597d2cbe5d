// The step feed and the agenda over the real models, shown in real windows on the software renderer:
// - steps: 1,000 steps, each appended (the engine's tool_use) and then finished (its tool_result)
//   through the conversation model, each followed by a frame; the objects made per append and per
//   update are counted (a card is rebuilt only when its kind changes: an update makes none);
// - scroll: frame time while the feed is swept from its top to its bottom;
// - agenda: 200 tasks in the real schedule store (a private data folder) under 1,000 telemetry
//   calls, a frame after each; the task cards' property changes and the objects made are counted.
// Run through bench/feed/run-feed-bench.sh [phase...].
#include "ChatScript.h"
#include "ScheduleStore.h"
#include "Telemetry.h"
#include "ViewBench.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QQmlContext>
#include <QQmlIncubationController>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

// Measures what the feed and the agenda cost per event, in time and in objects made. Each phase
// puts a view in a window, arms the object census, makes one change, waits for its frame, disarms
// the census and files the result in a Counted, from which the tables are printed; scrollBack
// counts live cards and resident memory instead. main installs the census before the application
// exists, then runs the phases one after another on one QML engine. The census, the schedule store
// and the telemetry are shared objects, so what one phase leaves in them is there for the next.
Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)
Q_IMPORT_QML_PLUGIN(Vusk_FeedPlugin)

using namespace ViewBench;

namespace {

// Window sizes of the feed phases and of the agenda. They decide how much of a list is on view at
// once, so figures taken at different sizes cannot be compared.
const QSize kStage(900, 720);
const QSize kSheet(560, 560);

// The object name is how feedAndScroll and scrollBack find the feed to read its `scrolling`
// property, and the alias takes the `vm` given by showSignedInFeed. Without the name feedAndScroll
// falls back to burst mode, and scrollBack waits out its full ten seconds.
const QByteArray kFeedReal = "import QtQuick\nimport Vusk.Ui\nimport Vusk.Feed\n"
                             "Rectangle { property alias vm: feed.vm; color: QX.bg\n"
                             "  StageFeed { id: feed; objectName: \"feed\"; anchors.fill: parent } }\n";

const QByteArray kAgendaReal = "import QtQuick\nimport Vusk.Feed\nAgendaView {}\n";

// One step of a mixed turn: a terminal, a web search, an application operation, a file read and a
// screen action, none of which changes its card when it finishes.
struct Step
{
    // Both events carry the same tool id, which is what ties the result to the step it finishes;
    // `use` has to be handled first.
    QJsonObject use;
    QJsonObject result;
};

// The kind follows from i % 5 and the id from i alone, so the same i gives the same events in each
// run: step(7) is an application operation with the id "t7".
Step step(int i)
{
    const QString id = QStringLiteral("t%1").arg(i);
    switch (i % 5) {
    case 0:
        return {toolUse(id, QStringLiteral("Bash"), {{"command", QStringLiteral("echo passo %1 && uname -a").arg(i)}}),
                toolResult(id, QStringLiteral("passo %1\nLinux estacao 6.1.0-18-amd64 #1 SMP x86_64 GNU/Linux\n").arg(i))};
    case 1: {
        QString out;
        // The first arg() fills both places of %1 and the second fills %2. With k = 3 and i = 6
        // the line starts with "Resultado 3" and its address ends in 6/3.
        for (int k = 0; k < 5; ++k)
            out += QStringLiteral("Resultado %1 sobre backup - https://exemplo.com.br/artigo/%2/%1\n"
                                  "Como fazer backup automático com rsync e o agendador.\n\n")
                       .arg(k)
                       .arg(i);
        return {toolUse(id, QStringLiteral("WebSearch"), {{"query", QStringLiteral("backup rsync %1").arg(i)}}),
                toolResult(id, out)};
    }
    case 2:
        return {toolUse(id, QStringLiteral("mcp__qx-vusk__vusk_apps"), {{"op", "activate"}, {"name", "Arquivos"}}),
                toolResult(id, QStringLiteral("Arquivos ativado."))};
    case 3:
        return {toolUse(id, QStringLiteral("Read"), {{"file_path", QStringLiteral("/home/ana/notas/%1.md").arg(i)}}),
                toolResult(id, QStringLiteral("# Nota %1\n\nLembrar de renovar o seguro do carro.\n").arg(i))};
    default:
        return {toolUse(id, QStringLiteral("mcp__qx-vusk__computer"), {{"action", "screenshot"}}),
                toolResult(id, QStringLiteral("Screenshot da tela ativa."))};
    }
}

// Items by "type/objectName": a feed delegate (a StepCard, or the stand-in's card), and the view a
// StepCard builds for its step (a card or window of the feed; the agenda's task cards are named
// "taskCard-<id>"). A delegate made brings its view; a view made alone is a rebuild.
const QRegularExpression kDelegates(QStringLiteral("^StepCard/|/stepCard$"));
// The lookahead keeps Qt's own items and the StepCard delegate out of the first alternative, so a
// delegate is not also counted as its view. The second alternative goes by object name alone: an
// item named "taskCard-5" matches whatever its type.
const QRegularExpression kCardTypes(
    QStringLiteral("^(?!QQuick|StepCard/)\\w*(Card|Window|WindowChrome|FinderView|SheetGridView)/|/taskCard"));

// One entry per record() call in each vector, so index i is the same event in all of them; the
// times are in milliseconds. `types` is the exception: it sums the objects made by
// "type/objectName" over all the events.
struct Counted
{
    std::vector<double> model, frame, total;
    std::vector<int> objects, items, cards, delegates;
    QHash<QString, int> types;
};

// The total is the change plus the work of its frame, not the time that passed: 2 ms in the model
// and 5 ms in the frame give 7 ms, however long the frame was waited for.
void record(Counted& c, double model, double frame, const ObjectCensus::Result& census)
{
    c.model.push_back(model);
    c.frame.push_back(frame);
    c.total.push_back(model + frame);
    c.objects.push_back(census.made);
    c.items.push_back(census.items);
    c.cards.push_back(census.matching(kCardTypes));
    c.delegates.push_back(census.matching(kDelegates));
    for (auto it = census.byType.begin(); it != census.byType.end(); ++it)
        c.types[it.key()] += it.value();
}

// The range is cut at the end of `v`: from 900 with a count of 100 over 1,000 entries reads 900 to
// 999. A range with nothing in it gives 0 instead of a division by zero.
double average(const std::vector<int>& v, size_t from, size_t count)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < std::min(v.size(), from + count); ++i, ++n)
        sum += v[i];
    return n ? sum / double(n) : 0;
}

int total(const std::vector<int>& v)
{
    int sum = 0;
    for (int x : v)
        sum += x;
    return sum;
}

// An item that matches by both name and type counts once. The whole tree is walked on each call,
// and scrollBack calls this after each frame, so the walks are part of its wall time.
qsizetype liveCards(QQuickItem* root)
{
    qsizetype n = 0;
    for (QObject* o : findByClass(root, "QQuickItem"))
        if (o->objectName() == QLatin1String("stepCard") || ObjectCensus::typeName(o) == QLatin1String("StepCard"))
            ++n;
    return n;
}

// The feed's scrolling list: the flickable under the view with the tallest content.
QObject* feedFlickable(QQuickItem* root)
{
    // Null when there is no flickable at all: feedAndScroll then leaves out its sweep, while
    // scrollBack stops the program. Between equal heights the first one found stays.
    QObject* best = nullptr;
    for (QObject* f : findByClass(root, "QQuickFlickable"))
        if (!best || f->property("contentHeight").toDouble() > best->property("contentHeight").toDouble())
            best = f;
    return best;
}

// The real feed over `script`'s conversation, signed in, shown in a window named `name`.
Shown showSignedInFeed(QQmlEngine& engine, ChatScript& script, const QString& name)
{
    // Signing in ends before the view is made, so the feed opens on a signed-in conversation and
    // no sign-in change falls among the measured frames.
    script.signInNow();
    if (!spinUntil([&] { return script.vm()->isAuthenticated(); }))
        qFatal("the scripted sign-in did not finish");
    Shown shown = show(engine, kFeedReal,
                       {{QStringLiteral("vm"), QVariant::fromValue(static_cast<QObject*>(script.vm()))}}, kStage, name);
    if (!shown.error.isEmpty())
        qFatal("the feed could not be shown: %s", qPrintable(shown.error));
    return shown;
}

// `settle`: after each append, the feed's follow-the-newest animation ends before the next event
// (steps seconds apart, as an agent's are); otherwise a step comes every frame (a burst).
void feedAndScroll(QQmlEngine& engine, int count, bool scroll, bool settle)
{
    // The order of these locals matters: they are destroyed in reverse, so the frame meter goes
    // before the window it watches, and the view before the script that owns its model.
    ChatScript script;
    Shown shown = showSignedInFeed(engine, script, QStringLiteral("Feed"));
    FrameMeter frames(shown.window.get());
    ObjectCensus& census = ObjectCensus::instance();
    script.vm()->setInput(QStringLiteral("Organize minhas notas e procure como fazer backup."));
    script.vm()->send();
    // Lets the sent message be drawn before the census is first armed; otherwise its objects would
    // count towards the first append.
    spin(300);

    QObject* feed = shown.item->findChild<QObject*>(QStringLiteral("feed"));
    // A feed without a `scrolling` property cannot be waited for, so the run goes on as a burst
    // even when `settle` was asked for, and the printed heading follows `canSettle`, not the
    // argument.
    const bool canSettle = settle && feed && feed->property("scrolling").isValid();
    Counted appends, updates;
    std::vector<double> followFrames;
    int followCount = 0;
    for (int i = 0; i < count; ++i) {
        const Step s = step(i);
        // Phase 0 appends the step and phase 1 finishes it, so each card is updated while it is
        // still the newest.
        for (int phase = 0; phase < 2; ++phase) {
            // The step is built and the census armed before the clock starts, so t1 - t0 covers
            // the handling of the event and nothing else.
            census.arm();
            const double t0 = nowMs();
            script.vm()->handleEvent(phase == 0 ? s.use : s.result);
            const double t1 = nowMs();
            if (!frames.nextFrame())
                qFatal("no frame after step %d", i);
            // Kept now because the frames of the follow scroll below replace the last duration.
            const double first = frames.lastDuration();
            if (canSettle) {
                // The frames of the scroll that follows the new card, up to its end.
                const size_t from = frames.durations().size();
                // The event loop gets a turn before `scrolling` is read, as a scroll that has not
                // begun would look like one that has ended. The wait is limited to three seconds
                // and its outcome is not checked.
                spin(0);
                spinUntil([&] { return !feed->property("scrolling").toBool(); }, 3000);
                frames.nextFrame();
                for (size_t k = from; k < frames.durations().size(); ++k)
                    followFrames.push_back(frames.durations()[k]);
                // `from` was taken after the event's own frame, so that frame is in the event's
                // figures and not among the follow frames.
                followCount += int(frames.durations().size() - from);
            }
            // The census is disarmed only here, after the follow scroll, so delegates made while
            // scrolling to the new card count for the event that caused the scroll.
            record(phase == 0 ? appends : updates, t1 - t0, first, census.disarm());
        }
    }
    // For 1,000 steps the two windows are 0 to 99 and 900 to 999. With 100 steps or fewer both
    // cover the whole run, and the first and last rows show the same figures.
    const size_t n = std::min<size_t>(100, size_t(count));
    const size_t last = size_t(count) - n;
    std::printf("\nfeed: %d steps (terminal, web search, app operation, file read, screen action), each appended "
                "then finished through the model, %s",
                count,
                canSettle ? "the feed's scroll to the newest card ending before the next event"
                          : "a step every frame (a burst: each scroll to the newest card is cut short by the next)");
    header("");
    row("first 100 appends: model", summarize(slice(appends.model, 0, n)));
    row("last 100 appends:  model", summarize(slice(appends.model, last, n)));
    row("first 100 appends: model + frame", summarize(slice(appends.total, 0, n)));
    row("last 100 appends:  model + frame", summarize(slice(appends.total, last, n)));
    row("first 100 updates: model", summarize(slice(updates.model, 0, n)));
    row("last 100 updates:  model", summarize(slice(updates.model, last, n)));
    row("first 100 updates: model + frame", summarize(slice(updates.total, 0, n)));
    row("last 100 updates:  model + frame", summarize(slice(updates.total, last, n)));
    note("objects made per append: %.1f first 100, %.1f last 100; delegates made per append %.2f first 100, %.2f "
         "last 100; card views %.2f, %.2f; by type: %s",
         average(appends.objects, 0, n), average(appends.objects, last, n), average(appends.delegates, 0, n),
         average(appends.delegates, last, n), average(appends.cards, 0, n), average(appends.cards, last, n),
         qPrintable(topCounts(appends.types, 6)));
    // Rebuilds are the views left over once each delegate made has accounted for one: 5 views and
    // 3 delegates give 2. The floor at 0 covers delegates whose views kCardTypes does not match.
    note("objects made per update: %.1f first 100, %.1f last 100; over all %d updates: %d delegates made, %d card "
         "views made (a view made without its delegate is a rebuild: %d)%s%s",
         average(updates.objects, 0, n), average(updates.objects, last, n), count, total(updates.delegates),
         total(updates.cards), std::max(0, total(updates.cards) - total(updates.delegates)),
         updates.types.isEmpty() ? "" : "; by type: ", qPrintable(topCounts(updates.types, 6)));
    if (canSettle)
        note("the scrolls that follow the new cards: %d frames, work p50 %.2f ms, p99 %.2f ms, max %.2f ms",
             followCount, summarize(followFrames).p50, summarize(followFrames).p99, summarize(followFrames).max);
    for (QObject* list : findByClass(shown.item, "QQuickListView"))
        note("list %s: %d rows, %lld cards alive now", qPrintable(list->objectName()), list->property("count").toInt(),
             (long long)liveCards(shown.item));

    if (!scroll)
        return;
    QObject* flick = feedFlickable(shown.item);
    if (!flick) {
        note("scroll: no scrolling list found in the feed");
        return;
    }
    // An animation still running would write contentY as well and pull against the sweep.
    spin(500); // the last follow-the-newest animation ends
    auto contentY = [&] { return flick->property("contentY").toDouble(); };
    // Worked out afresh on each call, because a list view estimates the height of rows it has not
    // built and corrects it as they appear. An origin of 0, 5,000 px of content and a 720 px view
    // give 4,280.
    auto bottom = [&] {
        return flick->property("originY").toDouble() + flick->property("contentHeight").toDouble() -
               flick->property("height").toDouble();
    };
    // From the top to the bottom: a fast flick's pace, ~7,000 px per second at 60 frames a second.
    const double top = flick->property("originY").toDouble();
    flick->setProperty("contentY", top);
    // Draws the jump to the top before the sweep starts, so the delegates it makes are not charged
    // to the first swept frame.
    frames.nextFrame();
    Counted sweep;
    // 120 px at 60 frames a second is 7,200 px a second. From here on the name hides the step()
    // function.
    const double step = 120;
    int guard = 0;
    const double start = nowMs();
    // The half pixel absorbs rounding in contentY, and the guard ends the loop after 20,000 frames
    // if the bottom keeps moving away or the position does not take.
    while (contentY() < bottom() - 0.5 && guard++ < 20000) {
        census.arm();
        const double t0 = nowMs();
        flick->setProperty("contentY", std::min(bottom(), contentY() + step));
        const double t1 = nowMs();
        frames.nextFrame();
        record(sweep, t1 - t0, frames.lastDuration(), census.disarm());
    }
    const double wall = nowMs() - start;
    std::printf("\nfeed scroll: contentY swept by %.0f px per frame over %d cards (%.0f px of content)", step, count,
                flick->property("contentHeight").toDouble());
    header("");
    row("set contentY (delegates made, bindings)", summarize(sweep.model));
    row("frame", summarize(sweep.frame));
    row("set + frame", summarize(sweep.total));
    note("%zu frames in %.0f ms; per frame: objects made %.1f, delegates made %.2f", sweep.total.size(), wall,
         average(sweep.objects, 0, sweep.objects.size()), average(sweep.delegates, 0, sweep.delegates.size()));
}

// `count` steps (short shell steps, every tenth an 80-line command, and the mixed kinds), then the
// feed swept from its end to its start and back to its end, `stepPx` per frame, with the engine's
// builds run between frames as in the app: the longest frame, the cards alive, resident memory.
void scrollBack(QQmlEngine& engine, int count, double stepPx)
{
    ChatScript script;
    Shown shown = showSignedInFeed(engine, script, QStringLiteral("FeedBack"));
    // The window's controller builds asynchronous items between its frames. The engine does not
    // own a controller and outlives this window, so the earlier one is kept here and put back at
    // the end.
    QQmlIncubationController* before = engine.incubationController();
    engine.setIncubationController(shown.window->incubationController());
    FrameMeter frames(shown.window.get());
    QString longCommand;
    for (int k = 1; k <= 80; ++k)
        longCommand += QStringLiteral("echo linha %1\n").arg(k);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        // Of each ten steps one is the long command, five are short shell steps and four come from
        // step(). Those four have i ending in 1, 3, 5 or 7, so the screen action, which needs i %
        // 5 == 4, does not come up. Over 200 steps that makes 20, 100 and 80.
        if (i % 10 == 9) {
            script.vm()->handleEvent(toolUse(id, QStringLiteral("Bash"), {{"command", longCommand}}));
            script.vm()->handleEvent(toolResult(id, QStringLiteral("linha 1")));
        } else if (i % 2 == 0) {
            script.vm()->handleEvent(toolUse(id, QStringLiteral("Bash"), {{"command", QStringLiteral("echo passo %1").arg(i)}}));
            script.vm()->handleEvent(toolResult(id, QStringLiteral("passo %1").arg(i)));
        } else {
            const Step s = step(i);
            script.vm()->handleEvent(s.use);
            script.vm()->handleEvent(s.result);
        }
        frames.nextFrame();
    }
    QObject* feed = shown.item->findChild<QObject*>(QStringLiteral("feed"));
    spinUntil([&] { return feed && !feed->property("scrolling").toBool(); }, 10000);
    spin(500);
    QObject* flick = feedFlickable(shown.item);
    if (!flick)
        qFatal("no scrolling list in the feed");
    auto contentY = [&] { return flick->property("contentY").toDouble(); };
    auto top = [&] { return flick->property("originY").toDouble(); };
    auto bottom = [&] {
        return flick->property("originY").toDouble() + flick->property("contentHeight").toDouble() -
               flick->property("height").toDouble();
    };
    // Taken with the feed filled and at rest, so the later differences show what scrolling adds
    // and not what the cards cost to build. The peak is reset after this reading and before the
    // first scrolled frame, and the frames drawn while filling are dropped so that index 0 is the
    // first one of the scroll.
    const double baseline = residentMb();
    resetPeak();
    frames.clear();
    qsizetype mostCards = 0;
    const double start = nowMs();
    // One counter serves both loops: the way up may use 100,000 frames, and the two together
    // 200,000. At 8 px a frame the first limit is 800,000 px.
    int guard = 0;
    // End to start, then back to the end (heights found on the way move the end: followed).
    while (contentY() > top() + 0.5 && guard++ < 100000) {
        flick->setProperty("contentY", std::max(top(), contentY() - stepPx));
        if (!frames.nextFrame())
            qFatal("no frame while scrolling back at %.0f", contentY());
        mostCards = std::max(mostCards, liveCards(shown.item));
    }
    // Marks where the way back down starts in the one list of durations, which is split here for
    // the two rows of the table.
    const size_t backFrames = frames.durations().size();
    while (contentY() < bottom() - 0.5 && guard++ < 200000) {
        flick->setProperty("contentY", std::min(bottom(), contentY() + stepPx));
        if (!frames.nextFrame())
            qFatal("no frame while scrolling down at %.0f", contentY());
        mostCards = std::max(mostCards, liveCards(shown.item));
    }
    const double wall = nowMs() - start;
    const double peak = residentMb("VmHWM:");
    // A second of event loop lets delayed deletions and releases happen before the settled figure
    // is read; the peak is read before it.
    spin(1000);
    const double settled = residentMb();
    std::printf("\nfeed scrolled back and forth: %d cards (%.0f px of content), %.0f px per frame, end to start "
                "and back, builds between frames",
                count, flick->property("contentHeight").toDouble(), stepPx);
    header("");
    row("frame, end to start", summarize(slice(frames.durations(), 0, backFrames)));
    row("frame, start to end", summarize(slice(frames.durations(), backFrames, frames.durations().size())));
    note("%zu frames in %.0f ms; cards alive at most %lld, now %lld, of %d", frames.durations().size(), wall,
         (long long)mostCards, (long long)liveCards(shown.item), count);
    note("resident memory over the shown feed (%.0f MB): peak %+.1f MB, settled %+.1f MB", baseline,
         peak - baseline, settled - baseline);
    engine.setIncubationController(before);
}

// The task cards of the agenda: the items of its repeater (or list) of 200.
QList<QQuickItem*> taskCards(QQuickItem* root, int tasks)
{
    QList<QQuickItem*> cards;
    for (QObject* r : findByClass(root, "QQuickRepeater")) {
        // The count has to match exactly, which is how the task repeater is told from others in
        // the view. A store holding more tasks than asked for would give no cards.
        if (r->property("count").toInt() != tasks)
            continue;
        for (int i = 0; i < tasks; ++i) {
            QQuickItem* item = nullptr;
            // Called by name through the meta-object, since Qt's repeater class is not in its
            // public headers. An index whose item is not built yet gives null and is left out.
            QMetaObject::invokeMethod(r, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item)
                cards << item;
        }
        return cards;
    }
    for (QObject* l : findByClass(root, "QQuickListView")) {
        if (l->property("count").toInt() != tasks)
            continue;
        // A list view builds only the rows near its viewport, so this can return fewer cards than
        // tasks; the report prints the number found beside the number stored.
        if (auto* content = l->property("contentItem").value<QQuickItem*>())
            cards = content->childItems();
        return cards;
    }
    return cards;
}

void agenda(QQmlEngine& engine, int tasks, int calls)
{
    ScheduleStore& store = ScheduleStore::shared();
    store.reload();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Starts at the number already stored: with 150 tasks on disk only 150 to 199 are added, and a
    // second agenda phase in the same run adds none.
    for (int i = int(store.tasks().size()); i < tasks; ++i) {
        ScheduledTask t;
        t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        t.title = QStringLiteral("Tarefa %1").arg(i);
        t.prompt = QStringLiteral("Verifique se chegou e-mail novo do banco e me avise (tarefa %1).").arg(i);
        t.createdAt = now;
        switch (i % 3) {
        case 0:
            t.kind = ScheduledTask::Kind::Once;
            // Between 1 and 20 days ahead, so no one-off task comes due while the frames are
            // measured.
            t.fireDate = now.addDays(1 + i % 20);
            break;
        case 1:
            t.kind = ScheduledTask::Kind::DailyAt;
            // Two digits, padded with a zero. Only every third i comes here, so i % 12 is 1, 4, 7
            // or 10 and the times are 08:30, 11:30, 14:30 and 17:30.
            t.timeOfDay = QStringLiteral("%1:30").arg(7 + i % 12, 2, 10, QLatin1Char('0'));
            break;
        default:
            t.kind = ScheduledTask::Kind::Interval;
            t.intervalSeconds = 600;
            // Among the interval tasks this alternates: 2, 8 and 14 are gated, 5 and 11 are not.
            t.screenGated = i % 2 == 0;
            break;
        }
        if (!store.add(t))
            qFatal("the schedule store refused a task: %s", qPrintable(store.lastError()));
    }
    Telemetry& telemetry = Telemetry::shared();
    // Done before the view is made, so the reset itself is not seen as a change in the cards.
    telemetry.resetForTesting();
    engine.rootContext()->setContextProperty(QStringLiteral("benchTelemetry"), &telemetry);
    Shown shown = show(engine, kAgendaReal,
                       {{QStringLiteral("taskCount"), tasks}}, kSheet, QStringLiteral("Agenda"));
    if (!shown.error.isEmpty())
        qFatal("the agenda could not be shown: %s", qPrintable(shown.error));
    FrameMeter frames(shown.window.get());
    spin(300);

    const QList<QQuickItem*> cards = taskCards(shown.item, tasks);
    ChangeCounter changes;
    for (QQuickItem* card : cards)
        changes.watch(card);
    // The same number of frames with no call: what changes in the cards without telemetry.
    for (int i = 0; i < calls; ++i)
        frames.nextFrame();
    // The idle result is read, with its most frequent changes, before the reset; what the cards do
    // by themselves is then reported apart from what telemetry causes.
    const int baseline = changes.hits();
    const QString baselineTop = changes.top(4);
    changes.reset();
    ObjectCensus& census = ObjectCensus::instance();
    Counted counted;
    int framesDrawn = 0;
    std::vector<double> recordMs;
    for (int i = 0; i < calls; ++i) {
        const int f0 = frames.frames();
        census.arm();
        const double t0 = nowMs();
        // Every fourth call is a screenshot, 250 of 1,000. The flag is false when i is 49, 99, 149
        // and so on, 20 times in all; those are odd numbers, so they are all clicks.
        telemetry.record(i % 4 == 0 ? QStringLiteral("computer.screenshot") : QStringLiteral("computer.left_click"),
                         i % 50 != 49, 12.5, QStringLiteral("s_bench"));
        const double t1 = nowMs();
        frames.nextFrame();
        // Counts the frames that really came, which can be more than one per call when the change
        // asks for a further one.
        framesDrawn += frames.frames() - f0;
        record(counted, t1 - t0, frames.lastDuration(), census.disarm());
    }
    std::printf("\nagenda: %lld tasks in the store (%lld cards found), %d telemetry calls, a frame after each",
                (long long)store.tasks().size(), (long long)cards.size(), calls);
    header("");
    row("Telemetry.record (file line, signals, bindings)", summarize(counted.model));
    row("frame", summarize(counted.frame));
    row("record + frame", summarize(counted.total));
    row("first 100: record + frame", summarize(slice(counted.total, 0, 100)));
    // `calls` must be at least 100, because the subtraction is unsigned and would wrap below that.
    row("last 100:  record + frame", summarize(slice(counted.total, size_t(calls) - 100, 100)));
    note("property changes inside the %lld task cards shown over all calls: %d (goal: 0)%s%s", (long long)cards.size(),
         changes.hits(), changes.hits() ? ": " : "", qPrintable(changes.top(6)));
    note("the same number of frames without calls: %d property changes in those cards%s%s", baseline,
         baseline ? ": " : "", qPrintable(baselineTop));
    note("objects made over all calls: %d (still alive: %s), cards made: %d", total(counted.objects),
         counted.types.isEmpty() ? "none" : qPrintable(topCounts(counted.types, 3)), total(counted.cards));
    note("frames drawn: %d for %d calls (each asked for one)", framesDrawn, calls);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the application object, so the hook is in place before any of the objects to be
    // counted are made.
    ObjectCensus::instance().install();
    QGuiApplication app(argc, argv);
    UiSetup::prepareApplication();
    QQmlEngine engine;
    UiSetup::prepareEngine(engine);

    QStringList phases;
    for (int i = 1; i < argc; ++i)
        phases << QString::fromLocal8Bit(argv[i]);
    // The burst and the scroll back run only when they are named.
    if (phases.isEmpty())
        phases = {QStringLiteral("steps"), QStringLiteral("agenda")};

    machine();
    if (!ObjectCensus::instance().available())
        std::printf("object census: Qt's hook table is missing; objects made are not counted\n");
    std::printf("feed view: StageFeed; agenda view: AgendaView\n");
    // Standard output is buffered when it goes to a file or a pipe, and qFatal aborts without
    // flushing it; this keeps the machine's description if a phase stops the program.
    std::fflush(stdout);

    // Phases run in the order given, and one named twice runs twice. An unknown name is reported
    // and passed over, and the exit code stays 0.
    for (const QString& p : phases) {
        if (p == QLatin1String("steps"))
            feedAndScroll(engine, 1000, true, true);
        else if (p == QLatin1String("steps-burst"))
            feedAndScroll(engine, 1000, false, false);
        else if (p == QLatin1String("scroll-back"))
            scrollBack(engine, 200, 8);
        else if (p == QLatin1String("agenda"))
            agenda(engine, 200, 1000);
        else
            std::fprintf(stderr, "unknown phase %s (steps, steps-burst, scroll-back, agenda)\n", qPrintable(p));
    }
    return 0;
}
