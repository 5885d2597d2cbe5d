// The shell reader's parts share these internals: the word as read (Lexed), the reader of a
// script (Reader) whose members are spread over the reader's files, the state all readings of one
// text share (Output), and the budget that nested readings share (ReadBudget, in ShellBudget.h).
// Internal to the gate; not installed.
//
// The files: ShellReader.cpp (the entry points), ShellGrammar.cpp (the grammar of commands),
// ShellRedirections.cpp (redirections and here-documents), ShellWords.cpp (words and quoting),
// ShellParameterLexer.cpp (what stands inside ${…}), ShellExpansions.cpp (brace and tilde
// expansion), ShellVariables.cpp and ShellReferences.cpp (parameters, defaults and loop variables
// read through: ShellReferences.h), ShellValues.cpp and ShellConstructs.cpp (what the text gives its
// variables: ShellEnvironment.h), ShellStreams.cpp (what commands write and read), ShellPrograms.cpp
// (the programs that run the word after them, and env's split strings), ShellGit*.cpp (git's
// configuration, given in the command that runs it or by the text before it: ShellGit.h),
// ShellNested.cpp (reading the scripts a command hands to a shell) and ShellGiven*.cpp (finding
// them: ShellGiven.h), ShellWritten.cpp (what echo and printf write into a shell).
#pragma once

#include "ShellBudget.h"
#include "ShellEnvironment.h"
#include "ShellReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace ApprovalGate::shell {

// How deep $( ` ${ and the like nest before what stands deeper is kept as plain text: bash has no
// bound, but a stack has one.
constexpr int kMaxDepth = 200;
// What one word may become by brace expansion before the rest of it stays as written.
constexpr qsizetype kMaxBraceWords = 10000;
constexpr qsizetype kMaxBraceUnits = qsizetype(1) << 23;
constexpr int kMaxBraceNesting = 64;
// How much of an expansion's text a word inside a substitution keeps.
constexpr qsizetype kMaxNestedKept = 4096;

// Texts, each once. Most sets a reading makes hold one or a few (the scripts read since what they
// are read with last changed, the scripts the gits around a shell gave), and one is made for most
// commands of a long text: a few are kept in a sorted list (a hash set takes over a kilobyte for
// one), more in a hash set.
class TextSet
{
public:
    bool isEmpty() const { return size() == 0; }
    qsizetype size() const { return m_many.isEmpty() ? m_few.size() : m_many.size(); }
    bool contains(const QString& text) const;
    void insert(const QString& text);
    void clear();
    TextSet united(const TextSet& other) const;
    friend bool operator==(const TextSet& a, const TextSet& b);

private:
    static constexpr qsizetype kFew = 32;
    QStringList m_few;    // sorted, while they are few
    QSet<QString> m_many; // all of them, once they are more
};

// What a code unit of a read word is to the expansions after reading.
enum Kind : char {
    kPlain,   // unquoted: brace and tilde expansion see it
    kQuoted,  // inside '…', "…" or $'…'
    kEscaped, // after a backslash
    kMark,    // a quote character or backslash as written: it passes no character on
    kKept,    // an expansion only a run decides ($(…), ${…}, `…`, $((…))), kept as written
    kSplit,   // a blank of an unquoted expansion's value put in its place: bash splits the word there
    kGlob,    // a *, ? or [ of an unquoted expansion's value put in its place: no brace or tilde
              // expansion sees it, but bash may match the word against file names there
};

// A path's last name: what follows its last slash.
inline QStringView baseName(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Where among `words` a word may decide what the program at `program` runs (ShellGivenPrograms.cpp):
// the word after it for a shell, a program that runs the word after it, find, trap, a program of
// the command table, and a function or an alias of the text's (`defined`); for a program the
// reader does not know, the first word that names one that runs others; words.size() for a program
// that runs nothing it is given.
qsizetype decidingFrom(const QList<ShellWord>& words, qsizetype program, bool defined);
// Whether `name` (with or without its folder) is one of the wrappers that run the word after them:
// env, command, nohup, xargs, timeout and their kin (the walk past them tells them apart).
bool mayWrap(QStringView name);

inline bool blank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

inline bool meta(char16_t c)
{
    return blank(c) || c == u'\n' || c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' ||
           c == u'<' || c == u'>';
}

inline bool digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool nameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

inline bool nameChar(char16_t c)
{
    return nameStart(c) || digit(c);
}

// What a command writes on its standard output where the text says (what only a run decides left
// out, and `open` then set).
struct Stdout
{
    QString text;
    bool open = false;
    bool untold = false; // the text gives it, but the reader cannot tell it (printfOutput)
    qsizetype at = -1; // the piece of the read text it comes from
    qsizetype end = -1;
};

// The items of a command's NAME=(…) words, by where each word stands in the read text.
using Arrays = std::vector<std::pair<qsizetype, QList<Value>>>;

// A word as the reader took it in: its code units, each with its kind, and where it stands.
struct Lexed
{
    // An expansion the reader reads through: a parameter ($NAME, $1, $@ and their kin, and ${…} in
    // every form bash's manual gives: an operator and its words, an array's subscript, ${#…} and
    // ${!…}), or a command substitution whose output the text gives.
    struct Ref
    {
        enum class Op : char {
            none,
            length,      // ${#x}
            defaulted,   // ${x:-w} ${x-w}
            assign,      // ${x:=w} ${x=w}
            alternative, // ${x:+w} ${x+w}
            error,       // ${x:?w} ${x?w}
            removePrefix,
            removeSuffix,
            replace,       // ${x/p/s}
            replaceAll,    // ${x//p/s}
            replacePrefix, // ${x/#p/s}
            replaceSuffix, // ${x/%p/s}
            upper,         // ${x^p} ${x^^p}
            lower,         // ${x,p} ${x,,p}
            toggle,        // ${x~p} ${x~~p}
            substring,     // ${x:o} ${x:o:l}
            transform,     // ${x@Q} and its kin
            output,        // $(…) or `…` whose output the text gives
        };
        qsizetype begin = 0; // where its "$" stands in the word's text
        qsizetype end = 0;   // one past it; for $NAME, one past the "$" (the name follows)
        QString name;        // the variable ("@" for the positional parameters); empty for $NAME
                             // until read from the text, and for Op::output
        QString index;       // an array's subscript or the positional parameter meant ("1", "@",
                             // "*", "#" for their count); empty for a plain variable
        Op op = Op::none;
        bool colon = false;   // ":-" and its kin: also when set but empty
        bool longest = false; // "##", "%%", "//", "^^", ",,", "~~"
        bool quoted = false;  // inside double quotes
        bool indirect = false; // ${!x…}: stands for the variable x's value names
        QChar transform;      // the letter of ${x@L}
        std::shared_ptr<Lexed> word;   // the operator's word (a default, a pattern, an offset), lexed
                                       // on its own, or none
        std::shared_ptr<Lexed> second; // a replacement's string, a substring's length, or none
        std::shared_ptr<const QList<Value>> outputs; // Op::output: what the substitution may write
    };

    QString text;
    QByteArray kind;
    std::vector<Ref> refs; // in the order they stand
    qsizetype at = 0;
    qsizetype end = 0;
    bool sink = false; // read only for the commands inside it
    // NAME=(…): the words of the array, each as lexed.
    std::shared_ptr<std::vector<Lexed>> elements;

    void clear()
    {
        text.resize(0);
        kind.resize(0);
        refs.clear();
        elements.reset();
    }
    void add(char16_t c, Kind k)
    {
        if (sink)
            return;
        text.append(QChar(c));
        kind.append(char(k));
    }
    void add(QStringView v, Kind k)
    {
        if (sink)
            return;
        text.append(v);
        const qsizetype was = kind.size();
        kind.resize(was + v.size());
        std::fill(kind.data() + was, kind.data() + kind.size(), char(k));
    }
    bool plain(qsizetype i, char16_t c) const { return kind[i] == kPlain && text[i] == c; }
    bool plainText(const char* word) const
    {
        const qsizetype size = qsizetype(qstrlen(word));
        if (text.size() != size)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (!plain(i, char16_t(word[i])))
                return false;
        }
        return true;
    }
};

// The index of the "=" of an assignment the word is (NAME=, NAME+=, NAME[…]=, NAME[…]+=), or -1.
qsizetype assignmentEquals(const Lexed& w);

// Whether the word right before a redirection operator is the descriptor it is written on: digits
// that make an int, or bash's {name}; for dash (`posix`), one digit alone.
bool descriptor(const Lexed& w, bool posix);

// How tildes of a word expand.
enum class Tilde {
    Word,       // only a leading "~"
    Assignment, // NAME=value before the program: also after the "=" and each ":" of the value
    Argument,   // an argument shaped like one: as an assignment, and after each "=~" of a prefix
};

// The text a word passes on: marks dropped, and the tildes expanded. A tilde-prefix runs to the
// first unquoted "/" (in an assignment also ":") and counts only without quoting in it; its "~"
// becomes the home folder where it stands alone ("~user", "~+" stay). An unquoted word left empty
// is no word.
bool finish(const QString& text, const QByteArray& kind, qsizetype equals, Tilde how, const QString& home,
            QString& out);

// The text "~", "~+" or "~-" of plain code units [b, e) stands for as a tilde-prefix (the home
// folder, the current one, the previous one: only a run knows the last two, so they become the
// text "$PWD" and "$OLDPWD"), or a null string.
QString tildeValue(const QString& text, const QByteArray& kind, qsizetype b, qsizetype e,
                   const QString& home);

// A word's code units with their kinds, as the expansions pass them along.
struct Piece
{
    QString text;
    QByteArray kind;
};

// The words of one word as bash passes them, after brace expansion, word splitting (at kSplit
// units) and tilde expansion with quote removal, each with the source `at`/`end`. With
// `argument`, a word shaped like an assignment gets its tildes expanded as one.
struct ReadBudget;
void expandPiece(const QString& text, const QByteArray& kind, qsizetype at, qsizetype end, bool argument,
                 const QString& home, ReadBudget& budget, std::vector<ShellWord>& into);

// Things kept for their buffers while readings nest: one taken for each reading under way.
template <typename T> struct Pool
{
    std::vector<std::unique_ptr<T>> items;
    size_t inUse = 0;
};

template <typename T> class Taken
{
public:
    explicit Taken(Pool<T>& pool) : pool(pool)
    {
        if (pool.inUse == pool.items.size())
            pool.items.push_back(std::make_unique<T>());
        item = pool.items[pool.inUse++].get();
    }
    ~Taken() { --pool.inUse; }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    T& operator*() const { return *item; }

private:
    Pool<T>& pool;
    T* item;
};

// `text` read as bash reads it (as readShell), within `budget`: the entry for a nested reading,
// which passes the budget of the reading around it. Offsets are in `text`. `env`, when given, is
// the shell's the text runs in (a script eval or source reads, a function's body), which its
// assignments change; `conditional`: the text may not run there.
struct Environment;
struct GivenScript;
QList<ShellCommand> readWith(QStringView text, const QString& home, ReadBudget& budget,
                             Environment* env = nullptr, bool conditional = false);

// Notes the command that a reading within `budget` has come to (at the depth of budget.scripts) into
// what the text gives git as it goes: the GIT_ variables the shell sets, holding for the commands
// after it and for the scripts read inside them; and attaches to the command, when it may run git,
// what git finds given before it. The scripts the command gives are then read with what it passes them (its own GIT_
// variables, the -c settings of a git it runs). Returns whether that differs from what the command
// noted before it at this depth passed its scripts: readings of scripts kept until then no longer
// hold. `sure`: the command runs wherever the text gets to it (else what it sets may not be set).
// (ShellGitContext.cpp)
bool noteGit(ShellCommand& command, ReadBudget& budget, bool sure);

// The scripts a git command (git at `at` among its words) hands to a shell: programScripts' part
// for git (ShellGit.cpp).
void gitScripts(const ShellCommand& command, qsizetype at, QList<ProgramScript>& into);

// Whether env, among the words a command runs, is told to split a string into words (-S,
// --split-string), and if so `into` gets the commands env then runs: the words before the option,
// the string's words (each at the place of the option and its value), then the words after it.
// Each ${NAME} of the string takes in turn each value `env` (the shell's variables where the
// command stands) and the words before the option may give env's environment; a value only a run
// knows keeps it as written, and its word open. A string split that holds another -S is followed,
// up to a bound: past it, limit. The commands made draw on `budget`.
enum class SplitString { none, split, limit };
SplitString splitStringCommand(const ShellCommand& command, const Environment& env, const QString& home,
                               ReadBudget& budget, QList<ShellCommand>& into);

// How many words of one command may hold expansions read through: a command with more is read
// only as written, and reaches ReadLimits::readings.
constexpr qsizetype kMaxHeld = 1024;
// How long a value put in a word may be: a longer one (defaults nested deep in one another) is
// left to a run, and reaches ReadLimits::values.
constexpr qsizetype kMaxDefaultUnits = 8192;
// How many readings one command may have (each variable it uses taking each value it may hold in
// turn); more reach ReadLimits::readings, and the command is read as written.
constexpr int kMaxReadings = 256;
// How many times a loop's body is read again while it gives its variables new values; past it,
// what still grows is marked so (Variable::unbounded, a file left to a run) and read as many more
// times at most until nothing new is, else the reading reaches ReadLimits::rounds.
constexpr int kMaxRereads = 2;
// A for loop over a list of this many words at most, each a word the text gives whole, is read
// as many times as it runs.
constexpr int kMaxCountedRounds = 16;
// How deep loops read again may nest in one another.
constexpr int kMaxRereadNesting = 3;

// A word of a simple command whose expansions may be read through, and where what it made stands.
struct Held
{
    enum Role : char { Word, Assignment, Redirection };
    Lexed word;
    Role role = Word;
    qsizetype first = 0; // its first word in its list
    qsizetype count = 0; // how many words it made
};

// What all readers of one text share.
struct Output
{
    Output(const QString& home, qsizetype size, ReadBudget& budget, Environment* shared = nullptr)
        : home(home), budget(budget), env(shared ? *shared : own), lookahead(8 * size + 65536)
    {
    }

    QString home;
    ReadBudget& budget;
    Environment own;
    Environment& env; // the shell's: its own, or that of the reading it is nested in (eval, source)
    QList<ShellCommand> commands;
    // How many constructs that may not run (or run more than once, or in a shell of their own) the
    // readers stand in: an assignment there adds a value the variable may hold, and replaces none.
    int conditional = 0;
    int rereading = 0; // how deep loops read again nest
    TextSet scriptsRead; // the scripts read so far, each with the shell it ran in
    // Where each script a command handed on was read into `commands`, [begin, end), by the index
    // of the command that handed it on. The scripts one command hands on are each a way it may
    // run (as bash and as dash read it, say): a pipe carries what one of them writes. In the order
    // of the commands that hand them on.
    struct Handed
    {
        qsizetype giver, begin, end;
    };
    QList<Handed> handed;
    qsizetype simples = 0;     // simple commands read so far
    qsizetype lastSimple = -1; // where the readings of the last simple command start in `commands`
    qsizetype lastSimpleEnd = -1; // and end (before the scripts they hand to a shell)
    qsizetype lookahead = 0; // how much more the searches for the end of "((" and of bodies may read
    Pool<Lexed> words;
    Pool<std::vector<ShellWord>> wordLists;

    QList<ShellCommand> result() { return std::move(commands); }

    // Room for the commands a text may hold, so that the list is not moved as it grows: a command
    // starts at most at each line end or operator, and takes two code units at the least.
    void reserve(QStringView text)
    {
        qsizetype starts = 1;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            starts += u == u'\n' || u == u';' || u == u'|' || u == u'&' || u == u'(' || u == u'`';
        }
        commands.reserve(std::min({starts, text.size() / 2 + 1, budget.wordsLeft()}));
    }
};

class Reader
{
public:
    Reader(Output& out, const char16_t* s, qsizetype n, const qsizetype* origin, int depth)
        : out(out), s(s), n(n), origin(origin), depth(depth), started(out.commands.size())
    {
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // Constructs a text leaves open end with it.
    ~Reader()
    {
        for (auto o = opens.rbegin(); o != opens.rend(); ++o)
            join(*o);
    }

    qsizetype pos = 0;

    // Commands up to the end, or with `nested`, up to the ")" that closes a $( or <( (read too).
    void script(bool nested);
    // The text of a here-document body, or with `quotes` of an arithmetic expression: only the
    // command substitutions in it.
    void expansions(bool quotes);

private:
    struct Frame
    {
        int parens = 0;        // subshells open
        int cases = 0;         // case commands open
        bool patterns = false; // a case's patterns come next
        bool piped = false;    // a "|" came last: "time" there is a program, no reserved word
    };
    struct Heredoc
    {
        QString delimiter;
        bool quoted;
        bool strip;           // <<-
        qsizetype insertAt;   // where the commands of its body go: before the command it feeds
        qsizetype feeds = -1; // the command it feeds (its first reading), once that is in the output
        qsizetype feedsEnd = -1; // one past its last reading
        // An unquoted one's: the variables where the command it feeds stands, which its body
        // expands when the command runs (what the line assigns after it holds only later).
        std::shared_ptr<const QHash<QString, Variable>> variables;
    };
    // A command whose effects and scripts wait for the here-documents of its line: its own, or
    // those of the command piped into it.
    struct Waiting
    {
        qsizetype from;
        qsizetype to;
        bool sure;
        Arrays arrays;
        qsizetype feedFrom = -1; // what feeds it through a pipe
        qsizetype feedTo = -1;
    };
    enum class Mode { Word, Assign, Regex };
    // A construct open in this reader's text: what it is, and what reading its body again needs.
    struct Open
    {
        char kind = 0;           // 'i' if, 'l' a loop, 'c' case, '{' a group, '(' a subshell
        bool conditional = true; // what it holds may not run, or run more than once
        qsizetype body = -1;     // a loop's: where what each round reads starts (its condition, or
                                 // past "do")
        quint64 version = 0;     // the environment's version there (a loop's: where its last round
                                 // began)
        QString function;        // the function whose body it is, if any
        qsizetype start = 0;     // where it starts
        std::optional<Variable> parameters; // a function's: the positional parameters around it
        bool hadParameters = false;
        QHash<QString, Variable> before; // a group's or a case's: the variables where it opened
        bool beforeKept = false;
        qsizetype commands = 0;          // where its commands start in the output
        std::optional<QString> variable; // a loop's that may not run: its variable, and what it
        std::optional<Variable> saved;   // held before
        int conditionalAt = 0; // a function's: how many constructs that may not run stood around it
        // A case's: its word, where the text gives it whole; whether a branch surely ran, and
        // whether one may have (a pattern that may match the word).
        std::optional<QString> caseWord;
        // A while or until loop's: what a read among its commands may take from the here-string
        // or here-document the loop reads (every remainder of each of its lines), where the text
        // gives it whole.
        std::optional<QStringList> input;
        // Of more remainders than are kept: its whole lines (some of them), what a read takes
        // kept only in part.
        bool inputPartial = false;
        bool condition = false; // a while or until loop's condition is being read
        bool caseMatched = false;
        bool caseMayMatch = false;
        // A function's: the variables its body made local, and what each held before (none: it
        // was not tracked), given back where the body ends.
        QHash<QString, std::optional<Variable>> locals;
        // A group's, a subshell's or a case's that may not run: where it runs, what its commands
        // surely reach surely runs, and what they assign replaces what the variable held there;
        // what each such variable held before is kept here and joined back where it ends (or
        // where a case's next branch starts).
        QHash<QString, Variable> joinSaved;
        int conditionalOuter = 0; // how many shells that may not run stood around it
        int strayAt = 0;
        qsizetype simplesAt = 0; // simple commands read before it
        // A case's (and an if's, whose branches are taken as a case's, "else" as a catch-all; a
        // loop's uses caseSure and caseAround the same way, see loopRanOnce):
        // whether it surely runs where it stands (or where the construct around it at
        // `caseAround` does); the variables each branch so far surely assigned, with what they
        // may hold after any of those branches; whether the branch being read surely assigned
        // each; whether a branch that surely runs once reached has ended (no later one counts),
        // and whether a branch goes on into the next (";&", ";;&").
        bool caseSure = false;
        qsizetype caseAround = -1;
        std::optional<QHash<QString, Variable>> caseEnds;
        QSet<QString> branchAssigned;
        bool branchOpen = false;
        bool branchCatchAll = false;
        bool caseDone = false;
        bool caseFallthrough = false;
        // Whether one below it in `opens` may not run (kept as each is opened: only the innermost
        // changes whether it may).
        bool conditionalBelow = false;
        // A for loop's over words the text gives, of which one at least surely stays a word: its
        // body runs at least once.
        bool runsOnce = false;
        bool until = false; // an until loop's
        int count = 0;      // a for loop's: how many rounds it runs at most, where the text gives
                            // its list whole (0: not known)
        // Such a loop's words, one a round in order, where it runs at most kMaxCountedRounds: each
        // round is read with its own.
        QList<Value> rounds;
        QString roundVariable;
        // Something in it may end a loop before its last round (break, return, exit, or what eval or
        // source run): the rounds after the one being read may not run.
        bool broken = false;
    };

    Output& out;
    const char16_t* s;
    qsizetype n;
    const qsizetype* origin; // where each code unit stands in the read text, when not there itself
    int depth;
    qsizetype started;   // the first command of the output this reader may have added
    bool pipeIn = false; // a "|" came last: the next simple command reads from a pipe
    QList<Heredoc> pending;
    std::vector<Waiting> waiting;
    // The commands read wait as those of the line around do (a loop's round read again on a line
    // whose commands wait for its here-documents): theirs are handed to it, in order.
    bool deferring = false;
    // Where the commands after the first on the line that reads a body not yet read start: what
    // they expand may hold what it reads (bash reads the bodies before it runs the line).
    qsizetype readsBodyAt = -1;
    qsizetype feedFrom = -1;  // the commands that write into the pipe a "|" just opened
    qsizetype feedTo = -1;
    qsizetype closedFrom = -1; // the first command of the construct that just closed, if one did
    std::vector<Open> opens;
    bool andOr = false;       // an "&&" or "||" came last in this list: what follows may not run
    bool bang = false;        // a "!" stands before the pipeline being read
    // How many of `opens`, from the outermost, a command that leaves them (return, exit, break,
    // continue, or one that may: eval, source, exec) stood in: what follows in them may not run,
    // though they do.
    size_t leftBelow = 0;
    bool gone = false;        // a command that leaves the text read (return, exit) stood outside
                              // every construct: what follows may not run
    // Where the last simple command that surely succeeds ends (assignments alone, with nothing a
    // run decides; no "!"): an "&&" right after it is as good as a ";".
    qsizetype succeededAt = -1;
    QString functionName;     // a function's name was just read: the construct that follows is its body
    // A for or select header waiting for its "do": the variable and the words it takes.
    QString loopName;
    QList<Value> loopValues;
    bool loopOverflow = false;
    bool loopUnbounded = false; // its words expand a value a loop grows past the rounds read
    bool loopSurely = false; // the header's list surely holds a word (for, not select)
    int loopCount = 0;       // how many words the list surely makes, where the text gives it whole
    QList<Value> loopRounds; // and those words in order, where each is one word the text gives whole
    int stray = 0;            // closing words read with nothing open: what follows may not run
    // The simple command being settled surely runs wherever the body of the function it stands in
    // does: what it assigns to the function's local variables surely holds there.
    bool localsSure = false;
    // The construct (by its place in `opens`) whose commands surely run up to the simple command
    // being settled, where it runs: what the command assigns holds there (Open::joinSaved).
    qsizetype joinAt = -1;
    // The simple command being settled is a read of the loop around it, which reads this.
    const QStringList* loopFed = nullptr;
    bool loopFedPartial = false; // what it reads is kept only in part (Open::inputPartial)
    // and it runs whenever the loop is reached: what it reads surely holds after it.
    bool loopReadSure = false;

public:
    bool again = false; // this reader reads a piece once more: a loop's body, the rest of a line
    // How an assignment gives a variable its value: NAME=, NAME+= (a string onto the first item),
    // NAME+=(…) (items after the last), NAME[…]=, NAME[…]+=.
    enum class How : char { set, append, appendItems, element, appendElement };

private:

    char16_t at(qsizetype i) const { return i < n ? s[i] : 0; }
    // Past the backslash-newline pairs (line continuations) at `i`.
    qsizetype joined(qsizetype i) const
    {
        while (i + 1 < n && s[i] == u'\\' && s[i + 1] == u'\n')
            i += 2;
        return i;
    }
    void join() { pos = joined(pos); }
    char16_t next(qsizetype i) const { return at(joined(i + 1)); }
    qsizetype offset(qsizetype i) const { return origin ? origin[i] : i; }
    qsizetype endOffset(qsizetype i) const { return i == 0 ? offset(0) : offset(i - 1) + 1; }
    bool substitutionAt(qsizetype i) const { return (at(i) == u'<' || at(i) == u'>') && next(i) == u'('; }
    // Whether a word starts at `i` (what else stands there is an operator).
    bool wordAt(qsizetype i) const { return i < n && (!meta(s[i]) || substitutionAt(i)); }
    // Where the reserved word `word` ends when it stands at `i`, or -1.
    qsizetype keyword(qsizetype i, const char* word) const
    {
        for (; *word; ++word) {
            i = joined(i);
            if (at(i) != char16_t(*word))
                return -1;
            ++i;
        }
        i = joined(i);
        return i >= n || meta(s[i]) ? i : -1;
    }
    qsizetype blanksFrom(qsizetype i) const
    {
        for (;;) {
            i = joined(i);
            if (i < n && blank(s[i]))
                ++i;
            else
                return i;
        }
    }
    void skipBlanks() { pos = blanksFrom(pos); }
    void comment() { pos = std::find(s + pos, s + n, u'\n') - s; }
    void newline()
    {
        ++pos;
        if (!pending.isEmpty())
            bodies();
    }
    // Blanks, comments and line ends, as may stand before "in" or "do".
    void skipLines()
    {
        for (;;) {
            skipBlanks();
            if (at(pos) == u'\n')
                newline();
            else if (at(pos) == u'#')
                comment();
            else
                return;
        }
    }
    // The text of an expansion from `start`, kept in the word as written. Inside a substitution
    // only its start is kept: each level of nesting would hold all the text of those inside it,
    // and deep nesting would make words that grow as its square.
    // What is kept that way inside substitutions counts against the budget.
    void keep(Lexed& w, qsizetype start)
    {
        const qsizetype size = depth > 0 ? std::min(pos - start, kMaxNestedKept) : pos - start;
        if (!w.sink && depth > 0 && !out.budget.spend(0, size))
            return;
        w.add(QStringView(s + start, size), kKept);
    }
    // A command substitution from `start` kept as written, and what its commands from `commands`
    // on (none: -1) write, when the reader knows: a word that holds it reads that in its place.
    void keepSubstitution(Lexed& w, qsizetype start, bool quoted, qsizetype commands, qsizetype simples);
    // Whether the budget ran out: then the reading ends here.
    bool spent()
    {
        if (!out.budget.spent())
            return false;
        pos = n;
        return true;
    }
    // Notes that nesting went deeper than the reader follows.
    void tooDeep() { out.budget.limits.depth = true; }

    void command(Frame& f);
    void simple();
    void patterns(Frame& f);
    // What the loop whose body starts at `from` reads (Open::input), when the text gives it.
    std::optional<QStringList> loopInput(qsizetype from, bool* partial) const;
    // Where the loop whose body starts at `from` ends (past its "done"), or -1 where a plain
    // look does not tell.
    qsizetype loopEnd(qsizetype from) const;
    // Whether a case's pattern surely matches its word `word` (true), surely does not (false), or
    // only a run tells (none).
    std::optional<bool> caseMatch(const Lexed& pattern, const QString& word) const;
    void forHeader();
    void caseHeader(Frame& f);
    void functionHeader();
    void coproc();
    void condition();
    bool compoundAt(qsizetype i) const;
    void redirect(ShellCommand& command, std::vector<Held>* held = nullptr, QStringView descriptor = {});
    void bodies();
    QString bodyText(qsizetype begin, qsizetype end, bool quoted, bool strip) const;
    // An unquoted here-document's body up to the end as the word bash expands when the command it
    // feeds runs (the commands of its substitutions read as expansions() reads them).
    void bodyWord(Lexed& w, bool strip);
    void lexWord(Lexed& w, Mode mode);
    void single(Lexed& w);
    void dquote(Lexed& w);
    void dollar(Lexed& w, bool dquoted);
    void backquote(Lexed& w, bool dquoted);
    void subscript(Lexed& w);
    void compound(Lexed& w);
    void substitution();
    void braces(char16_t open, char16_t close, Lexed* word = nullptr, bool dquoted = false);
    bool parameter(Lexed::Ref& ref);
    static bool patterned(Lexed::Ref::Op op);
    static void splitWord(Lexed::Ref& ref);
    bool arithmetic(qsizetype inner);
    // What an arithmetic expression assigns (i++, --i, i=…, i+=…, also through what a variable it
    // uses holds, which bash evaluates in turn) may hold any number after it.
    void arithmeticAssigns(QStringView expression, int depth = 0);
    int arithmeticSteps = 0;
    void skipFlat(char16_t open, char16_t close);
    void expand(const Lexed& w, std::vector<ShellWord>& into, bool argument);

    // -- The variables (ShellVariables.cpp, ShellValues.cpp, ShellConstructs.cpp) --
    // The readings of a simple command whose words hold expansions to read through, in place of
    // `base` as written: one for each value each variable it uses may hold, in turn.
    void readThrough(ShellCommand& base, std::vector<Held>& held, bool assignmentsOnly);
    // The items an array's words (NAME=(…)) may give, each reading of them.
    QList<Value> arrayValues(const Lexed& w);
    // The texts an unquoted here-document's body (bodyWord) may expand to, each reading of it; none
    // where it has more readings than are read, or more text than the budget allows.
    std::optional<QList<Value>> bodyValues(Lexed& w, const QHash<QString, Variable>* variables);
    // Whether the command about to be read runs whenever the text around it does, once; with
    // `loop`, whenever the loop it stands in (the innermost construct) is reached.
    bool definite(bool loop = false) const;
    // The function whose body the command about to be read stands in, if any; with `sure`, only
    // where it runs whenever that body does.
    Open* functionBody(bool sure);
    // The characters IFS may hold: where bash splits an unquoted value.
    QString fieldSeparators();
    // The variable of that name, made when asked (and within kMaxNames), or none.
    Variable* variable(const QString& name, bool create);
    // Gives the variable `values` (each one it may now hold), replacing those it held when `sure`.
    void assign(const QString& name, const QList<Value>& values, How how, const QString& index, bool sure);
    void unsetVariable(const QString& name, bool sure);
    // What set's words make the positional parameters, if it gives any; shift's.
    static std::optional<Value> setParameters(const ShellCommand& c);
    void shift(qsizetype n, bool sure);
    // What the readings [from, to) of one simple command do to the shell's variables. `arrays`:
    // the items of its NAME=(…) words, by where they stand. `inputPending`: what it reads comes
    // from bodies not read yet, so what it reads is open.
    void effects(qsizetype from, qsizetype to, bool sure, const Arrays& arrays, bool inputPending = false);
    // Whether the command's program may run what it reads (a shell, xargs, a program of the command
    // table or one the reader does not know…), as it runs the words after it.
    bool runsWhatItReads(const ShellCommand& c) const;
    // The readings [from, to) whose program the text does not name reach ReadLimits::program.
    void programsGiven(qsizetype from, qsizetype to, qsizetype fedFrom = -1, qsizetype fedTo = -1);
    // The opening and closing reserved words and operators of the constructs that hold commands,
    // at [start, end) of the text.
    void opened(char kind, bool conditional, qsizetype start);
    void closed(char kind, qsizetype start, qsizetype end);
    // The construct around the command being read whose commands surely run up to here where it
    // runs (see Open::joinSaved), by its place in `opens`, or -1.
    // `piped`: it reads from a pipe; `counted`: it is among out.simples already.
    qsizetype joinAround(bool piped, bool counted) const;
    // A variable a command in that construct surely assigns: what it held is kept to join back.
    void joinSave(Open& o, const QString& name);
    void leaves(const ShellCommand& command);
    void join(Open& o);
    // A case's branch ends: what it surely assigned counts among what the case leaves.
    void branchEnded(Open& c, bool fallthrough);
    void caseClosed(Open& c, bool apart);
    bool loopRanOnce(Open& o, bool apart);
    void saveBefore(Open& o, const QString& name, const Variable& value);
    // A for or select header's variable, bound at its "do".
    void loopStart(qsizetype doAt);
    // The words a loop's list word may be, each reading of it.
    void loopWords(const Lexed& w, QList<Value>& values);
    // Whether the word (its expansions named, see name()) or an item of its NAME=(…) expands a
    // value a loop grows past the rounds read (Variable::unbounded).
    bool expandsUnbounded(const Lexed& w) const;
    // Reads a loop's body once more while its last reading gave a variable a new value; a loop over
    // words the text gives, once for each round after the first (`ranOnce`: its first round surely
    // ran, see loopRanOnce).
    void readAgain(Open& loop, qsizetype end, bool ranOnce);
    void readRounds(Open& loop, qsizetype end, bool ranOnce);
    // Takes the commands of a round read again that wait for the line's here-documents.
    void handOnWaiting(Reader& round);
    // Whether an unquoted here-document's body [begin, end) holds an expansion.
    bool bodyOpen(qsizetype begin, qsizetype end) const;

    // What follows the reading of a simple command's readings [from, to), once what it is fed is
    // known: its input from the pipe, its assignments, the files it writes, its scripts.
    void settled(qsizetype from, qsizetype to, bool sure, const Arrays& arrays, qsizetype fedFrom,
                 qsizetype fedTo);

    // -- Streams (ShellStreams.cpp) --
    // What the command writes on its standard output, where the text says.
    Stdout written(const ShellCommand& c) const;
    // The readings [from, to) read what the commands [feedFrom, feedTo) write into the pipe: it is
    // added to what each is fed.
    void takeInput(qsizetype from, qsizetype to, qsizetype feedFrom, qsizetype feedTo);
    // The readings [from, to) read the files the text wrote that their input is redirected from.
    void fileInput(qsizetype from, qsizetype to);
    // The files the readings [from, to) write (their output redirected, tee's files), and what.
    void filesWritten(qsizetype from, qsizetype to, bool sure);
    // The folder the shell works in, after the cd, pushd and popd among the readings [from, to).
    void moveFolder(qsizetype from, qsizetype to);
    // What the commands [from, to) of a process substitution "<(…)" from `start` write: the file it
    // stands for, by its text as its word keeps it.
    void processSubstitution(qsizetype from, qsizetype to, qsizetype start);
    // The versions kept of what the file `path` holds, added when new; none past kMaxNames (the
    // reading then reaches its limit).
    QList<Value>* trackedFile(const QString& path);
    // `contents` as what the file holds now; past kMaxValues versions it is lost to the reading.
    void storeFile(const QString& path, QList<Value>& file, QList<Value> contents);
    // The value a $(…) or `…` writes, where the commands read since `from` (one simple command)
    // say: echo's or printf's output, or the program that command -v, which or type -P names.
    std::shared_ptr<const QList<Value>> substitutionOutput(qsizetype from, qsizetype simples);

    // -- Nested scripts (ShellNested.cpp) --
    // Reads the scripts the readings [from, to) hand to a shell, the aliases they define and use
    // and the functions they call, after them (at the end of the output). `sure`: they surely run.
    void nestedScripts(qsizetype from, qsizetype to, bool sure);
    void readScripts(qsizetype k, QList<GivenScript>& scripts, bool sure);
    // Reads what the command at `k` writes into a file (`texts`, each a way the file may hold it),
    // where it writes it, as every script whatever runs it later may take it for: a shell's, a
    // makefile's recipes, package.json's scripts, what git runs or how it pushes for its settings
    // (writtenConfigScripts). [at, end) holds what it writes.
    void writtenScripts(qsizetype k, const QStringList& texts, qsizetype at, qsizetype end);
    void trapsAgain(qsizetype k);
};

} // namespace ApprovalGate::shell
