#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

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
    // live there), or a shell command names them. Such a call asks even when the user lets every
    // call through: otherwise a call could turn the gate off for good.
    bool touchesSettings = false;
};

// Cheap: the verdict only, without looking for lines.
Verdict verdict(const QString& shortName, const std::optional<QJsonObject>& input);
inline bool isSensitive(const QString& shortName, const std::optional<QJsonObject>& input)
{
    return verdict(shortName, input).ask;
}

struct Examined
{
    Verdict verdict;
    // One line each, marks applied: "Pede confirmação por: `rm -rf` — linha 502: `rm -rf ~/x`".
    QStringList reasons;
    // The whole call as the box shows it (see ChatPendingApproval::detail).
    QString detail;
    // How big the call's values are: "502 linhas · 1.021 caracteres".
    QString size;
};

Examined examine(const QString& shortName, const std::optional<QJsonObject>& input);

// Tool names and keys keep their first and last characters beyond these.
constexpr int kNameHead = 3000;
constexpr int kNameTail = 1000;
// A detail up to this many code units is shown whole; a longer one keeps its first kHead and last
// kTail characters and every line that holds a match, with a line of context on either side.
constexpr qsizetype kDetailBound = 100000;
constexpr int kHead = 8000;
constexpr int kTail = 2000;
// A reason line shows about this many characters of its line around the match.
constexpr int kReasonWindow = 100;
// How much of the line the piece keeps before the match.
constexpr int kReasonLead = 16;

} // namespace ApprovalGate
