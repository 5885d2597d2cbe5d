#pragma once

#include "ApprovalGate.h"
#include "GateCommands.h"
#include "GateSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

// The gate's reading of one call: what made it ask, and, for a held call, why in words and on
// which lines of its command.
namespace ApprovalGate {

struct Reading
{
    Verdict verdict;
    QStringList reasons;
    // For each reason, how many more lines of its shape ask ("e mais 398 parecidas"), or empty.
    QStringList reasonCounts;
    // When more shapes asked than the reasons name: "401 linhas pedem confirmação, 401 diferentes",
    // and every line that asks, each once with its number, for the box to show first.
    QString countLine;
    QString listed;
    // How many lines ask ("11 linhas pedem confirmação"), or empty when no line of the value does.
    QString askingLine;
    // The field whose lines were searched, and which of its lines hold a match.
    QString examinedKey;
    QList<bool> hitLines;
    // Fields that alone made the call ask (a guarded path, "op", "mode").
    QStringList hitFields;
    bool nameHit = false;
    // What a long line of the box is searched for when it is cut.
    QList<const CommandText*> commandRules;
    bool commandNamesGuarded = false;
    // Where the commands end that the guard judged to name a guarded place (read for the banner).
    QList<qsizetype> guardedEnds;
    // Where the reading of the command stopped short of bash's: such a call asks, and is taken to
    // reach the settings, since what was not read may.
    ReadLimits limits;
};

inline const QString kAsksFor = QStringLiteral("Pede confirmação por: ");

// The reason of a call whose command could not be read in full, naming what stopped the reading.
QString unreadReason(const ReadLimits& limits);

// Reads the examined value into reasons: for each command text that matched, and for a command
// that names the app's settings, the lines it matched on.
void explain(Reading& r, const QString& value, Scan& whole, const GuardedPlaces* guarded,
             const Places& places, bool host);

// A reason's piece of its line: the match with a little of the line before it and more after.
QString reasonPiece(const QString& line, qsizetype at);

} // namespace ApprovalGate
