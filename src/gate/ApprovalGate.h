#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The approval gate's reading of one tool call: whether it asks the user, why, and what the
// approval box shows of it. Every answer comes from the same tests, so the reasons name exactly
// what made the call ask.
namespace ApprovalGate {

struct Verdict
{
    // The call waits for the user (unless every call is let through).
    bool ask = false;
    // The call writes the app's own settings, its data folder or the engine's settings (which
    // live there), or a shell command names them, or could not be read in full (what was not read
    // may reach them). Such a call asks even when the user lets every
    // call through: otherwise a call could turn the gate off for good.
    bool touchesSettings = false;
    // The reading of its command reached one of its limits (and so it asks).
    bool limited = false;
};

// Where the app keeps what only it may change, read where the app's settings live (the GUI
// thread); the gate's functions may then run on any thread.
struct Places
{
    QString settingsFile;
    QString dataFolder;
    // The home folder, which is also the engine's working folder.
    QString home;
    // The files the settings are read from when the settings file lacks one, besides the
    // maker-wide file beside it: the app's file and the maker-wide file under each system
    // configuration folder (see VuskSettings::fallbacksFor).
    QStringList settingsFallbacks;

    static Places current();
};

// A tool's name without the prefix of the app's own bridge ("mcp__qx-vusk__"), wherever it stands.
QString shortToolName(const QString& name);

// Cheap: the verdict only, without looking for lines.
Verdict verdict(const QString& shortName, const std::optional<QJsonObject>& input,
                const Places& places = Places::current());
inline bool isSensitive(const QString& shortName, const std::optional<QJsonObject>& input)
{
    return verdict(shortName, input).ask;
}

// A scheduled run has no one to ask: there a call that would change the app's settings is refused,
// and this says why ("pode alterar as configurações do app", told to the engine). None for every other
// call, which the run approves. The tool name as the engine sends it.
std::optional<QString> refusedWhenHeadless(const QString& toolName, const std::optional<QJsonObject>& input,
                                           const Places& places = Places::current());

struct Examined
{
    Verdict verdict;
    // One line each, marks applied: "Pede confirmação por: `rm -rf` — linha 502: `rm -rf ~/x`".
    QStringList reasons;
    // For each reason, the count of further lines of the same shape it stands for ("e mais 398
    // parecidas", also at the reason's end), or empty: the banner never lets it be cut off.
    QStringList reasonCounts;
    // When more shapes of line asked than the reasons name: "401 linhas pedem confirmação, 401
    // diferentes" (and the box then lists every line that asks first); else empty.
    QString count;
    // How many lines of the value ask ("11 linhas pedem confirmação"), or empty when none does: the
    // banner says it, with how many reasons follow, when they do not all fit its first screen.
    QString asking;
    // The whole call as the box shows it (see ChatPendingApproval::detail).
    QString detail;
    // How big the call's values are: "502 linhas · 1.021 caracteres".
    QString size;
};

Examined examine(const QString& shortName, const std::optional<QJsonObject>& input,
                 const Places& places = Places::current());
// One reading for a call that may be held: the verdict, and only when `held` says the call waits
// for the user with it, what the banner shows (else none), without reading the value twice.
std::optional<Examined> examineHeld(const QString& shortName, const std::optional<QJsonObject>& input,
                                    const std::function<bool(const Verdict&)>& held,
                                    const Places& places = Places::current());

// Tool names and keys keep their first and last characters beyond these.
constexpr int kNameHead = 3000;
constexpr int kNameTail = 1000;
// A detail up to this many code units is shown whole; a longer one keeps its first kHead and last
// kTail characters and every line that holds a match, with a line of context on either side.
constexpr qsizetype kDetailBound = 100000;
constexpr int kHead = 8000;
constexpr int kTail = 2000;
// A reason line shows this many characters (as drawn) of its line around the match.
constexpr int kReasonWindow = 100;
// How much of the line the piece keeps before the match.
constexpr int kReasonLead = 16;
// The reasons name up to this many shapes of line for each rule; more make the count line show.
constexpr int kShapesShown = 3;

} // namespace ApprovalGate
