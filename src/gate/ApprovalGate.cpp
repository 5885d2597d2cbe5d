#include "ApprovalGate.h"

#include "DataFolder.h"
#include "GateBox.h"
#include "GateReasons.h"
#include "JsonField.h"
#include "VuskSettings.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

namespace ApprovalGate {

namespace {

using JsonField::str;

// The gate's tests, in their order: the tool's name, schedule and calendar operations, the command
// texts, host mode; and the app's own settings. With `why`, the reasons and the lines too.
Reading read(const QString& shortName, const std::optional<QJsonObject>& input, bool why,
             const Places& places, const std::function<bool(const Verdict&)>& held = {})
{
    Reading r;
    const QString name = shortName.toLower();
    static const char* nameKeywords[] = {"send",    "delete", "remove", "buy", "pay",
                                         "publish", "trash",  "empty",  "kill"};
    for (const char* k : nameKeywords) {
        if (name.contains(QLatin1String(k))) {
            r.verdict.ask = r.nameHit = true;
            r.reasons << kAsksFor + QStringLiteral("o nome da ferramenta contém `%1`").arg(QLatin1String(k));
        }
    }
    const auto opText = str(input, "op");
    const QString op = opText ? opText->toLower() : QString();
    if (opText && name.contains(QLatin1String("schedule")) &&
        (op == QLatin1String("create") || op == QLatin1String("cancel"))) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("op");
        r.reasons << kAsksFor + QStringLiteral("cria ou cancela uma tarefa agendada");
    }
    if (opText && name.contains(QLatin1String("calendar")) &&
        (op == QLatin1String("create") || op == QLatin1String("delete"))) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("op");
        r.reasons << kAsksFor + QStringLiteral("cria ou apaga um evento da agenda");
    }
    const auto commandValue = str(input, "command");
    std::optional<QString> scriptValue;
    if (!commandValue)
        scriptValue = str(input, "script");
    const QString value = commandValue.value_or(scriptValue.value_or(QString()));
    r.examinedKey = commandValue  ? QStringLiteral("command")
                    : scriptValue ? QStringLiteral("script")
                                  : QString();
    // The verdict alone needs no more than one match; the settings are looked at in any case,
    // since they ask even when every other call is let through.
    // Everything the call leads the reader to read draws on one budget, sized by its text.
    const CallBudget call(value.size(), places.home.size());
    // One reading of the text serves the command texts and the settings guard.
    Scan whole(QStringView(value), why, places.home);
    // The app's own settings: only a write to them, or a command that names them, is looked at
    // further (the paths are asked of the file system).
    const std::optional<QString> written = writtenFile(shortName, input, places);
    std::optional<GuardedPlaces> guarded;
    if (written || !value.isEmpty())
        guarded = guardedPlaces(places);
    // A long text is read on a thread of its own; the guard then judges its commands on another
    // as soon as they are read, while the command texts are looked for here.
    struct Guarded
    {
        bool named = false;
        QList<qsizetype> ends; // with `why`: where each command that names the settings ends
    };
    // `read` gives the commands and whether their reading reached a limit, once it is done: the
    // guard looks at what the text alone tells before it asks.
    using Read = std::pair<const QList<ShellCommand>*, bool>;
    const auto guard = [&value, &places, why](const GuardedPlaces& g, const std::function<Read()>& read) {
        Guarded out;
        out.named = namesGuarded(value, g, places, [&]() -> const QList<ShellCommand>* {
            // A reading that reached a limit settles the verdict (below): only the banner still
            // wants to know which commands name the settings.
            const auto [commands, limited] = read();
            return why || !limited ? commands : nullptr;
        }, why ? &out.ends : nullptr);
        return out;
    };
    std::future<Guarded> guarding;
    // What the scan holds is let go once the verdict is made, past the guard's thread.
    const auto letGo = qScopeGuard([&whole] { whole.letGo(); });
    if (!value.isEmpty() && whole.reading.valid()) {
        guarding = std::async(std::launch::async, [guard, reading = whole.reading, &g = *guarded,
                                                   call = CallBudget::shared()] {
            const CallBudget stand(call);
            return guard(g, [&reading] {
                const auto& [commands, reached] = reading.get();
                return Read{&commands, reached.any()};
            });
        });
    }
    if (why) {
        // With the reasons asked for, every command text is searched in full (on a long text, on
        // a few threads at once).
        const QList<CommandText>& rules = commandTexts();
        std::vector<char> hit(size_t(rules.size()), 0);
        whole.searchEach(rules.size(), [&](qsizetype i) { hit[size_t(i)] = !commandHits(rules[i], whole, 1).isEmpty(); });
        for (qsizetype i = 0; i < rules.size(); ++i) {
            if (hit[size_t(i)]) {
                r.verdict.ask = true;
                r.commandRules << &rules[i];
            }
        }
    } else if (!r.verdict.ask) {
        // The first command text found settles it; on a long text they are looked for on a few
        // threads at once, each past the first found skipped.
        const QList<CommandText>& rules = commandTexts();
        std::atomic<bool> found{false};
        whole.searchEach(rules.size(), [&](qsizetype i) {
            if (!found.load(std::memory_order_relaxed) && !commandHits(rules[i], whole, 1).isEmpty())
                found.store(true, std::memory_order_relaxed);
        });
        r.verdict.ask = found.load();
    }
    const bool host = str(input, "mode") == QStringLiteral("host");
    if (host) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("mode");
    }

    if (written && insideGuarded(*written, *guarded)) {
        r.verdict.touchesSettings = true;
        r.hitFields << QStringLiteral("file_path") << QStringLiteral("notebook_path");
    }
    if (!value.isEmpty()) {
        const QList<ShellCommand>& commands = whole.commandsRun();
        Guarded found = guarding.valid() ? guarding.get()
                                         : guard(*guarded, [&] { return Read{&commands, whole.limits.any()}; });
        if (found.named) {
            r.verdict.touchesSettings = true;
            r.commandNamesGuarded = true;
        }
        r.guardedEnds = std::move(found.ends);
        // A limit of the reading leaves part of the command unread, and what was not read may do
        // anything: the call asks, and a scheduled run refuses it.
        r.limits = whole.limits;
        // A reading that found the call's budget spent and could only fail closed (a shell's
        // script read to learn what it does with its parameters) has no limits of its own to give.
        r.limits.budget = r.limits.budget || CallBudget::spentReadingNoted();
        if (r.limits.any())
            r.verdict.touchesSettings = r.verdict.limited = true;
    }
    r.verdict.ask = r.verdict.ask || r.verdict.touchesSettings;
    if (!why || (held && !held(r.verdict)))
        return r;
    explain(r, value, whole, guarded ? &*guarded : nullptr, places, host);
    return r;
}

} // namespace

QString shortToolName(const QString& name)
{
    QString s = name;
    s.remove(QStringLiteral("mcp__qx-vusk__"), Qt::CaseSensitive);
    return s;
}

Places Places::current()
{
    const VuskSettings& settings = VuskSettings::shared();
    return Places{settings.fileName(), DataFolder::path(), QDir::homePath(), settings.fallbackFiles()};
}

Verdict verdict(const QString& shortName, const std::optional<QJsonObject>& input, const Places& places)
{
    return read(shortName, input, false, places).verdict;
}

std::optional<QString> refusedWhenHeadless(const QString& toolName, const std::optional<QJsonObject>& input,
                                           const Places& places)
{
    if (!verdict(shortToolName(toolName), input, places).touchesSettings)
        return std::nullopt;
    return QStringLiteral("pode alterar as configurações do app");
}

namespace {

Examined examined(const QString& shortName, const std::optional<QJsonObject>& input, const Reading& r,
                  const Places& places)
{
    return Examined{r.verdict,    r.reasons,    r.reasonCounts,
                    r.countLine,  r.askingLine, detailOf(shortName, input, r, places),
                    sizeOf(input)};
}

} // namespace

Examined examine(const QString& shortName, const std::optional<QJsonObject>& input, const Places& places)
{
    return examined(shortName, input, read(shortName, input, true, places), places);
}

std::optional<Examined> examineHeld(const QString& shortName, const std::optional<QJsonObject>& input,
                                    const std::function<bool(const Verdict&)>& held, const Places& places)
{
    const Reading r = read(shortName, input, true, places, held);
    if (!held(r.verdict))
        return std::nullopt;
    return examined(shortName, input, r, places);
}

} // namespace ApprovalGate
