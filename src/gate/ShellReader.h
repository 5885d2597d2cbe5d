#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A shell script read as bash reads it before running anything: the simple commands it runs, each
// with the words bash passes to the program, after quote removal, brace expansion and tilde
// expansion. What only a run decides (variables, globs, the output of a command substitution) is
// left as written; where the text itself says what a variable may hold (a default's word, a loop's
// words), the command is also read with that in its place. Nothing here runs anything.
namespace ApprovalGate {

// One word as bash passes it, and the piece of the read text it came from (the same piece for
// every word a brace expansion makes of it).
struct ShellWord
{
    QString text;
    qsizetype at = 0;  // where its source word starts in the read text
    qsizetype end = 0; // where it ends (one past its last code unit)
};

// One simple command. Assignments before the program and redirections are no words of it; the
// targets of its redirections are kept apart, since they name files the command reads or writes.
struct ShellCommand
{
    QList<ShellWord> words;
    QList<ShellWord> assignments;  // "NAME=value" as written after quote removal, tilde expanded
    QList<ShellWord> redirections; // each target word (a here-document's body is none)
};

// Where a reading stops short of what bash would do. A call whose reading reached any of these is
// not known in full, and so it asks (and may reach the app's settings).
struct ReadLimits
{
    bool braces = false;     // a word past its cap of brace words, of defaults read through or of
                             // loop words: the rest of it kept as written
    bool depth = false;      // nesting deeper than the reader follows: kept as text
    bool budget = false;     // the words and text the whole reading may make ran out
    bool fileSystem = false; // the settings guard's file-system look-ups ran out
    bool pattern = false;    // a glob the settings guard could not match in full

    bool any() const { return braces || depth || budget || fileSystem || pattern; }
    void add(const ReadLimits& o)
    {
        braces |= o.braces;
        depth |= o.depth;
        budget |= o.budget;
        fileSystem |= o.fileSystem;
        pattern |= o.pattern;
    }
};

// The commands of `text` in the order bash starts them: a command substitution, process
// substitution or backquoted command before the command whose words hold it; the bodies of
// functions, loops and conditions as if each ran once. `home` stands for an unquoted "~" at the
// start of a word (and after "=" or ":" in an assignment). A text bash would stop at (an unclosed
// quote, a missing "fi") is read to its end as far as it goes.
QList<ShellCommand> readShell(QStringView text, const QString& home, ReadLimits* limits = nullptr);

// Every way the text can be read, one after the other: as bash reads it, and each line of it on its
// own (as a line reads where an earlier quote, comment or line end was taken otherwise: a quote in a
// comment, a backslash before a line end, a here-document left open). Offsets are in `text`.
// `limits`, when given, gains every limit the reading reached.
QList<ShellCommand> readShellEveryWay(QStringView text, const QString& home, ReadLimits* limits = nullptr);

// The word at which the program a simple command runs stands, past what only runs the word after
// it: "env" (with its options and assignments), "command", "builtin", "exec", "nohup", "time",
// "xargs" (with their options), nested in any order. words.size() when nothing is left to run.
// `appends`, when given, is set when an "xargs" stands before it: the program then gets more words
// than the command holds, after them.
qsizetype programIndex(const ShellCommand& command, bool* appends = nullptr);

// The value of a $'…' quote's body as bash decodes it (\n, \xHH, octal, \u, \U, \cX, …; the
// string ends at a decoded NUL).
QString decodedAnsiQuote(QStringView body);

} // namespace ApprovalGate
