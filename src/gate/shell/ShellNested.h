// Scripts a command hands to a shell to read (sh -c '…', eval's words, a trap's action, text
// piped or here-documented into a shell, an alias's body): which ones a command gives, and the
// reading that puts their commands after it. Internal to the gate; not installed.
#pragma once

#include "ShellReaderParts.h"

#include <optional>

namespace ApprovalGate::shell {

// How deep scripts may nest in scripts ("bash -c \"eval '…'\""). Deeper, a script is not read and
// the reading reports ReadLimits::depth.
constexpr int kMaxScripts = 8;
// How many trap actions a reading keeps; more leave it limited.
constexpr qsizetype kMaxTraps = 16;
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
    // arguments), where they are given (open where a run decides one of them); none: those of the
    // shell it runs in.
    std::optional<Value> parameters;
    // The aliases it is the body of: bash expands none of them in it again.
    QStringList aliases;
    // It may be no script at all (a word of a program the reader does not know): a program it
    // names by no name the text gives is no limit there.
    bool speculative = false;
    // Read as dash reads it (sh on Debian): no brace expansion.
    bool posix = false;
    // The body of a function the text defines, called: what it makes local ends with it.
    bool function = false;
    // A file the text wrote more ways than were kept (Environment::lostFiles): no text to read, and
    // the reading reaches ReadLimits::values.
    bool lost = false;
    // What the text writes into a file, read where it is written (ShellCommand::written):
    // in a shell that holds nothing of the text's, and whatever it cannot read is no limit.
    bool written = false;
    // `at` and `end` are places in the outermost text (ReadBudget::top), not in the script being
    // read: a function's body, a trap's action, which may be given by another script than the one
    // they run in.
    bool placed = false;
    // Where it is made from the lines of the read text (`at` and `end` on them, LineFrom::script
    // ascending) rather than written there: each command stands on the line it comes from.
    QList<LineFrom> lines;
};

// The scripts the command at `index` of `commands` gives a shell to read: the argument of "-c" of
// a shell (also as su, runuser and flock pass it to one, and as find -exec and xargs run one),
// eval's words joined by blanks, a trap's action, and what a shell reading its standard input is
// fed (here-strings, here-document bodies, what the commands piped into it write). Aliases and
// functions are not here: they depend on the commands before (Reader::nestedScripts keeps them).
// `env`, when given, says what the text wrote to files: a file source reads is read in the shell
// that sources it, and make reads a makefile the text wrote again with the variables its command
// line and environment give (what a file holds is read where it is written: Reader::writtenScripts).
// (ShellGiven.cpp, ShellGivenPrograms.cpp)
// `home` and `budget` serve to find those files by the paths the command names (writtenFiles).
void scriptsGiven(const QList<ShellCommand>& commands, qsizetype index, QList<GivenScript>& into,
                  const Environment* env = nullptr, const QString& home = QString(), ReadBudget* budget = nullptr);

// The files the text wrote, found by the paths commands name wherever the shell works
// (ShellFiles.cpp). A path is made whole before it is compared: against the folder the shell works
// in (cd, pushd and popd move it; the engine starts in the home folder), its "." and ".." taken
// away ("~" and $HOME the reader has expanded already). Where the folder may be one only a run
// decides, a relative path is compared by how it ends: the file may be any whose path ends so.

// `path` made whole against `folder` where it is relative: "." and ".." taken away, repeated "/"
// joined. With no folder a relative path stays relative, its leading ".." kept.
QString wholePath(QStringView folder, QStringView path);
// The folders the shell may be working in, each whole; `unknown` set where it may be one only a
// run decides.
QStringList workingFolders(const Environment& env, const QString& home, bool* unknown);
// The keys of Environment::files that a file the text writes by `path` is kept by: the path made
// whole against each folder the shell may work in, and as it stands (made whole against none)
// where that folder may be one only a run decides. A process substitution goes by its text.
QStringList filePaths(QStringView path, const Environment& env, const QString& home);
// The keys of the files the text wrote that `path` may name: those it is kept by, and, where
// either path is relative, those whose path ends in the other (past its leading ".."). Looking
// through all of them draws on `budget`.
QStringList writtenFiles(QStringView path, const Environment& env, const QString& home, ReadBudget* budget);
// The values of the working folder (workingFolderName()) after the cd, pushd or popd at `program`
// of `c`, where it runs: an open value where only a run decides where it goes.
QList<Value> movedFolders(const ShellCommand& c, qsizetype program, const Environment& env, const QString& home);
// Whether a text may be a makefile: a line led by a tab, a $(shell …) or a "VAR != CMD".
bool makefileLike(QStringView text);
// The shell lines make runs from `makefile`: its recipe lines (led by a tab, or after ";" on a
// rule's line) without the "@", "-" and "+" make reads first, $(shell CMD) anywhere, the value of
// "VAR != CMD"; each with make's variables expanded: those `given` (make's command line) over
// those the makefile assigns, over those of its `environment`.
// With `from`, where each line it gives comes from (LineFrom).
QString recipeLines(QStringView makefile, const QHash<QString, QString>& given = {},
                    const QHash<QString, QString>& environment = {}, QList<LineFrom>* from = nullptr);
// The same, made once for a makefile and variables among the last the reading made them for
// (ReadBudget::recipes); made anew without a budget.
QString recipeLines(const QString& makefile, const QHash<QString, QString>& given,
                    const QHash<QString, QString>& environment, ReadBudget* budget,
                    QList<LineFrom>* from = nullptr);
// The scripts of a package.json's "scripts", which npm, yarn and pnpm hand to sh, each with where
// its string stands in the JSON text (-1 where that is not found).
QList<ProgramScript> packageScripts(const QString& json);

// What "printf FORMAT ARGS…" writes, as bash's builtin writes it, its options from `from` (the
// first word after the program; "--" ends them), a byte that is no part of a whole UTF-8
// character as one U+FFFD: a null string where it cannot tell, with `untold` set (%n, more than
// kMaxWritten bytes, a precision over a word that holds U+FFFD), or where only a run decides
// (%(…)T, `untold` left false); an empty one where bash refuses the options, and with -v, which
// writes to a variable (printfStored). An error in the format ends what is written there, as bash
// ends it. Parts of open words (ShellWord::open) stand as written, as the reader takes them
// everywhere. `dash`: as dash's printf writes, which has no %q and decodes no \x, \u, \U, \E
// or \?.
// What bash's echo writes (with its line end), the words from `from` on: its options -n, -e and -E
// (grouped too), the words joined by blanks, their escapes decoded after -e. A null string where a
// word is no text.
// (ShellWritten.cpp)
constexpr qsizetype kMaxWritten = qsizetype(1) << 20;
QString printfOutput(const QList<ShellWord>& words, qsizetype from, bool dash = false, bool* untold = nullptr);
QString echoOutput(const QList<ShellWord>& words, qsizetype from);
// What dash's echo (sh's on Debian) writes: every word's escapes decoded, "-n" its only option.
// Nothing where a word is no text.
QString dashEchoOutput(const QList<ShellWord>& words, qsizetype from);

// What "printf -v NAME FORMAT ARGS…" stores in NAME.
struct PrintfStore
{
    QString name;       // as written: a name, or one with a subscript
    QString value;      // up to the first NUL written, as bash stores it
    bool known = false; // false: only a run decides what it stores (as where printfOutput is null)
    bool open = false;  // a word it was made of is open (ShellWord::open): those parts stand as written
};
// What the printf whose options start at `from` stores with -v; nothing where it stores nothing
// (no -v, a name or an option bash refuses, no format).
std::optional<PrintfStore> printfStored(const QList<ShellWord>& words, qsizetype from);

} // namespace ApprovalGate::shell
