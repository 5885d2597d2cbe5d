// Finding the scripts one command hands to a shell (scriptsGiven), one road for each way a command
// hands one on. ShellGiven.cpp: the shells themselves and what they read (their "-c", their
// standard input), the builtins that read a script in the same shell (eval, source, trap), and
// the makefile make reads. ShellGivenPrograms.cpp: the programs that pass a script to a shell or run a
// command of their own (su and runuser, flock, find -exec) and those the reader does not know.
// Internal to the shell reader.
#pragma once

#include "ShellNested.h"

#include <optional>

namespace ApprovalGate::shell {

// A word as one shell word: single-quoted, each ' written as '\''.
void appendQuoted(QString& text, const QString& word);

// The scripts the command at `index` of `commands` gives, appended to `into` (see scriptsGiven).
class Given
{
public:
    Given(const QList<ShellCommand>& commands, qsizetype index, const Environment* env,
          QList<GivenScript>& into, const QString& home = QString(), ReadBudget* budget = nullptr)
        : commands(commands), index(index), env(env), into(into), home(home), budget(budget)
    {
    }

    void run();

    static QStringView baseName(const QString& word);
    // Whether the program named is sh, bash or one of their kin.
    static bool isShell(QStringView name);
    // The words from `from` on as positional parameters: open where a run decides any of them.
    static Value parametersFrom(const QList<ShellWord>& words, qsizetype from);
    // The scripts of `into` from `from` on that dash (sh here) reads otherwise than bash, added
    // again to be read as dash reads them.
    static void asPosix(QList<GivenScript>& into, qsizetype from);

private:
    // How many programs that run others (find -exec, flock FILE, busybox) are followed in one command.
    static constexpr int kMaxHops = 8;

    const QList<ShellCommand>& commands;
    qsizetype index;
    const Environment* env; // what the text wrote to files, and its variables; none: nothing known
    QList<GivenScript>& into;
    QString home;       // where the shell starts working, for the paths of files the text wrote
    ReadBudget* budget; // what looking through those files draws on

    void addWord(const ShellWord& word);

    // -- ShellGiven.cpp --
    // The road the program at `program` of `words` takes (`appends`: xargs runs it, adding words).
    void given(const QList<ShellWord>& words, qsizetype program, bool appends, int hops);
    // sh, bash and their kin, and "busybox sh".
    void shellRun(const QList<ShellWord>& words, qsizetype program, QStringView name, bool appends);
    void busybox(const QList<ShellWord>& words, qsizetype program, bool appends);
    void shell(const QList<ShellWord>& words, qsizetype i, bool appends);
    void commandOption(const QList<ShellWord>& words, qsizetype i, bool operand, bool appends);
    void standardInputShell(const QList<ShellWord>& words, qsizetype i, bool fromInput, bool operand);
    void standardInputScripts();
    void fileScripts(const ShellWord& path);
    static bool timeAsProgram(QString& text);
    // eval, source and trap: scripts the shell that reads the command reads itself.
    void eval(const QList<ShellWord>& words, qsizetype program);
    void source(const QList<ShellWord>& words, qsizetype program);
    void trap(const QList<ShellWord>& words, qsizetype program);
    void make(const QList<ShellWord>& words, qsizetype program);
    void sameShell(qsizetype from, const std::optional<Value>& parameters);

    // -- ShellGivenPrograms.cpp --
    void runs(const QList<ShellWord>& words, qsizetype from, qsizetype to, int hops);
    void su(const QList<ShellWord>& words, qsizetype i);
    void flock(const QList<ShellWord>& words, qsizetype i, int hops);
    void shellScript(const ShellWord& script);
    void find(const QList<ShellWord>& words, qsizetype i, int hops);
    void unknown(const QList<ShellWord>& words, qsizetype program, int hops);
};

} // namespace ApprovalGate::shell
