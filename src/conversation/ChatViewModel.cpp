/*
 * Turns an engine's stream of JSON events into the models and signals that a chat window shows,
 * and the user's actions back into engine calls. A prompt goes through send and dispatch to the
 * engine; handleEvent then feeds what comes back into the messages, console, steps and plan, until
 * a result event ends the turn and the next queued prompt follows. Permission requests take their
 * own path: a first-in, first-out gate queue, a judgement made inline or on a worker, then an
 * answer or a place among the held approvals. Worker results return as queued calls and are
 * checked before use. Stop, sign-out and a broken-off engine meet in endTurn, which raises the
 * generation counters so that late timers and judgements are ignored.
 */
#include "ChatViewModel.h"

#include "AppSkins.h"
#include "ApprovalGate.h"
#include "ShellReader.h"
#include "InProcessNotifications.h"
#include "JsonField.h"
#include "KeychainStore.h"
#include "Notifier.h"
#include "TextCut.h"
#include "UnicodeText.h"
#include "VuskSettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// Comes on top of the limit given to cut, not within it: a text cut at 100 characters keeps 100 of
// them and then gains this line.
const QString kCutSuffix = QStringLiteral("\n… (resultado truncado)");

using Phase = ChatTypes::AgentActivity::Phase;

using JsonField::str;

// A missing key, a null and a value of another type all come back as absent, so callers need a
// single test before they read on.
std::optional<QJsonObject> obj(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

// An array whose every element is an object; absent otherwise.
std::optional<QList<QJsonObject>> objects(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray()) {
        // One stray element makes the whole list absent, so a caller skips the list rather than
        // handling half of it. An empty array is different: it gives an empty list, which counts
        // as present.
        if (!e.isObject())
            return std::nullopt;
        out << e.toObject();
    }
    return out;
}

// JSON numbers arrive as doubles, and this accepts just those that are whole. 12.0 gives 12, while
// 12.5 and the string "12" give nothing.
std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound is 2 to the power 53, up to which a double holds whole numbers exactly. It also
    // keeps the cast below within qint64, since casting a double that is out of range is
    // undefined.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
}

// The text a JSON value holds (strings and keys, in UTF-16 units), counted until it passes `limit`.
qsizetype textSize(const QJsonValue& value, qsizetype limit, qsizetype counted = 0)
{
    // A string is added in one go, so the total can pass `limit` by a lot. A result up to `limit`
    // is exact; a larger one says only that the limit was passed. Numbers, booleans and null add
    // nothing.
    if (value.isString())
        return counted + value.toString().size();
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // The running total goes down with the key already added and comes back as the new total,
        // so nested values share one count. With a limit of 10, {"command": "abcdefgh"} counts 7
        // and then 15, and the walk ends there.
        for (auto it = object.begin(); it != object.end() && counted <= limit; ++it)
            counted = textSize(it.value(), limit, counted + it.key().size());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end() && counted <= limit; ++it)
            counted = textSize(*it, limit, counted);
    }
    return counted;
}

// Segmenting a whole output of many megabytes would hold the GUI thread, so the characters are
// counted in a window just past the limit, widened only for very long clusters. A boundary
// inside the window is the same as in the whole text; only the window's own end may be false.
QString cut(const QString& text, int limit)
{
    // Four UTF-16 units for each wanted character, plus some room: a limit of 100 starts with a
    // window of 464 units. A text no longer than that takes the exact path below.
    qsizetype window = qsizetype(limit) * 4 + 64;
    for (;;) {
        if (window >= text.size()) {
            const QString head = TextCut::leftGraphemes(text, limit);
            // Equal sizes mean that nothing was left out, so the text goes back as it came,
            // without the suffix.
            return head.size() == text.size() ? text : head + kCutSuffix;
        }
        // A window that ended between the two halves of a surrogate pair would show the finder a
        // broken character, so it takes in one more unit. There is one to take, because the window
        // is still shorter than the text here.
        if (text.at(window - 1).isHighSurrogate())
            ++window;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(window));
        qsizetype pos = 0;
        // The finder returns -1 once it runs out of boundaries, which ends the loop early and
        // leads to a wider window. With a limit of 0 the position stays 0 and the suffix alone is
        // returned.
        for (int seen = 0; seen < limit && pos >= 0; ++seen)
            pos = finder.toNextBoundary();
        // The comparison is strict because a boundary at the window's very end may fall inside a
        // longer cluster. Being below the window also proves that text remains after the cut, so
        // the suffix is right.
        if (pos >= 0 && pos < window)
            return text.left(pos) + kCutSuffix;
        // Doubling brings the window to the text's full size in the end, where the exact path
        // returns; the loop therefore ends even for one enormous cluster.
        window *= 2;
    }
}

QString optionalText(const std::optional<QString>& s)
{
    return s.value_or(QString());
}

// Absent becomes an invalid QVariant, which QML reads as undefined, so a view can tell "no value"
// from an empty string.
QVariant optionalVariant(const std::optional<QString>& s)
{
    return s ? QVariant(*s) : QVariant();
}

// These strings are what the views receive, and ConversationFilter compares against "tool", so
// that word must stay the same in both places.
QString roleName(ChatTypes::Message::Role r)
{
    switch (r) {
    case ChatTypes::Message::Role::user:
        return QStringLiteral("user");
    case ChatTypes::Message::Role::assistant:
        return QStringLiteral("assistant");
    case ChatTypes::Message::Role::system:
        return QStringLiteral("system");
    case ChatTypes::Message::Role::tool:
        break;
    }
    return QStringLiteral("tool");
}

// The enum's value is the index into the table, so the names must stand in the order in which the
// enum declares its values. A new value needs its name at the same position. The other name tables
// here follow the same rule.
QString kindName(ChatTypes::StageStep::Kind k)
{
    static const char* names[] = {"shell",  "powershell", "webSearch",   "appOp",  "fileOp",
                                  "finder", "sheet",      "fileCreated", "generic"};
    return QString::fromLatin1(names[int(k)]);
}

QString statusName(ChatTypes::StageStep::Status s)
{
    static const char* names[] = {"running", "ok", "error"};
    return QString::fromLatin1(names[int(s)]);
}

QString cardName(AppSkins::SkinCard c)
{
    static const char* names[] = {"browser", "codeEditor", "genericApp"};
    return QString::fromLatin1(names[int(c)]);
}

// A step's artifact as views load it: the listing's rows and the table in the shapes the file
// manager's and the spreadsheet's models read.
QVariant artifactVariant(const Artifact& a)
{
    // The type name tells a view which other keys the map holds: path and rows for a directory,
    // sheet for a table, path and fileKind for a created file, and nothing more for none.
    static const char* types[] = {"directory", "sheet", "fileCreated", "none"};
    QVariantMap map{{"type", QString::fromLatin1(types[int(a.kind())])}};
    switch (a.kind()) {
    case Artifact::Case::Directory: {
        QVariantList rows;
        rows.reserve(a.rows().size());
        for (const FileRow& r : a.rows())
            rows << QVariantMap{{"name", r.name},
                                {"modified", r.modified},
                                {"size", r.size},
                                {"kind", r.kind},
                                {"isDir", r.isDir}};
        map.insert(QStringLiteral("path"), a.path());
        map.insert(QStringLiteral("rows"), rows);
        break;
    }
    case Artifact::Case::Sheet: {
        const SheetData& d = a.sheetData();
        QVariantList rows;
        rows.reserve(d.rows.size());
        for (const QStringList& r : d.rows)
            rows << QVariant(r);
        // Sorted ascending so that the same table gives the same list each time: 7, 2 and 5 come
        // out as 2, 5, 7.
        QList<int> venc = d.vencRows.values();
        std::sort(venc.begin(), venc.end());
        QVariantList vencRows;
        for (int i : venc)
            vencRows << i;
        QVariantMap sheet{{"title", d.title}, {"columns", d.columns}, {"rows", rows}, {"vencRows", vencRows}};
        // The key is left out when there is no formula, so a view has to test for its presence.
        if (d.formula)
            sheet.insert(QStringLiteral("formula"), *d.formula);
        map.insert(QStringLiteral("sheet"), sheet);
        break;
    }
    case Artifact::Case::FileCreated:
        map.insert(QStringLiteral("path"), a.path());
        map.insert(QStringLiteral("fileKind"), a.fileKind());
        break;
    case Artifact::Case::None:
        break;
    }
    return map;
}

// The chat column: every entry but the tool entries.
class ConversationFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The role is asked for by number, not by name. It stands for "role", the second entry in the
    // list given to m_messages in the constructor, so reordering that list means changing this
    // number as well.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const QModelIndex i = sourceModel()->index(row, 0, parent);
        return sourceModel()->data(i, Qt::UserRole + 2).toString() != QLatin1String("tool");
    }
};

} // namespace

// Builds the models, reads the stored sign-in and hooks into the engine. m_clock borrows the clock
// that m_ownClock owns, so the class must declare m_ownClock first: members are initialised in the
// order of their declaration.
ChatViewModel::ChatViewModel(EngineSession* engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_ownClock(std::make_unique<SystemChatClock>()),
      m_clock(m_ownClock.get())
{
    using MessageModel = ValueListModel<Message>;
    // Each entry pairs the name a view uses with the function that reads the value from an item.
    // The functions run when a view asks, so they have to stay cheap for long messages.
    m_messages = new MessageModel(
        {
            {"messageId", [](const Message& m) { return QVariant(m.id.toString(QUuid::WithoutBraces)); }},
            {"role", [](const Message& m) { return QVariant(roleName(m.role)); }},
            {"text", [](const Message& m) { return QVariant(m.text); }},
            // What a view lays out of the text, and the characters it leaves out: a view that holds
            // only these never copies or scans a huge answer as it grows.
            {"shownText", [](const Message& m) { return QVariant(m.shown.shown); }},
            {"omitted", [](const Message& m) { return QVariant(qint64(m.shown.omitted)); }},
            {"toolName", [](const Message& m) { return optionalVariant(m.toolName); }},
            {"imageBase64", [](const Message& m) { return optionalVariant(m.imageBase64); }},
        },
        this);
    // The filter has row numbers of its own. With a user, a tool and an assistant entry, the
    // assistant is row 2 in m_messages but row 1 here. m_streamingAssistantIndex counts in
    // m_messages and must not be used on the filter.
    auto* filter = new ConversationFilter(this);
    filter->setSourceModel(m_messages);
    m_conversation = filter;

    m_console = new ValueListModel<ConsoleLine>(
        {
            {"lineId", [](const ConsoleLine& l) { return QVariant(l.id.toString(QUuid::WithoutBraces)); }},
            {"kind",
             [](const ConsoleLine& l) {
                 static const char* names[] = {"cmd", "out", "err"};
                 return QVariant(QString::fromLatin1(names[int(l.kind)]));
             }},
            {"text", [](const ConsoleLine& l) { return QVariant(l.text); }},
            {"running", [](const ConsoleLine& l) { return QVariant(l.running); }},
            {"failed", [](const ConsoleLine& l) { return QVariant(l.failed); }},
            {"startedAt",
             [](const ConsoleLine& l) { return l.startedAt ? QVariant(*l.startedAt) : QVariant(); }},
        },
        this);

    // Fields that belong to a skin, an artifact or a search are invalid while the step has none.
    // The artifact arrives later than the step itself, through attachArtifact, so views have to
    // cope with it appearing afterwards.
    m_stage = new ValueListModel<StageStep>(
        {
            {"stepId", [](const StageStep& s) { return QVariant(s.id.toString(QUuid::WithoutBraces)); }},
            {"kind", [](const StageStep& s) { return QVariant(kindName(s.kind)); }},
            {"title", [](const StageStep& s) { return QVariant(s.title); }},
            {"command", [](const StageStep& s) { return optionalVariant(s.command); }},
            {"app", [](const StageStep& s) { return optionalVariant(s.app); }},
            {"output", [](const StageStep& s) { return QVariant(s.output); }},
            {"status", [](const StageStep& s) { return QVariant(statusName(s.status)); }},
            {"startedAt", [](const StageStep& s) { return QVariant(s.startedAt); }},
            {"hasArtifact", [](const StageStep& s) { return QVariant(s.artifact.has_value()); }},
            {"searchResults",
             [](const StageStep& s) {
                 if (!s.searchResults)
                     return QVariant();
                 QVariantList list;
                 for (const SearchResult& r : *s.searchResults)
                     list << QVariantMap{{"resultId", r.id.toString(QUuid::WithoutBraces)},
                                         {"title", r.title},
                                         {"url", r.url},
                                         {"snippet", r.snippet}};
                 return QVariant(list);
             }},
            {"skinCard",
             [](const StageStep& s) { return s.skinCard ? QVariant(cardName(*s.skinCard)) : QVariant(); }},
            {"skinBrand",
             [](const StageStep& s) {
                 return s.skin ? QVariant(AppBrands::name(s.skin->brand)) : QVariant();
             }},
            {"skinAppName",
             [](const StageStep& s) { return s.skin ? QVariant(s.skin->appName) : QVariant(); }},
            {"skinUrl",
             [](const StageStep& s) { return s.skin ? optionalVariant(s.skin->url) : QVariant(); }},
            {"skinIconPath",
             [](const StageStep& s) { return s.skin ? optionalVariant(s.skin->iconPath) : QVariant(); }},
            {"artifact",
             [](const StageStep& s) { return s.artifact ? artifactVariant(*s.artifact) : QVariant(); }},
        },
        this);

    m_plan = new ValueListModel<PlanItem>(
        {
            {"text", [](const PlanItem& p) { return QVariant(p.text); }},
            {"status",
             [](const PlanItem& p) {
                 static const char* names[] = {"pending", "active", "done"};
                 return QVariant(QString::fromLatin1(names[int(p.status)]));
             }},
        },
        this);

    // The first item is the prompt the user is being asked about, and the rest wait behind it in
    // order of arrival. pending and respondApproval both rely on that order.
    m_approvals = new ValueListModel<PendingApproval>(
        {
            {"summary", [](const PendingApproval& a) { return QVariant(a.summary); }},
            {"approvalId",
             [](const PendingApproval& a) { return QVariant(a.id.toString(QUuid::WithoutBraces)); }},
            {"toolName", [](const PendingApproval& a) { return QVariant(a.toolName); }},
            {"detail", [](const PendingApproval& a) { return QVariant(a.detail); }},
            {"reasons", [](const PendingApproval& a) { return QVariant(a.reasons); }},
            {"reasonCounts", [](const PendingApproval& a) { return QVariant(a.reasonCounts); }},
            {"count", [](const PendingApproval& a) { return QVariant(a.count); }},
            {"asking", [](const PendingApproval& a) { return QVariant(a.asking); }},
            {"size", [](const PendingApproval& a) { return QVariant(a.size); }},
        },
        this);

    const std::optional<QString> token = KeychainStore::shared().oauthToken();
    // Set directly, without the signal, since nothing can be connected to this object while it is
    // still being constructed. Just the presence of a token is looked at here.
    m_isAuthenticated = token && !token->isEmpty();

    // Each event and the engine's end are handled in a later turn of the event loop, in order.
    QPointer<ChatViewModel> self(this);
    // The call is posted to the application object, which outlives this one, so that posting needs
    // no live view model. The QPointer is tested when the call runs, and an event that comes after
    // destruction is dropped there.
    m_engine->setEventHandler([self](const QJsonObject& event) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, event] {
                if (self)
                    self->handleEvent(event);
            },
            Qt::QueuedConnection);
    });
    m_engine->setEndedHandler([self](bool stoppedForGood) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, stoppedForGood] {
                if (self)
                    self->handleEngineEnded(stoppedForGood);
            },
            Qt::QueuedConnection);
    });
}

ChatViewModel::~ChatViewModel() = default;

void ChatViewModel::setClock(ChatClock* clock)
{
    // Null brings back the built-in clock, so m_clock can be used without a test. A clock passed
    // in is borrowed, and the caller has to keep it alive as long as it is set.
    m_clock = clock ? clock : m_ownClock.get();
}

// ---- published state ----

void ChatViewModel::setInput(const QString& text)
{
    m_input = text;
    Q_EMIT inputChanged();
}

// Returns the front of the held approvals, the same item that respondApproval answers. What the
// user reads and what gets answered therefore stay the same prompt.
std::optional<ChatTypes::PendingApproval> ChatViewModel::pending() const
{
    if (m_approvals->isEmpty())
        return std::nullopt;
    return m_approvals->at(0);
}

QVariant ChatViewModel::lastRunSummaryValue() const
{
    return m_lastRunSummary ? QVariant::fromValue(*m_lastRunSummary) : QVariant();
}

QVariant ChatViewModel::pendingValue() const
{
    const auto p = pending();
    return p ? QVariant::fromValue(*p) : QVariant();
}

// Other methods change a copy of the activity and hand it over here, so neither the border nor the
// signal can be forgotten when the phase changes.
void ChatViewModel::setActivity(const AgentActivity& activity)
{
    m_activity = activity;
    // The border follows every write, also one that leaves the value as it was.
    if (m_border)
        m_border->setActive(m_activity.phase == Phase::acting);
    Q_EMIT activityChanged();
}

// Changes the phase within a turn: the label, the step counts and the start time stay, and an old
// error text goes. To leave a turn, callers pass a fresh AgentActivity to setActivity instead.
void ChatViewModel::setPhase(AgentActivity::Phase phase)
{
    AgentActivity a = m_activity;
    a.phase = phase;
    a.errorText.clear();
    setActivity(a);
}

void ChatViewModel::setAuthenticated(bool value)
{
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged();
}

void ChatViewModel::setSigningIn(bool value)
{
    m_signingIn = value;
    Q_EMIT signingInChanged();
}

void ChatViewModel::setLastRunSummary(std::optional<RunSummary> summary)
{
    m_lastRunSummary = summary;
    Q_EMIT lastRunSummaryChanged();
}

void ChatViewModel::setPendingQueue(QStringList queue)
{
    m_pendingQueue = std::move(queue);
    Q_EMIT pendingQueueChanged();
}

// The streaming properties are worked out from the message list, so they are announced again after
// an append. The method does not move m_streamingAssistantIndex; whoever opens a bubble does that.
void ChatViewModel::appendMessage(Message message)
{
    m_messages->append(std::move(message));
    Q_EMIT streamingChanged();
}

// A copy of the list under the same rule as ConversationFilter: tool entries are left out. A
// change to one has to be made in the other too.
QList<ChatTypes::Message> ChatViewModel::conversation() const
{
    QList<Message> out;
    for (const Message& m : m_messages->items()) {
        if (m.role != Message::Role::tool)
            out << m;
    }
    return out;
}

// The index is kept apart from the list it points into, so its range is checked before use. A
// bubble with empty text does not count here, although streamingMessageId still returns its id.
bool ChatViewModel::hasStreamingBubble() const
{
    return m_streamingAssistantIndex && *m_streamingAssistantIndex >= 0 &&
           *m_streamingAssistantIndex < m_messages->size() &&
           !m_messages->at(*m_streamingAssistantIndex).text.isEmpty();
}

std::optional<QUuid> ChatViewModel::streamingMessageId() const
{
    if (m_streamingAssistantIndex && *m_streamingAssistantIndex >= 0 &&
        *m_streamingAssistantIndex < m_messages->size())
        return m_messages->at(*m_streamingAssistantIndex).id;
    return std::nullopt;
}

QString ChatViewModel::streamingMessageIdText() const
{
    const auto id = streamingMessageId();
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

// ---- turns ----

void ChatViewModel::send()
{
    // Blank input ends here, before anything is cleared or shown. Otherwise the trimmed text is
    // what gets displayed, queued and sent.
    const QString text = m_input.trimmed();
    if (text.isEmpty())
        return;
    setInput(QString());
    appendMessage(Message(Message::Role::user, text));
    // The second test covers the pause between turns, when finishTurn has taken a prompt from the
    // queue and its timer has not fired yet. A prompt typed in that pause must line up behind it
    // instead of starting a turn of its own.
    if (m_activity.isBusy() || m_queuedDispatchPending) {
        QStringList queue = m_pendingQueue;
        queue << text;
        setPendingQueue(queue);
    } else {
        dispatch(text);
    }
}

void ChatViewModel::dispatch(const QString& prompt)
{
    // The last turn's state is cleared before the engine is asked, so that the first event of this
    // turn finds fresh counters and the turn can report its own errors and its own stop. The
    // console and the stage are left alone and keep the steps of earlier turns.
    m_streamingAssistantIndex.reset();
    Q_EMIT streamingChanged();
    m_stepIndex = 0;
    m_turnHadError = false;
    m_stopReported = false;
    m_turnStart = m_clock->now();
    setLastRunSummary(std::nullopt);
    m_plan->reset();

    QString error;
    switch (m_engine->startEngine(&error)) {
    case EngineSession::StartResult::started: {
        // The prompt goes out once the engine is known to run. The return below skips the clearing
        // of the queue: with a turn under way, queued prompts get their chance when finishTurn
        // runs.
        m_engine->sendUserMessage(prompt);
        AgentActivity a;
        a.phase = Phase::thinking;
        a.startedAt = m_turnStart;
        setActivity(a);
        return;
    }
    // Being signed out is not shown as an error: the activity goes back to its default and a chat
    // line asks for the sign-in. A failed start, below, leaves the error in the activity as well.
    case EngineSession::StartResult::notAuthenticated:
        setAuthenticated(false);
        appendMessage(
            Message(Message::Role::system, QStringLiteral("Entre na sua conta Vandrelis para conversar.")));
        setActivity(AgentActivity());
        break;
    case EngineSession::StartResult::failed:
        setActivity(AgentActivity::error(error));
        appendMessage(Message(Message::Role::system, QStringLiteral("Falha ao iniciar o engine: ") + error));
        break;
    }
    // Prompts still queued would wait for a turn that never comes: they meet the same failure,
    // and the user sends them again.
    if (!m_pendingQueue.isEmpty()) {
        // Counted before the queue is emptied. The prompt that has just failed is not part of the
        // number, because it was never in the queue or had already been taken from it.
        const int dropped = int(m_pendingQueue.size());
        setPendingQueue({});
        reportDroppedPrompts(dropped);
    }
}

// Routes one event by its type. An unknown or missing type is ignored, and an assistant or user
// event whose content is not a list of objects is dropped before anything changes.
void ChatViewModel::handleEvent(const QJsonObject& event)
{
    const QJsonValue typeValue = event.value(QLatin1String("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();

    if (type == QLatin1String("assistant")) {
        const auto message = obj(event, "message");
        const auto content = message ? objects(*message, "content") : std::nullopt;
        if (!content)
            return;
        // The calls are counted before any block is rendered, so the total is known when the first
        // step appears. With m_stepIndex at 2 and three shell calls in the message, `of` becomes
        // 5, and handleToolUse then counts 3, 4 and 5.
        qint64 calls = 0;
        for (const QJsonObject& block : *content) {
            if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_use"))
                ++calls;
        }
        if (calls > 0) {
            AgentActivity a = m_activity;
            a.of = m_stepIndex + calls;
            setActivity(a);
        }
        for (const QJsonObject& block : *content)
            renderAssistantBlock(block);
        // The whole message has now been shown, so nothing streamed is left to compare with. -1
        // means that no streamed stretch is open, and the next delta starts a new one.
        m_streamedFrom = -1;
    } else if (type == QLatin1String("stream_event")) {
        const auto inner = obj(event, "event");
        const auto delta = inner ? obj(*inner, "delta") : std::nullopt;
        // Deltas without a text field pass by here without effect.
        if (auto text = str(delta, "text")) {
            const qsizetype count = m_messages->size();
            appendAssistantText(*text);
            // A stretch belongs to one bubble. It starts anew when the delta opened a message or
            // when the open bubble is not the one that the last delta went to.
            const bool newBubble =
                m_messages->size() != count || m_streamedIndex != m_streamingAssistantIndex;
            // The delta is already part of the text, so its start is the size minus its length. If
            // a bubble holding "Hello" receives " wor", the size is 9 and the stretch starts at 5;
            // a following "ld" leaves that 5 as it is.
            if ((newBubble || m_streamedFrom < 0) && m_streamingAssistantIndex)
                m_streamedFrom = m_messages->at(*m_streamingAssistantIndex).text.size() - text->size();
            m_streamedIndex = m_streamingAssistantIndex;
        }
    } else if (type == QLatin1String("control_request")) {
        handleControlRequest(event);
    } else if (type == QLatin1String("user")) {
        // Events of this type are read for tool results alone. What the user typed was already
        // added to the messages by send.
        const auto message = obj(event, "message");
        const auto content = message ? objects(*message, "content") : std::nullopt;
        if (!content)
            return;
        for (const QJsonObject& block : *content) {
            if (block.value(QLatin1String("type")).toString() != QLatin1String("tool_result"))
                continue;
            const QJsonValue errorValue = block.value(QLatin1String("is_error"));
            // A missing flag, or one that is not a boolean, counts as success.
            const bool isError = errorValue.isBool() && errorValue.toBool();
            const QJsonValue body = block.value(QLatin1String("content"));
            QString output;
            // The content is either a list of parts or a single string. Text parts are joined with
            // nothing between them, so a line break has to come from the parts themselves.
            if (const auto parts = objects(block, "content")) {
                for (const QJsonObject& part : *parts) {
                    const QString partType = part.value(QLatin1String("type")).toString();
                    if (partType == QLatin1String("text")) {
                        if (auto t = str(part, "text"))
                            output += *t;
                    } else if (partType == QLatin1String("image")) {
                        // A picture becomes an entry of its own with the tool role, which keeps it
                        // out of the chat column. It adds nothing to the text that goes to the
                        // console and the step.
                        const auto source = obj(part, "source");
                        if (auto data = str(source, "data"))
                            appendMessage(Message(Message::Role::tool, QStringLiteral("🖼️ screenshot"),
                                                  std::nullopt, *data));
                    }
                }
            } else if (body.isString()) {
                output = body.toString();
            } else {
                continue;
            }
            pushConsoleOutput(output, isError);
            finishCurrentStep(output, isError);
        }
    } else if (type == QLatin1String("result")) {
        finishTurn();
    }
}

void ChatViewModel::renderAssistantBlock(const QJsonObject& block)
{
    const QString type = block.value(QLatin1String("type")).toString();
    if (type == QLatin1String("text")) {
        if (auto text = str(block, "text"))
            appendWholeAssistantText(*text);
    } else if (type == QLatin1String("tool_use")) {
        handleToolUse(block);
    }
}

void ChatViewModel::handleToolUse(const QJsonObject& block)
{
    const QString name = str(block, "name").value_or(QStringLiteral("tool"));
    const std::optional<QJsonObject> input = obj(block, "input");

    if (name.toLower().contains(QLatin1String("todo"))) {
        updatePlan(input);
        // Just an idle agent is moved to thinking: a plan update during another phase must not
        // hide what is going on.
        if (m_activity.phase == Phase::idle)
            setPhase(Phase::thinking);
        return;
    }

    const QString shortName = shortToolName(name);
    // Kept for finishCurrentStep, which passes the name and input to the artifact detection once
    // the result arrives.
    m_lastToolName = name;
    m_lastToolInput = input;
    const QString summary = describeTool(shortName, input);
    appendMessage(Message(Message::Role::tool, summary, shortName));
    const QDateTime now = m_clock->now();
    m_console->append(ConsoleLine(ConsoleLine::Kind::cmd, cmdLine(name, input), true, false, now));

    const StageStep::Kind kind = stepKind(name, input);
    StageStep step(kind, stepTitle(kind, name, input), now, stepCommand(kind, input), stepApp(name, input));
    // Runs after the step is built because it works from the step's own command and app. A step
    // without a match keeps its skin fields empty.
    if (auto skin = AppSkins::resolve(step.command, step.app, kind)) {
        step.skin = skin->first;
        step.skinCard = skin->second;
    }
    m_stage->append(std::move(step));
    ++m_stepIndex;

    AgentActivity a = m_activity;
    // The writes are announced one after the other, so a listener sees the phase first, then the
    // label, then the step number. The first one also switches the border on.
    a.phase = Phase::acting;
    a.errorText.clear();
    setActivity(a);
    a.actionLabel = summary;
    setActivity(a);
    a.step = m_stepIndex;
    setActivity(a);

    // Closes the open bubble, so text that follows the call starts a new message. Text, a call and
    // more text thus make two assistant messages with the tool entry between them.
    m_streamingAssistantIndex.reset();
    Q_EMIT streamingChanged();
}

// Views hold just the shown part of a message, and this returns the full text by id. It walks the
// list, so it suits a single request, not a binding evaluated for each row. An id that is not
// found gives an empty string.
QString ChatViewModel::messageText(const QString& messageId) const
{
    const QUuid id = QUuid::fromString(messageId);
    for (const Message& m : m_messages->items()) {
        if (m.id == id)
            return m.text;
    }
    return {};
}

void ChatViewModel::appendAssistantText(const QString& text)
{
    // The open bubble is extended only if the index is in range and the entry is an assistant one.
    // In any other case the text opens a new bubble below.
    if (m_streamingAssistantIndex && *m_streamingAssistantIndex >= 0 &&
        *m_streamingAssistantIndex < m_messages->size() &&
        m_messages->at(*m_streamingAssistantIndex).role == Message::Role::assistant) {
        m_messages->update(*m_streamingAssistantIndex, [&](Message& m) { m.append(text); });
        Q_EMIT streamingChanged();
        return;
    }
    appendMessage(Message(Message::Role::assistant, text));
    m_streamingAssistantIndex = m_messages->size() - 1;
    // appendMessage has already signalled, but with the index not yet pointing at the new bubble.
    // This second signal lets views pick up the right id.
    Q_EMIT streamingChanged();
}

// A whole text block that repeats what has just streamed into the open bubble adds only what the
// stream had not shown yet.
void ChatViewModel::appendWholeAssistantText(const QString& text)
{
    // What streamed is the end of the open bubble's text: read there, not kept twice.
    QStringView streamed;
    // The stretch counts only while the bubble it was streamed into is still the open one. After a
    // tool call the index is empty, the view stays empty and the text is added whole.
    if (m_streamedFrom >= 0 && m_streamedIndex == m_streamingAssistantIndex && m_streamedIndex &&
        *m_streamedIndex >= 0 && *m_streamedIndex < m_messages->size()) {
        const QString& shown = m_messages->at(*m_streamedIndex).text;
        if (m_streamedFrom <= shown.size())
            streamed = QStringView(shown).mid(m_streamedFrom);
    }
    if (!streamed.isEmpty()) {
        // The stream can be ahead of the blocks. If "AB" has streamed and this block is "A", the
        // start moves forward by one and "B" stays to be compared with the next block. An exact
        // repeat leaves the stretch empty.
        if (streamed.startsWith(text)) {
            m_streamedFrom += text.size();
            return;
        }
        // The stream can also be behind: with "Hel" streamed and "Hello" in the block, just "lo"
        // is added.
        if (text.startsWith(streamed)) {
            // Copied before the bubble grows. `streamed` is a view into the bubble's own string
            // and must not be read after the append.
            const QString rest = text.mid(streamed.size());
            m_streamedFrom = -1;
            if (!rest.isEmpty())
                appendAssistantText(rest);
            return;
        }
    }
    // Here nothing has streamed or the texts differ, and then the block is added in full.
    m_streamedFrom = -1;
    appendAssistantText(text);
}

// For a turn that ended normally: commands still open stop running and are not marked as failed.
// endTurn, which deals with a broken-off turn, has its own loop that does mark them.
void ChatViewModel::closeRunningCommands()
{
    for (qsizetype i = 0; i < m_console->size(); ++i) {
        const ConsoleLine& line = m_console->at(i);
        if (line.kind == ConsoleLine::Kind::cmd && line.running)
            m_console->update(i, [](ConsoleLine& l) { l.running = false; });
    }
}

void ChatViewModel::finishTurn()
{
    closeRunningCommands();
    // Milliseconds are cut down to whole seconds, so 2900 ms give 2. Without a start time the
    // duration is 0.
    const qint64 seconds = m_turnStart ? m_turnStart->msecsTo(m_clock->now()) / 1000 : 0;
    // A turn that just talked, with no steps and no error, gets no summary; dispatch has already
    // cleared the one before it.
    if (m_stepIndex > 0 || m_turnHadError)
        setLastRunSummary(RunSummary{m_stepIndex, seconds, m_turnHadError});
    AgentActivity done;
    done.phase = Phase::done;
    setActivity(done);
    m_streamingAssistantIndex.reset();
    Q_EMIT streamingChanged();

    if (!m_pendingQueue.isEmpty()) {
        QStringList queue = m_pendingQueue;
        const QString prompt = queue.takeFirst();
        setPendingQueue(queue);
        // From here until the timer fires, the prompt is in neither the queue nor a turn. The flag
        // stands for it: send queues behind it, and endTurn counts it among the dropped prompts.
        m_queuedDispatchPending = true;
        // The timer is not cancelled when the turn is broken off. endTurn raises the counter
        // instead, and the callback finds a different number and does nothing.
        const quint64 generation = m_dispatchGeneration;
        m_clock->after(kQueuedDispatchDelay, this, [this, prompt, generation] {
            if (generation != m_dispatchGeneration)
                return;
            m_queuedDispatchPending = false;
            dispatch(prompt);
        });
    } else {
        // The phase is tested again when the timer fires, because a prompt sent during the delay
        // has started a new turn that must not be reset to idle.
        m_clock->after(kReturnToIdleDelay, this, [this] {
            if (m_activity.phase == Phase::done)
                setActivity(AgentActivity());
        });
    }
}

void ChatViewModel::stop()
{
    // Answered while the engine still runs, so no click can answer a stopped engine later.
    dropHeldApprovals(true);
    // The turn is cleared right after this call, without waiting for the engine's exit. That exit
    // arrives later through handleEngineEnded, and m_stopReported keeps the chat line from
    // appearing twice.
    m_engine->panicStop(QStringLiteral("user_pressed_stop"));
    abandonTurn();
}

// Ends the turn without answering held prompts, so a caller whose engine can still take answers
// has to send them first, as stop does.
void ChatViewModel::abandonTurn()
{
    const TurnEnd end = endTurn(false);
    reportTurnEnd(end, QStringLiteral("Execução interrompida."));
}

void ChatViewModel::handleEngineEnded(bool stoppedForGood)
{
    // The prompts of an engine that is gone can no longer be answered.
    dropHeldApprovals(false);
    // An exit between turns that is not final passes without a chat line; the next dispatch starts
    // the engine again.
    if (stoppedForGood || m_activity.isBusy()) {
        // After a panic nothing may start the engine again by itself, not even a prompt already
        // taken from the queue; a turn cut short by a crash leaves its queue unanswered too, since
        // its follow-ups would reach an engine that has lost the turn.
        const TurnEnd end = endTurn(false);
        reportTurnEnd(end, stoppedForGood
                               ? QStringLiteral("Execução interrompida.")
                               : QStringLiteral("O engine encerrou; a execução foi interrompida."));
    }
}

// Clears the turn and returns what there was to report instead of reporting it. signOut needs that
// gap: it empties the messages first and writes the lines afterwards.
ChatViewModel::TurnEnd ChatViewModel::endTurn(bool answerDeny)
{
    TurnEnd end;
    // Read first, because the steps below reset the values it depends on.
    end.wasRunning = m_activity.isBusy();
    // With two prompts queued and one already taken and waiting for its timer, the count is 3.
    end.droppedPrompts = int(m_pendingQueue.size()) + (m_queuedDispatchPending ? 1 : 0);
    if (!m_pendingQueue.isEmpty())
        setPendingQueue({});
    ++m_dispatchGeneration;
    m_queuedDispatchPending = false;
    dropHeldApprovals(answerDeny);
    for (qsizetype i = 0; i < m_console->size(); ++i) {
        const ConsoleLine& line = m_console->at(i);
        if (line.kind == ConsoleLine::Kind::cmd && line.running)
            m_console->update(i, [](ConsoleLine& l) {
                // An interrupted command is closed as failed, so it can be told from one that ran
                // to its end.
                l.running = false;
                l.failed = true;
            });
    }
    // A step left running would keep its card's glyph and timer going for good.
    for (qsizetype i = 0; i < m_stage->size(); ++i) {
        if (m_stage->at(i).status == StageStep::Status::running)
            m_stage->update(i, [](StageStep& s) {
                s.status = StageStep::Status::error;
                // Output that is already there is kept; just an empty step gets the word for
                // "interrupted".
                if (s.output.isEmpty())
                    s.output = QStringLiteral("interrompido");
            });
    }
    if (m_streamingAssistantIndex) {
        m_streamingAssistantIndex.reset();
        Q_EMIT streamingChanged();
    }
    setActivity(AgentActivity());
    return end;
}

void ChatViewModel::reportTurnEnd(const TurnEnd& end, const QString& stoppedLine)
{
    // Events the stopped engine had already written may make the turn look busy again until its
    // exit is seen: the turn is still said to be stopped only once.
    if (end.wasRunning && !m_stopReported) {
        m_stopReported = true;
        appendMessage(Message(Message::Role::system, stoppedLine));
    }
    // Outside the test above, since dropped prompts are news even when the stop itself has been
    // told. A second call for the same stop finds the queue empty, and a count of 0 writes
    // nothing.
    reportDroppedPrompts(end.droppedPrompts);
}

void ChatViewModel::reportDroppedPrompts(int count)
{
    if (count == 1)
        appendMessage(Message(Message::Role::system, QStringLiteral("1 pedido na fila foi descartado")));
    else if (count > 1)
        appendMessage(Message(Message::Role::system,
                              QStringLiteral("%1 pedidos na fila foram descartados").arg(count)));
}

// ---- tool calls ----

QString ChatViewModel::shortToolName(const QString& name)
{
    return ApprovalGate::shortToolName(name);
}

// Makes the short text used for the tool entry, the activity label and the approval. Other tools
// than computer show just their name. With the action left_click, the coordinate [100, 200] and
// the text oi, the result is: computer.left_click em [100, 200] "oi".
QString ChatViewModel::describeTool(const QString& shortName, const std::optional<QJsonObject>& input)
{
    const auto action = str(input, "action");
    if (!input || shortName != QLatin1String("computer") || !action)
        return shortName;
    QString out = QStringLiteral("computer.") + *action;
    const QJsonValue coordinate = input->value(QLatin1String("coordinate"));
    if (coordinate.isArray()) {
        QStringList numbers;
        bool allIntegers = true;
        for (const QJsonValue& v : coordinate.toArray()) {
            const auto n = integer(v);
            if (!n) {
                // One value that is not a whole number drops the coordinates altogether, so half a
                // position is never shown.
                allIntegers = false;
                break;
            }
            numbers << QString::number(*n);
        }
        if (allIntegers)
            out += QStringLiteral(" em [") + numbers.join(QStringLiteral(", ")) + u']';
    }
    if (auto text = str(input, "text"))
        out += QStringLiteral(" \"") + *text + u'"';
    return out;
}

QString ChatViewModel::approvalDetail(const QString& shortName, const std::optional<QJsonObject>& input)
{
    return ApprovalGate::examine(shortName, input).detail;
}

// Picks the console's text from the first field that fits, so the order of the tests decides. A
// command wins whatever the tool is called; the bare tool name is the last resort.
QString ChatViewModel::cmdLine(const QString& name, const std::optional<QJsonObject>& input)
{
    const QString shortName = shortToolName(name);
    if (!input)
        return QStringLiteral("» ") + shortName;
    if (auto command = str(input, "command"))
        return QStringLiteral("$ ") + *command;
    if (shortName == QLatin1String("vusk_applescript")) {
        if (auto script = str(input, "script"))
            return QStringLiteral("osascript ⟶\n") + *script;
    }
    if (shortName == QLatin1String("vusk_apps")) {
        // Falls back step by step: op, then action, then an ellipsis. The target falls back from
        // name to bundleId to nothing.
        const QString op = str(input, "op").value_or(str(input, "action").value_or(QStringLiteral("…")));
        const QString target = str(input, "name").value_or(str(input, "bundleId").value_or(QString()));
        // Without a target the joined text would end in a blank, which the trimming removes.
        return TextCut::trimBlanks(QStringLiteral("» app: ") + op + u' ' + target);
    }
    if (auto query = str(input, "query"))
        return QStringLiteral("» busca web: ") + *query;
    // file_path comes before path, in the same order as stepCommand uses for file steps, so
    // console and step name the same file.
    if (auto path = str(input, "file_path"))
        return QStringLiteral("» ") + shortName + QStringLiteral(": ") + *path;
    if (auto path = str(input, "path"))
        return QStringLiteral("» ") + shortName + QStringLiteral(": ") + *path;
    return QStringLiteral("» ") + shortName;
}

// Works on parts of the lower-cased name, and the first match wins. The kinds finder, sheet and
// fileCreated do not come from here: attachArtifact sets them once the result is known.
ChatTypes::StageStep::Kind ChatViewModel::stepKind(const QString& name,
                                                   const std::optional<QJsonObject>& input)
{
    using Kind = StageStep::Kind;
    const QString n = name.toLower();
    auto has = [&](const char* s) { return n.contains(QLatin1String(s)); };
    if (has("websearch") || has("web_search"))
        return Kind::webSearch;
    if (has("applescript") || has("vusk_apps"))
        return Kind::appOp;
    if (has("bash") || n.endsWith(QLatin1String("shell")) || has("__shell")) {
        // Without a lower-cased copy: a command may be megabytes long.
        const QString command = str(input, "command").value_or(QString());
        // Looks at the command, not the tool's name, and finds the word anywhere in it. "pwsh -c
        // ls" run through a bash tool thus counts as PowerShell.
        if (TextCut::containsAsciiNoCase(command, QLatin1StringView("pwsh")) ||
            TextCut::containsAsciiNoCase(command, QLatin1StringView("powershell")))
            return Kind::powershell;
        return Kind::shell;
    }
    if (has("todo"))
        return Kind::generic;
    if (has("read") || has("edit") || has("write"))
        return Kind::fileOp;
    return Kind::generic;
}

// The title is made once, when the step is created. attachArtifact may change the kind later and
// leaves the title as it is.
QString ChatViewModel::stepTitle(StageStep::Kind kind, const QString& name,
                                 const std::optional<QJsonObject>& input)
{
    using Kind = StageStep::Kind;
    switch (kind) {
    case Kind::shell:
        return QStringLiteral("Terminal");
    case Kind::powershell:
        return QStringLiteral("PowerShell");
    case Kind::webSearch:
        return QStringLiteral("Busca na web");
    case Kind::appOp:
        return QStringLiteral("Operando ") + stepApp(name, input).value_or(QStringLiteral("app"));
    case Kind::fileOp:
        return QStringLiteral("Arquivo");
    case Kind::finder:
        return QStringLiteral("Finder");
    case Kind::sheet:
        return QStringLiteral("Planilha");
    case Kind::fileCreated:
        return QStringLiteral("Arquivo criado");
    case Kind::generic:
        break;
    }
    return shortToolName(name);
}

// Returns the first field present from a list that depends on the kind. The result is shown as the
// step's command and also helps AppSkins choose a skin, so a change of order affects both.
std::optional<QString> ChatViewModel::stepCommand(StageStep::Kind kind,
                                                  const std::optional<QJsonObject>& input)
{
    using Kind = StageStep::Kind;
    if (!input)
        return std::nullopt;
    // Holds plain pointers, which is fine because they point to string literals that live as long
    // as the program.
    QList<const char*> fields;
    switch (kind) {
    case Kind::shell:
    case Kind::powershell:
        fields = {"command"};
        break;
    case Kind::webSearch:
        fields = {"query"};
        break;
    case Kind::appOp:
        fields = {"script", "op"};
        break;
    case Kind::fileOp:
        fields = {"file_path", "path"};
        break;
    default:
        fields = {"command", "query"};
        break;
    }
    for (const char* f : fields) {
        if (auto v = str(input, f))
            return v;
    }
    return std::nullopt;
}

std::optional<QString> ChatViewModel::stepApp(const QString&, const std::optional<QJsonObject>& input)
{
    if (!input)
        return std::nullopt;
    // A name given outright wins over anything read from a script. An empty one is treated as
    // missing.
    if (auto name = str(input, "name"); name && !name->isEmpty())
        return name;
    const auto script = str(input, "script");
    if (!script)
        return std::nullopt;
    // Collects the quoted names that follow a keyword. In: tell application "System Events" to
    // tell process "Safari", the keyword application finds System Events and process finds Safari.
    auto extract = [&](const QString& keyword) {
        QStringList names;
        const QString marker = keyword + QStringLiteral(" \"");
        qsizetype from = 0;
        while (true) {
            const qsizetype at = script->indexOf(marker, from, Qt::CaseSensitive);
            if (at < 0)
                break;
            const qsizetype start = at + marker.size();
            const qsizetype close = script->indexOf(u'"', start);
            // A quote that is never closed ends the search, and the names found before it are
            // kept.
            if (close < 0)
                break;
            names << script->mid(start, close - start);
            from = close + 1;
        }
        return names;
    };
    // Names after application come first and those after process follow, whatever their order in
    // the script. A named application is thus preferred to a process.
    const QStringList candidates =
        extract(QStringLiteral("application")) + extract(QStringLiteral("process"));
    if (candidates.isEmpty())
        return std::nullopt;
    for (const QString& c : candidates) {
        // System Events is the macOS helper through which scripts operate other apps, so the first
        // other name is the app of interest. If it is the only one named, it is returned below.
        if (c.compare(QLatin1String("System Events"), Qt::CaseInsensitive) != 0)
            return c;
    }
    return candidates.first();
}

void ChatViewModel::updatePlan(const std::optional<QJsonObject>& input)
{
    if (!input)
        return;
    // A missing or malformed list leaves the old plan in place, while an empty list clears it. A
    // valid list replaces the plan whole; nothing is merged.
    const auto todos = objects(*input, "todos");
    if (!todos)
        return;
    QList<PlanItem> items;
    for (const QJsonObject& todo : *todos) {
        const QString text = str(todo, "content").value_or(str(todo, "activeForm").value_or(QString()));
        const QString status = str(todo, "status").value_or(QStringLiteral("pending"));
        // A status that is not known here counts as pending, so an item is never shown as done by
        // mistake.
        PlanItem::Status s = PlanItem::Status::pending;
        if (status == QLatin1String("completed"))
            s = PlanItem::Status::done;
        else if (status == QLatin1String("in_progress"))
            s = PlanItem::Status::active;
        items << PlanItem{text, s};
    }
    m_plan->reset(items);
}

// ---- tool results ----

void ChatViewModel::pushConsoleOutput(const QString& text, bool isError)
{
    // Searched from the end, so the newest command still running is the one closed. The loop stops
    // after one, because one result closes one command.
    for (qsizetype i = m_console->size() - 1; i >= 0; --i) {
        const ConsoleLine& line = m_console->at(i);
        if (line.kind == ConsoleLine::Kind::cmd && line.running) {
            m_console->update(i, [&](ConsoleLine& l) {
                l.running = false;
                l.failed = isError;
            });
            break;
        }
    }
    // Noted before the test for empty output: an error that printed nothing must still show in the
    // turn's summary.
    if (isError)
        m_turnHadError = true;
    const QString trimmed = text.trimmed();
    // Blank output adds no line, but the command above has been closed all the same.
    if (trimmed.isEmpty())
        return;
    m_console->append(ConsoleLine(isError ? ConsoleLine::Kind::err : ConsoleLine::Kind::out,
                                  cut(trimmed, kConsoleOutputLimit)));
}

void ChatViewModel::finishCurrentStep(const QString& output, bool isError)
{
    qsizetype row = -1;
    for (qsizetype i = m_stage->size() - 1; i >= 0; --i) {
        if (m_stage->at(i).status == StageStep::Status::running) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    m_stage->update(row, [&](StageStep& s) {
        // The step keeps a cut copy of the output. The search results and the artifact detection
        // below work from the full text, so the cut cannot lose them anything.
        s.output = cut(output.trimmed(), kStepOutputLimit);
        s.status = isError ? StageStep::Status::error : StageStep::Status::ok;
        if (s.kind == StageStep::Kind::webSearch)
            s.searchResults = parseSearchResults(output);
    });

    // A failed step keeps its error output and gets no artifact.
    if (isError)
        return;
    // Listing a folder or reading a table can take long: it runs on a worker and the artifact
    // is attached when it comes back.
    const quint64 sequence = ++m_artifactSequence;
    // The id is kept instead of the row, because the list may have changed or been emptied by the
    // time the worker is done.
    const QUuid stepId = m_stage->at(row).id;
    const QString toolName = m_lastToolName.value_or(QString());
    const std::optional<QJsonObject> input = m_lastToolInput;
    QPointer<ChatViewModel> self(this);
    // The worker gets copies and touches no member. It merely carries the QPointer along; the
    // pointer is tested back on the main thread.
    QThreadPool::globalInstance()->start([self, stepId, sequence, toolName, input, output] {
        std::optional<Artifact> artifact = detectArtifact(toolName, input, output);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, stepId, sequence, artifact = std::move(artifact)] {
                if (self)
                    self->attachArtifact(stepId, sequence, artifact);
            },
            Qt::QueuedConnection);
    });
}

void ChatViewModel::attachArtifact(QUuid stepId, quint64 sequence, std::optional<Artifact> artifact)
{
    if (!artifact || artifact->kind() == Artifact::Case::None)
        return;
    qsizetype row = -1;
    for (qsizetype i = 0; i < m_stage->size(); ++i) {
        if (m_stage->at(i).id == stepId) {
            row = i;
            break;
        }
    }
    // The step is gone, for instance after a sign-out. Leaving here also keeps the artifact from
    // becoming the current one.
    if (row < 0)
        return;
    const StageStep::Kind kind = m_stage->at(row).kind;
    // A terminal step may turn into a folder listing but not into a table or a created file. Such
    // an artifact is dropped entirely: it reaches neither the step nor m_currentArtifact.
    const bool fromTable =
        artifact->kind() == Artifact::Case::Sheet || artifact->kind() == Artifact::Case::FileCreated;
    if ((kind == StageStep::Kind::shell || kind == StageStep::Kind::powershell) && fromTable)
        return;
    m_stage->update(row, [&](StageStep& s) {
        s.artifact = artifact;
        switch (artifact->kind()) {
        case Artifact::Case::Directory:
            s.kind = StageStep::Kind::finder;
            break;
        case Artifact::Case::Sheet:
            s.kind = StageStep::Kind::sheet;
            break;
        // This can only be a created file, since an artifact of case None has been turned away at
        // the top.
        default:
            s.kind = StageStep::Kind::fileCreated;
            break;
        }
        // The step now shows its artifact, so search results from its former kind are removed.
        s.searchResults.reset();
    });
    // Results may come back out of order; the artifact of the latest result wins.
    if (sequence > m_appliedArtifactSequence) {
        m_appliedArtifactSequence = sequence;
        m_currentArtifact = artifact;
        Q_EMIT currentArtifactChanged();
    }
}

namespace {

const QRegularExpression& addressPattern()
{
    // Built once and shared by later calls. A match ends at white space, a closing parenthesis or
    // a closing square bracket, so the address in a Markdown link comes out without the bracket.
    // The option makes white space include the blanks outside ASCII.
    static const QRegularExpression re(QStringLiteral("https?://[^\\s)\\]]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

std::optional<QString> ChatViewModel::firstURL(const QString& text)
{
    const QRegularExpressionMatch m = addressPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

// Makes a result from each line that holds an address: the rest of the line becomes the title, and
// the next line with text becomes the snippet, unless it holds an address itself.
std::optional<QList<ChatTypes::SearchResult>> ChatViewModel::parseSearchResults(const QString& output)
{
    // The output may be very long: one search finds the next line holding an address, and only
    // that line and the one after it are read.
    auto lineAt = [&](qsizetype from, qsizetype* next) {
        // The last line may have no line break; its end is then the end of the text. The next
        // position becomes size + 1, which stops the loops that test against the size.
        qsizetype end = output.indexOf(u'\n', from);
        if (end < 0)
            end = output.size();
        *next = end + 1;
        return TextCut::trimBlanks(output.mid(from, end - from));
    };
    static const QString titleTrim = QStringLiteral(" -–—:|·•*[]()");
    QList<SearchResult> results;
    qsizetype pos = 0;
    while (pos <= output.size() && results.size() < kMaxSearchResults) {
        const QRegularExpressionMatch m = addressPattern().match(output, pos);
        if (!m.hasMatch())
            break;
        const QString url = m.captured(0);
        qsizetype after = 0;
        // The search runs backwards from the address to the start of its line. On the first line
        // it finds nothing and returns -1, and the added 1 makes that position 0.
        QString title = lineAt(output.lastIndexOf(u'\n', m.capturedStart()) + 1, &after);
        title.remove(url);
        // Removing the address leaves its wrapping behind, which is stripped from both ends. A
        // bulleted Markdown link named Title becomes "- [Title]()" and then "Title".
        qsizetype b = 0, e = title.size();
        while (b < e && titleTrim.contains(title[b]))
            ++b;
        while (e > b && titleTrim.contains(title[e - 1]))
            --e;
        title = title.mid(b, e - b);
        QString snippet;
        // Has no step of its own because lineAt moves `at` forward. Blank lines are passed over. A
        // line with an address belongs to the next result, so this one stays without a snippet.
        for (qsizetype at = after; at <= output.size();) {
            const QString following = lineAt(at, &at);
            if (following.isEmpty())
                continue;
            if (!firstURL(following))
                snippet = following;
            break;
        }
        // A line that held nothing but the address still needs something to show, so the address
        // serves as the title.
        if (title.isEmpty())
            title = url;
        results << SearchResult(title, url, snippet);
        // Goes on after the line just read, so a second address on the same line makes no further
        // result. The snippet line is searched again, without effect, as it holds no address.
        pos = after;
    }
    // No results are reported as absent, not as an empty list, which leaves the step's field
    // invalid for the views.
    if (results.isEmpty())
        return std::nullopt;
    return results;
}

// ---- approvals ----

bool ChatViewModel::isSensitive(const QString& shortName, const std::optional<QJsonObject>& input)
{
    return ApprovalGate::isSensitive(shortName, input);
}

void ChatViewModel::handleControlRequest(const QJsonObject& event)
{
    const auto request = obj(event, "request");
    if (!request)
        return;
    const QJsonValue subtype = request->value(QLatin1String("subtype"));
    // A request without a subtype is treated as a question about a tool. One that names another
    // subtype is not handled here.
    if (subtype.isString() && subtype.toString() != QLatin1String("can_use_tool"))
        return;
    const QJsonValue requestIdValue = event.value(QLatin1String("request_id"));
    const QString requestId = requestIdValue.isString() ? requestIdValue.toString() : QString();
    const QString toolName = str(request, "tool_name").value_or(QString());
    const QString toolUseId = str(request, "tool_use_id").value_or(QString());
    const std::optional<QJsonObject> input = obj(*request, "input");
    if (toolName.isEmpty())
        return;
    // Even a call that could be judged at once joins the queue, so it cannot overtake one still
    // being read on a worker.
    m_gateQueue.append(GateCall{requestId, toolUseId, toolName, input});
    passGate();
}

// Prompts go through the gate one at a time, in order of arrival: one that arrives while a long
// one is read on a worker waits behind it, so the answers and the held approvals keep that order.
void ChatViewModel::passGate()
{
    while (!m_gateBusy && !m_gateQueue.isEmpty()) {
        // A copy, because the entry is removed from the queue before the call is answered. Until
        // then it stays at the front, which is where gateJudged expects it.
        const GateCall call = m_gateQueue.first();
        const QString shortName = shortToolName(call.toolName);
        const bool allowAll = VuskSettings::shared().autoApproveAll();
        // Read here, where the settings live; the gate may then run anywhere.
        const ApprovalGate::Places places = ApprovalGate::Places::current();
        // Counts just far enough to learn whether the input is small. Small inputs, and calls
        // without one, are judged right here; larger ones go straight to the worker.
        if (!call.input || textSize(*call.input, kGateInlineChars) <= kGateInlineChars) {
            bool limited = false;
            std::optional<PendingApproval> held;
            {
                // Lives for this block alone, so it covers the inline judgement and nothing that
                // follows.
                const ApprovalGate::SmallBudget small;
                held = judgeCall(call, shortName, allowAll, places, &limited);
            }
            // A judgement that ran into its limit is thrown away, although the input was short.
            // The call stays at the front of the queue and the worker judges it again from the
            // start.
            if (!limited) {
                m_gateQueue.removeFirst();
                answerGate(call, held);
                continue;
            }
        }
        // Reading a value of megabytes takes long enough to freeze the window: a worker reads it,
        // and the engine keeps waiting for the answer meanwhile.
        m_gateBusy = true;
        // Sent along with the work, so the result can be matched to the queue it was started for;
        // dropHeldApprovals raises the counter when it empties that queue.
        const quint64 generation = m_gateGeneration;
        QPointer<ChatViewModel> self(this);
        QThreadPool::globalInstance()->start([self, call, shortName, allowAll, places, generation] {
            std::optional<PendingApproval> held = judgeCall(call, shortName, allowAll, places);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, held = std::move(held)] {
                    if (self)
                        self->gateJudged(generation, held);
                },
                Qt::QueuedConnection);
        });
    }
}

// Uses its arguments and no member, since it runs on the main thread for small calls and on a
// worker for large ones. An absent result means that nobody has to be asked.
std::optional<ChatTypes::PendingApproval> ChatViewModel::judgeCall(const GateCall& call,
                                                                   const QString& shortName, bool allowAll,
                                                                   const ApprovalGate::Places& places,
                                                                   bool* limited)
{
    // A call that changes the app's own settings asks even when every call is let through: it could
    // otherwise turn the gate off for good.
    const std::optional<ApprovalGate::Examined> held = ApprovalGate::examineHeld(
        shortName, call.input,
        [allowAll](const ApprovalGate::Verdict& verdict) {
            return allowAll ? verdict.touchesSettings : verdict.ask;
        },
        places);
    if (limited)
        *limited = held && held->verdict.limited;
    if (!held)
        return std::nullopt;
    const ApprovalGate::Examined& examined = *held;
    PendingApproval approval(call.requestId, call.toolUseId, call.toolName,
                             describeTool(shortName, call.input), examined.detail);
    approval.reasons = examined.reasons;
    approval.reasonCounts = examined.reasonCounts;
    approval.count = examined.count;
    approval.asking = examined.asking;
    approval.size = examined.size;
    return approval;
}

void ChatViewModel::gateJudged(quint64 generation, const std::optional<PendingApproval>& held)
{
    // The prompts were dropped meanwhile (stop, sign-out, the engine's end), each answered then if
    // it could be: this reading comes too late to count.
    if (generation != m_gateGeneration || !m_gateBusy || m_gateQueue.isEmpty())
        return;
    m_gateBusy = false;
    // The front of the queue is the call that was judged. While the gate is busy, new calls join
    // at the end, and the one method that empties the queue also changes the generation tested
    // above.
    answerGate(m_gateQueue.takeFirst(), held);
    passGate();
}

// Takes a finished judgement to its end: an approval is held for the user, and its absence means
// that the engine is told yes at once.
void ChatViewModel::answerGate(const GateCall& call, const std::optional<PendingApproval>& held)
{
    if (held) {
        holdApproval(*held);
        return;
    }
    m_engine->sendControlResponse(call.requestId, call.toolUseId, true);
    setPhase(Phase::acting);
}

void ChatViewModel::holdApproval(PendingApproval approval)
{
    // Copied first, because the approval is moved into the list before the notification needs its
    // summary.
    const QString summary = approval.summary;
    // Just the first held prompt changes what pending returns. Later ones line up behind it, so
    // they need no signal until they move up.
    const bool first = m_approvals->isEmpty();
    m_approvals->append(std::move(approval));
    if (first)
        Q_EMIT pendingChanged();
    setPhase(Phase::waiting);
    // The presenter is optional; without one the window is not brought forward, and the two
    // notifications below still go out.
    if (m_presenter)
        m_presenter->activateApplication();
    InProcessNotifications::shared().post(QString::fromLatin1(InProcessNotifications::kApprovalPending));
    Notifier::shared().notify(QStringLiteral("A Vandrelis precisa da sua aprovação"), summary);
}

void ChatViewModel::respondApproval(bool approve)
{
    // A click can arrive after the prompts were dropped, and then there is nothing to answer.
    if (m_approvals->isEmpty())
        return;
    // A copy, since the entry is removed below. It is the same one that pending shows, so the
    // answer goes to the prompt the user has read.
    const PendingApproval answered = m_approvals->at(0);
    m_engine->sendControlResponse(answered.requestId, answered.toolUseId, approve);
    m_approvals->removeFirst();
    // Goes out after the removal, so a listener that reads pending sees the next prompt or none.
    Q_EMIT pendingChanged();
    // Prompts held behind the answered one keep the agent waiting for the user.
    if (!m_approvals->isEmpty())
        setPhase(Phase::waiting);
    else
        setPhase(approve ? Phase::acting : Phase::thinking);
}

void ChatViewModel::dropHeldApprovals(bool answerDeny)
{
    // Prompts still on their way through the gate end with the held ones, after them (they came
    // later); a reading that comes back for one of them is ignored.
    ++m_gateGeneration;
    m_gateBusy = false;
    // The queue is emptied before any answer is sent, so none of its calls can be handled a second
    // time.
    const QList<GateCall> unread = std::exchange(m_gateQueue, {});
    // Callers pass false when the engine is gone or has just been stopped, and the prompts are
    // then dropped without an answer.
    if (answerDeny) {
        for (const PendingApproval& a : m_approvals->items())
            m_engine->sendControlResponse(a.requestId, a.toolUseId, false);
        for (const GateCall& call : unread)
            m_engine->sendControlResponse(call.requestId, call.toolUseId, false);
    }
    // Calls still on their way through the gate were never shown, so without a held approval the
    // pending value has not changed and no signal is due.
    if (m_approvals->isEmpty())
        return;
    m_approvals->reset();
    Q_EMIT pendingChanged();
}

// ---- account ----

void ChatViewModel::signIn()
{
    // Only an attempt still marked as running blocks a new one. After a failed browser the mark is
    // cleared while the attempt listens on, and the user may start again. m_attempt is emptied
    // before the older attempt is cancelled, so whatever that one reports no longer counts.
    if (m_signingIn)
        return;
    // An earlier attempt may still wait for its address opened by hand: this one replaces it.
    if (std::shared_ptr<SignInAttempt> earlier = std::exchange(m_attempt, nullptr);
        earlier && earlier->cancel)
        earlier->cancel();
    setSignInHelp(QString(), QString());
    setSigningIn(true);
    // Comes last because the coroutine runs at once up to its first wait. It may even finish
    // within this call, and its clearing of the signing-in mark must not be overwritten.
    runSignIn();
}

void ChatViewModel::setSignInHelp(const QString& error, const QString& address)
{
    // Text and address share one signal, which is sent if either of them has changed.
    if (m_signInError == error && m_signInAddress == address)
        return;
    m_signInError = error;
    m_signInAddress = address;
    Q_EMIT signInHelpChanged();
}

void ChatViewModel::setDataFolderProblem(const QString& text)
{
    QString shown = text;
    // An empty string has no first character to change. It is also the value that clears the
    // problem.
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    // Compared after the capital is set, since the stored text has one too; the raw text would
    // look different on each call.
    if (m_dataFolderProblem == shown)
        return;
    m_dataFolderProblem = shown;
    Q_EMIT dataFolderProblemChanged();
}

QCoro::Task<> ChatViewModel::runSignIn()
{
    // The object may be destroyed while the coroutine waits, so members are touched after the wait
    // only once this pointer has been tested.
    QPointer<ChatViewModel> self(this);
    // A local copy, so the function being awaited stays alive even if the member is replaced or
    // the object goes away.
    SignInFlow flow = m_signInFlow;
    auto attempt = std::make_shared<SignInAttempt>();
    m_attempt = attempt;
    // Shared by the callback and the coroutine: it says that the user has already been told of the
    // failure, so the end of the attempt does not tell it again.
    auto endedEarly = std::make_shared<bool>(false);
    // The attempt owns the callback, and a strong pointer inside the callback would make the two
    // keep each other alive forever.
    std::weak_ptr<SignInAttempt> weak = attempt;
    // With no browser, the attempt ends for the user at once; its listener still waits for the
    // address opened by hand.
    attempt->browserFailed = [self, weak, endedEarly](const QString& reason, const QString& address) {
        // The callback counts just once, and only for the attempt that is still current. One that
        // was replaced or cancelled must not write into the pane of its successor.
        const std::shared_ptr<SignInAttempt> current = weak.lock();
        if (!self || !current || *endedEarly || self->m_attempt != current)
            return;
        *endedEarly = true;
        // The chat line gets this short reason, while the pane gets a longer text together with
        // the address to open.
        const QString failure = QStringLiteral("não foi possível abrir o navegador (%1)").arg(reason);
        self->setSignInHelp(
            QStringLiteral("Não foi possível abrir o navegador (%1). Abra este endereço em um "
                           "navegador para entrar:")
                .arg(reason),
            address);
        self->appendMessage(Message(Message::Role::system, QStringLiteral("Login falhou: ") + failure));
        self->setSigningIn(false);
    };
    SignInOutcome outcome;
    if (flow) {
        // Nothing awaits this task: an escaping error would leave the sign-in running for good.
        try {
            outcome = co_await flow(attempt);
        } catch (const std::exception& error) {
            outcome = {false, QString::fromUtf8(error.what())};
        } catch (...) {
            outcome = {false, QStringLiteral("erro desconhecido")};
        }
    } else
        outcome.error = QStringLiteral("o login não está disponível nesta instalação");
    // signIn and reloadAccount take over by changing m_attempt. A coroutine that wakes up after
    // that leaves without touching anything, since the state now belongs to them.
    if (!self || self->m_attempt != attempt)
        co_return;
    m_attempt.reset();
    // Success counts even after the browser failed, since the address may have been opened by
    // hand. It then clears the help text as well.
    if (outcome.ok) {
        setSignInHelp(QString(), QString());
        setAuthenticated(true);
        appendMessage(Message(Message::Role::system, QStringLiteral("✅ Conectado. Pode conversar.")));
    } else if (outcome.showInPane) {
        // Also after a failed browser: the address was opened by hand, and this is news.
        QString shown = outcome.error;
        // The pane shows a full sentence, the chat line the plain reason: "tempo esgotado" becomes
        // "Tempo esgotado." in the pane.
        if (!shown.isEmpty())
            shown[0] = shown[0].toUpper();
        if (!shown.endsWith(QLatin1Char('.')))
            shown += QLatin1Char('.');
        setSignInHelp(shown, QString());
        appendMessage(Message(Message::Role::system, QStringLiteral("Login falhou: ") + outcome.error));
    } else if (*endedEarly) {
        // Told already; the address opened by hand no longer leads anywhere.
        setSignInHelp(m_signInError, QString());
    } else {
        appendMessage(Message(Message::Role::system, QStringLiteral("Login falhou: ") + outcome.error));
    }
    // After a failed browser the mark is already cleared, and the test avoids announcing it twice.
    if (m_signingIn)
        setSigningIn(false);
}

// Looks in the key store again and signs in if a token is there. Returns whether the account is
// signed in; `why` may be null and is written on failure alone.
bool ChatViewModel::reloadAccount(QString* why)
{
    KeychainStore& keychain = KeychainStore::shared();
    const std::optional<QString> token = keychain.oauthToken();
    if (m_isAuthenticated)
        return true;
    if (!token || token->isEmpty()) {
        // An empty lastError means that the store held no key, any other value that reading it
        // failed. Both texts start in lower case, as parts of a sentence the caller completes.
        if (why)
            *why = keychain.lastError().isEmpty()
                       ? QStringLiteral("não encontrou a chave no cofre de senhas que ele usa")
                       : QStringLiteral("não conseguiu ler o cofre de senhas (%1)").arg(keychain.lastError());
        return false;
    }
    // A browser sign-in under way is no longer needed.
    if (std::shared_ptr<SignInAttempt> attempt = std::exchange(m_attempt, nullptr);
        attempt && attempt->cancel)
        attempt->cancel();
    // The attempt cancelled above finds m_attempt changed and does nothing more, so clearing the
    // help text and the signing-in mark falls to this method.
    setSignInHelp(QString(), QString());
    setAuthenticated(true);
    appendMessage(Message(Message::Role::system, QStringLiteral("✅ Conectado. Pode conversar.")));
    if (m_signingIn)
        setSigningIn(false);
    return true;
}

void ChatViewModel::signOut()
{
    // The engine is stopped before the token is cleared, so no turn goes on under an account that
    // is being removed.
    m_engine->panicStop(QStringLiteral("user_signed_out"));
    // Also empties the streaming index before the messages go, so it never points into the cleared
    // list. The result is kept for the last line.
    const TurnEnd end = endTurn(false);
    KeychainStore::shared().clearOAuth();
    setAuthenticated(false);
    m_messages->reset();
    Q_EMIT streamingChanged();
    // An artifact still being read on a worker finds no step with its id after this and is
    // dropped, so it cannot bring back m_currentArtifact, which is emptied below.
    m_stage->reset();
    m_console->reset();
    m_plan->reset();
    m_currentArtifact.reset();
    Q_EMIT currentArtifactChanged();
    setLastRunSummary(std::nullopt);
    setActivity(AgentActivity());
    // Seen above the outcome of the next sign-in: what the user had under way did not run.
    reportTurnEnd(end, QStringLiteral("Execução interrompida."));
}
