// Scripts a command hands to a shell to read (sh -c '…', eval's words, a trap's action, text
// piped or here-documented into a shell, an alias's body): which ones a command gives, and the
// reading that puts their commands after it. Internal to the gate; not installed.
#pragma once

#include "ShellReaderParts.h"

namespace ApprovalGate::shell {

// How deep scripts may nest in scripts ("bash -c \"eval '…'\""). Deeper, a script is not read and
// the reading reports ReadLimits::depth.
constexpr int kMaxScripts = 8;
// What reading a script's text takes from the budget's code units, per code unit of it: reading a
// text again costs about what the words made of it do, and the budget holds 16 code units per
// code unit of the outer text, so all scripts together read about twice that text at the most
// (past it the budget is spent and the call asks). A text piped into a shell is read twice, joined
// by blanks and by line ends; "eval eval eval …" reads its rest again at each level.
constexpr qsizetype kScriptCost = 8;

// A script a command gives a shell, and the piece of the read text that holds it (the word, or
// the words from the first to the last, or a here-document's body).
struct GivenScript
{
    QString text;
    qsizetype at = 0;
    qsizetype end = 0;
    // Read by a shell of its own ("sh -c", a pipe into bash), which sees only the variables
    // exported to it; else by the same shell (eval, source, a trap's action, an alias, a function).
    bool child = true;
    // The positional parameters it is run with ("sh -c SCRIPT $0 $1 …", "bash -s A B", a function's
    // arguments), where they are given; none: those of the shell it runs in.
    std::optional<QStringList> parameters;
    // The aliases it is the body of: bash expands none of them in it again.
    QStringList aliases;
};

// The scripts the command at `index` of `commands` gives a shell to read: the argument of "-c" of
// a shell (also as su, runuser and flock pass it to one, and as find -exec and xargs run one),
// eval's words joined by blanks, a trap's action, and what a shell reading its standard input is
// fed (here-strings, here-document bodies, the words and fed texts of the command piped into it).
// `every`: the reading is every way, which reads each line of a script alone already. Aliases and
// functions are not here: they depend on the commands before (Reader::nestedScripts keeps them).
void scriptsGiven(const QList<ShellCommand>& commands, qsizetype index, bool every, QList<GivenScript>& into);

// What "printf FORMAT ARGS…" writes, the format at `from` (empty with -v: it writes a variable),
// and what "echo ARGS…" writes when given options or a backslash (else empty: the words joined by
// blanks are read already), the words from `from` on (ShellWritten.cpp).
QString printfOutput(const QList<ShellWord>& words, qsizetype from);
QString echoOutput(const QList<ShellWord>& words, qsizetype from);

} // namespace ApprovalGate::shell
