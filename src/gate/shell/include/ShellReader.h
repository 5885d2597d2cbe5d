#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// A shell script read as bash reads it before running anything: the simple commands it runs, each
// with the words bash passes to the program, after quote removal, brace expansion and tilde
// expansion. What only a run decides (variables, globs, the output of a command substitution) is
// left as written; where the text itself says what a variable may hold (a default's word, a loop's
// words), the command is also read with that in its place. Nothing here runs anything.
namespace ApprovalGate {

namespace shell {
// What git finds given before a command in the text it stands in: the GIT_ variables the shell
// set, and the settings they give. The reader keeps it; readGit and programScripts read it.
struct GitEnvironment;
} // namespace shell

// One word as bash passes it, and the piece of the read text it came from (the same piece for
// every word a brace expansion makes of it).
struct ShellWord
{
    QString text;
    qsizetype at = 0;  // where its source word starts in the read text
    qsizetype end = 0; // where it ends (one past its last code unit)
    // Part of its text is what only a run decides, kept as written: a command's output ("$(…)",
    // "`…`", "<(…)"), a variable the text does not give a value, an arithmetic result.
    bool open = false;
    // An unquoted *, ? or [ … ] stands in it: bash may put the names of files that match in its place.
    bool pattern = false;
    // It expands a value a loop grows past the rounds the reader follows: what it holds is one of
    // some of the values it may take (a limit where it decides what runs, see ReadLimits::rounds).
    bool unbounded = false;
};

} // namespace ApprovalGate

// Its text is a shared pointer to the characters: a list of words grows by moving their bytes.
Q_DECLARE_TYPEINFO(ApprovalGate::ShellWord, Q_RELOCATABLE_TYPE);

namespace ApprovalGate {

// One simple command. Assignments before the program and redirections are no words of it; the
// targets of its redirections are kept apart, since they name files the command reads or writes.
struct ShellCommand
{
    QList<ShellWord> words;
    QList<ShellWord> assignments;  // "NAME=value" as written after quote removal, tilde expanded
    QList<ShellWord> redirections; // each target word (a here-document's body is none)
    // What it reads on its standard input as written in the text: here-string words, and
    // here-document bodies (a quoted delimiter's as written, an unquoted one's with its line
    // continuations joined and \$ \` \\ unescaped, substitutions left as written).
    QList<ShellWord> fed;
    // How each of `redirections` is opened, in their order.
    enum RedirectionMode : char {
        kRead = 'r',       // <
        kWrite = 'w',      // > >| &> >&FILE: the standard output into a file, made anew
        kAppend = 'a',     // >> &>>
        kOther = 'o',      // 2> 3>> …: another descriptor's output into a file
        kReadWrite = 'b',  // <>
        kDuplicate = 'd',  // >&2 <&0 and the like: no file
        kHereString = 's', // <<< (also among `fed`)
    };
    QByteArray redirectionModes;
    bool piped = false;     // its output goes into the next command of a pipeline ("|", "|&")
    bool fedByPipe = false; // its input comes from the command before it in a pipeline
    bool inputRedirected = false; // its standard input is a file, a here-document or a here-string
    // Read from what the text writes into a file, where it writes it, as the script (the makefile,
    // package.json) whatever runs it later may take it for: its table programs count, and nothing
    // else (no limit, no write of the settings).
    bool written = false;
    // Read from a function's body or a trap's action, which may run in a script other than the
    // one that gives it: its words stand where that one holds them in the text read already, and a
    // script it runs in moves them no more.
    bool placed = false;
    // For a command that may run git: what the commands before it in the text give git (shared by
    // the commands it does not change for), or none.
    std::shared_ptr<const shell::GitEnvironment> git;
};

} // namespace ApprovalGate

// Its lists and its shared pointer hold no pointer into themselves: a list of commands grows by
// moving their bytes, not each command.
Q_DECLARE_TYPEINFO(ApprovalGate::ShellCommand, Q_RELOCATABLE_TYPE);

namespace ApprovalGate {

// Where a reading stops short of what bash would do. A call whose reading reached any of these is
// not known in full, and so it asks (and may reach the app's settings).
struct ReadLimits
{
    bool braces = false;     // a word past its cap of brace words, or more files, variables or
                             // traps than the reader keeps track of: the rest kept as written
    bool values = false;     // a variable or a file that may hold more values than the reader keeps
                             // (a loop or choices that multiply them), or a value put in a word
                             // longer than it keeps: left to a run
    bool readings = false;   // a command whose words take more readings, one for each value of
                             // each variable they use, than the reader follows: kept as written
    bool depth = false;      // nesting deeper than the reader follows: kept as text
    bool budget = false;     // the words and text the whole reading may make ran out
    bool program = false;    // a command whose program the text does not name: a variable it does not
                             // give a value (unset, or inherited), a command's output, a glob
    bool untold = false;     // what a command the text gives writes, which the reader cannot tell
                             // (a printf it does not follow in full)
    bool rounds = false;     // a value a loop grows past the rounds the reader follows (an
                             // accumulating "x=\"$x …\"" over a list a run decides) where it decides
                             // what runs: the program's name or a wrapper's word, or a word of a
                             // program that runs what it is given (a shell, eval, xargs, sudo, a
                             // function, a program the reader does not know) or of the command table
    // Where in the text read a limit other than the budget was first reached: the start of the
    // command that reached it (the earliest of them, once readings are added up), or -1 where that
    // is not known.
    qsizetype at = -1;

    bool any() const { return placed() || budget; }
    // A limit that stands somewhere in the text (the budget is the whole text's).
    bool placed() const { return braces || values || readings || depth || program || untold || rounds; }
    void add(const ReadLimits& o)
    {
        if (o.placed() && o.at >= 0 && (at < 0 || o.at < at))
            at = o.at;
        program |= o.program;
        untold |= o.untold;
        rounds |= o.rounds;
        braces |= o.braces;
        values |= o.values;
        readings |= o.readings;
        depth |= o.depth;
        budget |= o.budget;
    }
};

// While one stands on a thread, the readings made on that thread get a small budget of their own:
// a short call is first read on the app's own thread, and a text that makes more than a short one
// should is read again on a worker with the whole budget. Past the small budget a reading reports
// ReadLimits::budget as usual.
class SmallBudget
{
public:
    SmallBudget();
    ~SmallBudget();
    SmallBudget(const SmallBudget&) = delete;
    SmallBudget& operator=(const SmallBudget&) = delete;
    static bool on();

private:
    bool m_was;
};

namespace shell {
struct Allowance;
}

// One call's budget. While one stands on a thread, every reading made there draws on one
// allowance, set for a text of `size` code units: however many readings a call leads to (the
// command's, the settings guard's, a substitution's body read for what it writes, the scripts each
// hands on and each of them read again), together they make and scan at most what that allows.
// Without one, each reading has an allowance of its own for its text. A worker thread of the same
// call stands on the same allowance with `CallBudget(CallBudget::shared())`. Taken when made, like
// SmallBudget: a call made under one gets the small floors.
class CallBudget
{
public:
    using Handle = std::shared_ptr<shell::Allowance>;
    // Stands on this thread: the call's allowance for a text of `size` code units (and a home
    // folder of `homeSize`), or, when a call's budget stands here already, that one.
    CallBudget(qsizetype size, qsizetype homeSize);
    // Stands on this thread with `shared` (none: no call's budget, each reading its own).
    explicit CallBudget(Handle shared);
    ~CallBudget();
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

    // The allowance standing on this thread, if any.
    static Handle shared();
    // A reading of the gate's own (not the verdict's) found the call's budget spent and could only
    // fail closed: the call is then not read in full. Noted on the call standing on this thread.
    static void noteSpentReading();
    static bool spentReadingNoted();

    // What the call's readings took and what they were allowed: words made, code units of word
    // text made, and code units of text scanned (every pass a reading makes over a text).
    struct Work
    {
        qsizetype words = 0;
        qsizetype units = 0;
        qsizetype scanned = 0;
        qsizetype wordsAllowed = 0;
        qsizetype unitsAllowed = 0;
        qsizetype scanAllowed = 0;
        bool ranOut = false; // some reading asked for more than was left
    };
    Work work() const;

private:
    Handle m_allowance;
    const CallBudget* m_was;
};

// The commands of `text` in the order bash starts them: a command substitution, process
// substitution or backquoted command before the command whose words hold it; the bodies of
// functions, loops and conditions as if each ran once. `home` stands for an unquoted "~" at the
// start of a word (and after "=" or ":" in an assignment). A text bash would stop at (an unclosed
// quote, a missing "fi") is read to its end as far as it goes.
QList<ShellCommand> readShell(QStringView text, const QString& home, ReadLimits* limits = nullptr);

// The word at which the program a simple command runs stands, past what only runs the word after
// it, with its options and operands, nested in any order: "env" (with its options and assignments;
// the command it runs after splitting -S's string is a command of the reading of its own),
// "command", "builtin", "exec", "nohup", "time", "xargs", "nice", "timeout" (and its duration),
// "setsid", "stdbuf", "ionice", "chrt" (and a priority), "taskset" (and its mask), "flock" (and its
// file), "doas", "watch" and "busybox". "sudo" is a program of its own: sudoRuns steps past it.
// words.size() when nothing is left to run (also "ionice -p", "chrt -p", "taskset -p" and
// "command -v", which run none); the word of "flock" itself when it runs a script ("flock FILE -c '…'"). `appends`, when
// given, is set when an "xargs" stands before it: the program then gets more words than the
// command holds, after them.
qsizetype programIndex(const ShellCommand& command, bool* appends = nullptr);
// The same from the word `from` on.
qsizetype programIndexFrom(const QList<ShellWord>& words, qsizetype from, bool* appends = nullptr);

// Where what "sudo" at `at` runs starts: past its options (those with a value, also in their long
// forms), "--" and NAME=value words. The wrappers after it are programIndexFrom's.
qsizetype sudoRuns(const QList<ShellWord>& words, qsizetype at);

// One setting of git's configuration: given by the command that runs git (-c, --config-env,
// GIT_CONFIG_COUNT with GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n, GIT_CONFIG_PARAMETERS), set in
// the shell before it, or written by the text before it (git config, a configuration file).
struct GitSetting
{
    QString key; // as git compares keys: section and name lower-cased, a subsection kept
    QString value;
    bool given = true; // false without "=": a boolean's true
    bool known = true; // false when the value comes from the environment the command inherits
    qsizetype at = 0;  // where the words that give it start in the read text
    qsizetype end = 0; // and end
};

// One way a git command runs, read with the configuration it runs with: the subcommand and its
// words, each alias used replaced by its words (which stand where the setting defining it does), or
// else the script of a "!" alias, which a shell runs with the words after the alias appended. git's
// commands run by their own program ("git-push") read as the subcommand.
struct GitReading
{
    QList<ShellWord> words; // from the subcommand on; empty when a script runs
    QString script;         // a "!" alias's script with the words after it, each quoted
    qsizetype scriptAt = 0; // where the setting that holds it starts
    qsizetype scriptEnd = 0; // and ends
    // The first setting it runs with by which any push forces, whatever its words say:
    // remote.NAME.mirror true, or a remote.NAME.push refspec with a leading "+" (or of a value the
    // text does not give).
    std::optional<GitSetting> forcing;
};

// The ways git, standing at `gitAt` among `words` (the words of `command`, or more that xargs
// adds), may run. An alias defined more than once gives a reading for each definition. `limited`,
// when given, is set when a reading was left out: past the bound of readings or of aliases of
// aliases, where an alias's value comes from the environment, or where the text wrote git
// configuration the reader could not read (any alias may then be defined).
QList<GitReading> readGit(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt,
                          bool* limited = nullptr);

// Whether git takes a setting for true: any value but false, no, off, an empty one or zero, and a
// value the command does not give.
bool gitSettingTrue(const GitSetting& setting);

// A script that a program among the words a command runs hands to a shell, and where the words that
// give it stand in the read text.
struct ProgramScript
{
    QString text;
    qsizetype at = 0;
    qsizetype end = 0;
};
// The scripts the programs a command runs (past wrappers and through sudo) hand to a shell: for git,
// each "!" alias it uses, with the words after the alias appended (quoted), each setting whose value
// git runs as a command (core.sshCommand, GIT_SSH_COMMAND, GIT_SSH, core.pager, pager.*, GIT_PAGER,
// credential helpers, core.editor, GIT_EDITOR, sequence.editor, diff.external,
// GIT_EXTERNAL_DIFF, core.fsmonitor, filters, merge and diff drivers, difftool and mergetool
// commands, core.askPass, GIT_ASKPASS, gpg's programs, a remote's uploadpack and receivepack,
// uploadpack.packObjectsHook) whatever the subcommand, the command of each ext:: URL named among
// its words or settings, and the value of each option that names the program at a transport's
// other end (--upload-pack, --receive-pack, --exec); and the words "watch" runs without -x, which
// it joins with blanks and runs through "sh -c".
QList<ProgramScript> programScripts(const ShellCommand& command);

// The value of a $'…' quote's body as bash decodes it (\n, \xHH, octal, \u, \U, \cX, …; the
// string ends at a decoded NUL).
QString decodedAnsiQuote(QStringView body);

} // namespace ApprovalGate
