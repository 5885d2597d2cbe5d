#pragma once

#include "GateGlob.h"
#include "GateSettings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <functional>
#include <optional>
#include <sys/stat.h>

// What the parts of the settings guard share: the guarded places' tests, paths spelled out, where
// paths lead through links, and the judgment of copies and unpacks. Not for use outside the gate.
namespace ApprovalGate::settings {

using Stat = struct stat;

// How many calls to the file system the words of one shell text may cost; past it a word is judged
// by its spelling alone, and the reading reached a limit. The last quarter is kept for the words
// most often written to (redirection targets, assignment values, a command's last word, an
// option's value).
constexpr int kMostLookups = 4096;
constexpr int kLookupsForAnyWord = 3072;

// Whether `name` is `n`, compared a character at a time, most names parting at the first: no
// length is measured.
inline bool sameName(QStringView name, const char* n)
{
    qsizetype i = 0;
    for (; i < name.size(); ++i) {
        if (n[i] == 0 || name[i].unicode() != char16_t(uchar(n[i])))
            return false;
    }
    return n[i] == 0;
}

// Whether `name` is one of `names`.
inline bool among(QStringView name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return sameName(name, n); });
}

// Whether a word is an option: a dash and more ("-" alone is an operand, standard input).
inline bool isOption(QStringView word)
{
    return word.size() > 1 && word.startsWith(u'-');
}

// -- Places and files (GateSettings.cpp) ------------------------------------------------------------

// Paths whose meaning depends on the process that opens them ("/proc/self", "/dev/fd").
bool processRelative(const QString& path);
// Where the absolute `path` leads through its links, as the kernel follows them; none when the
// links loop or nest too deep, or when the way passes through a process-relative path. `calls`,
// when given, counts the calls it makes to the file system.
std::optional<QString> followed(const QString& path, int* calls = nullptr);
// Whether a file with more than one name has one of them among the guarded places.
bool hardLinkedToGuarded(const Stat& st, const GuardedPlaces& g);
bool holdsName(const GuardedPlaces& g, QStringView text);
bool holdsNeedle(const GuardedPlaces& g, QStringView text);
// Whether the cleaned absolute `path` is a guarded place or lies in one; with `roots`, also
// whether it is one of the folders they sit in as a whole.
bool guardedPath(QStringView path, const GuardedPlaces& g, bool roots = true);
// Whether the cleaned absolute `path` is a folder above a guarded place (or a folder they sit in).
bool aboveGuarded(QStringView path, const GuardedPlaces& g);
// Whether QDir::cleanPath would leave the absolute `path` as it is.
bool isClean(QStringView path);

// -- Spelling (GateSpelling.cpp) --------------------------------------------------------------------

// The variables besides HOME that a path in a command is spelled out with.
inline constexpr const char* kSpelledVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// A shell text, its quotes and backslashes already dropped, with the other spellings of a path that
// the shell makes the same undone: "~", "~user", $HOME, ${HOME} and the XDG folder variables
// expanded, repeated slashes and "/./" made one slash.
QString pathsSpelledOut(QString out, const QString& home);

// The values a script gives its variables ("d=~/.config"), each as spelled out.
struct Variables
{
    QHash<QString, QStringList> values;
    // What $XDG_CONFIG_DIRS stands for where the script does not set it: each system
    // configuration folder the settings fall back on, one at a time (a value of one folder, or one
    // its pattern forms take apart: "${XDG_CONFIG_DIRS%%:*}", "${XDG_CONFIG_DIRS//:/ }").
    QStringList configFolders;
    // Whether a value was dropped for the bound on how many are kept.
    bool cut = false;
    void assign(const QString& name, const QStringList& forms);
};

// How many forms one word is judged in: a word with more expansions than this is cut short.
constexpr qsizetype kMostForms = 16;

// The forms a word of a command may take as bash expands what the text alone decides, each spelled
// out as pathsSpelledOut does: "${VAR:-word}" and its kin both ways (the variable's value and the
// word), the variables the script set, and the current folder by any name ("~+", "~-", $PWD,
// $OLDPWD, "$(pwd)", "`pwd`") as "." (the caller takes it from every folder the command may run
// in). `cut` is set when the word had more forms than are kept.
QStringList spelledForms(QStringView word, const QString& home, const Variables& variables, bool* cut);

// -- Where paths lead (GateLeads.cpp) ---------------------------------------------------------------

// Where the paths of one shell text lead through links, each folder looked up once: a long script
// names many paths in few folders, and nothing below a missing folder is a link.
class Leads
{
public:
    struct Place
    {
        QString at; // empty: the root
        bool there = true;
        bool known = true;
        // A file with other names (a hard link), which may be the settings under another name.
        std::optional<std::pair<dev_t, ino_t>> shared;
    };

    // Where the absolute `path` leads, "." and ".." taken as the kernel takes them; none when that
    // cannot be told (links in a loop, a way through a process-relative path, the calls spent).
    // `whole`, when given, is `path` as a string of its own.
    std::optional<Place> of(QStringView path, const QString* whole, int limit);
    // Whether the absolute folder `path` is known not to be there: then nothing in it is a link.
    bool missing(QStringView path, int limit);
    int* calls() { return &m_calls; }
    // Whether a call of `limit` may ask the file system no more: then `of` tells only of the paths
    // it looked up before.
    bool spent(int limit) const { return m_calls >= limit; }
    // Whether a path that ends in `name` may have been looked up (a few names of others may answer
    // yes too).
    bool mayKnowEnd(QStringView name) const { return m_endNames.contains(qHash(name)); }

private:
    Place step(const Place& from, QStringView part, int limit);
    const Place& folderOf(QStringView above, int limit);
    Place folder(const QString& path, int limit);

    QHash<QString, Place> m_folders; // by its parts, one slash between each
    QHash<QString, Place> m_parents; // by the folder part of a path as written
    QHash<QString, Place> m_ends;    // a path in a folder that is there, as written
    QSet<size_t> m_endNames;         // the hash of each of their last names
    // The folder parts looked up last: paths in a script come in runs under a few folders.
    struct Recent
    {
        QString text;
        Place place;
        bool used = false;
    };
    std::array<Recent, 4> m_recent;
    qsizetype m_nextRecent = 0;
    int m_calls = 0;
};

// -- Copies and unpacks (GateCopies.cpp) ------------------------------------------------------------

// What the judgment of a copy or an unpack needs of the judge that reads the whole text.
struct CopyContext
{
    const GuardedPlaces& g;
    const QString& home;
    const Variables& variables;
    const GlobOptions& globs;
    // The folders the command may run in (a relative word is taken from each).
    QStringList current;
    Leads& leads;
    qint64* globSteps;
    // Every folder above a guarded place or a folder they sit in, "/" among them.
    const QStringList& above;
    // Set once a git command of the text makes a repository (git init, git clone): from then on a
    // folder may be a work tree that holds none on disk.
    bool* repositoryMade = nullptr;
    // Whether a folder or one above it holds a repository on disk, as found so far in this text.
    QHash<QString, bool>* repositories = nullptr;
    // What the writer is handed besides its words where find's -exec or xargs starts it: the word
    // that stands for each item ("{}", xargs's replace string; empty: none), or whether the items
    // come after its words (xargs without one); and whether they are what a search or a list of
    // the text decides, one of `names` among them where names are given (asked only where it
    // matters: a search's filters may tell).
    QString handed;
    bool handedAfter = false;
    std::function<bool(const QStringList& names)> handedListed;
    // Whether a word whose value only a run decides is what a search, a list or a glob of the
    // text decides: a loop's word over one, a substitution of one, a function's parameter given one.
    std::function<bool(const ShellWord&)> listed;
};

// The words of one command made whole and judged against the guarded places and every folder
// above one (the home folder, ~/.local, the system configuration folders, "/").
class PathJudge
{
public:
    explicit PathJudge(CopyContext& c);
    // The absolute forms of a word: each spelled-out form, a relative one taken from each of `from`
    // (without it, each folder the command may run in).
    QStringList absolute(QStringView word, const QStringList* from = nullptr);
    // The folders an absolute form names: itself cleaned and through its links, or, for a pattern,
    // the guarded places and the folders above them that it matches.
    QStringList folders(const QString& form);
    // Whether the cleaned absolute `path` is a guarded place, lies in one, or is a folder above one.
    bool guardedOrAbove(const QString& path) const;
    // Whether the word, made whole from `from` (or the folders the command may run in), is a
    // guarded place or a folder above one.
    bool reaches(QStringView word, const QStringList* from = nullptr);

protected:
    CopyContext& m_c;
};

// Whether a copy, move, sync or link (cp, mv, rsync, scp, install, ln) puts a folder or file in place of
// a guarded one, or above one by its own name, or the contents of a folder that holds a guarded
// path onto a folder above a guarded place, or files a search or a list decides onto one (or under
// names one decides, in one); or an unpack (tar, unzip, 7z, cpio) writes into a guarded folder or
// one above it. A source that cannot be looked into counts as holding one.
bool copyReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context);
// Whether a command removes, moves, or changes the mode, owner or attributes of a guarded place or
// a folder above one (rm, rmdir, mv, chmod, chown, chattr, setfacl, git clean …), or writes files
// whose names only a run decides into one: git's commands that write the work tree, and patch
// (GateTrees.cpp).
bool treeReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context);
// Whether the work tree of the git command at `program` is a guarded place or a folder above one:
// only there may what git lists of it name one (GateTrees.cpp).
bool gitTreeReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context);
// rsync's short options that take a value, and its long ones that take the next word.
inline constexpr const char* kRsyncValued = "efTBM";
const QStringList& rsyncLongValued();

// -- What each word of a command is (GateRoles.cpp) -------------------------------------------------

// The part a word plays for the program that gets it.
enum class Role : char {
    other,   // a path it may write, delete or run, or a word the guard cannot tell
    read,    // a file or folder it only reads, or what such a program is told besides
    message, // text shown to someone: a notification, a commit message, echo to the terminal
};

// The program's name without its folder.
QStringView programName(const ShellCommand& command, qsizetype program);
// Whether the program opens no file its words name (echo, printf, kill, sleep, test…): its words
// are no paths. Its redirections still are.
bool opensNoFile(const ShellCommand& command, qsizetype program);
// Whether a redirection only reads its target ("< x", "<&3", "< <(…)"), and whether it goes to the
// terminal or nowhere (">&2", "2>/dev/null"): told by the operator before it in the read text.
bool redirectionReads(const ShellWord& target, QStringView text);
bool redirectionToTerminal(const ShellWord& target, QStringView text);
// Whether a redirection may write a file: neither a read, nor the terminal, nor a here-string (its
// word is text the command reads, as a here-document's body is).
bool redirectionWrites(const ShellWord& target, QStringView text);
// The role of each word of the command (those before `program`, its wrappers, are other).
QList<Role> wordRoles(const ShellCommand& command, qsizetype program, QStringView text);
// The roles of the words of a reader that has a form that writes (sort, uniq, xxd, less, sed, awk):
// read, but what such a form writes or runs, or every word where the guard cannot tell. False when
// `name` is none of them (GateReaders.cpp).
bool readerRoles(const ShellCommand& command, qsizetype program, QStringView name, QList<Role>& roles);
// Whether the guard knows the program as one that writes, removes, changes or runs what it is
// given: only such a program's words whose value only a run decides are looked into. What a run
// hands any other program (shellcheck, black, eslint…) is left alone: the guard cannot tell what
// it is, and does not guess.
bool changesWhatItIsGiven(QStringView name);
// The role of the words a feeder hands the command's program (xargs's or parallel's items): where
// a word holds `placeholder`, that word's; without one, that of a word after the last. Read for a
// program the guard does not know to change what it is given.
Role handedRole(const ShellCommand& command, qsizetype program, QStringView placeholder, QStringView text);

// -- Searches (GateSearches.cpp, GateFindExpression.cpp) ------------------------------------------

// How many words find's predicate takes after it: -1 for none find knows (an operator, an -exec or
// an unknown word).
int findArity(QStringView predicate);
// Where find's roots start (past -H, -L, -P, -D and -O) and where its expression starts.
qsizetype findRootsFrom(const QList<ShellWord>& words, qsizetype program);
qsizetype findExpressionFrom(const QList<ShellWord>& words, qsizetype rootsFrom);
// Where the command an -exec (-execdir, -ok, -okdir) at `at` runs ends: its ";" or its "+" after
// "{}"; words.size() without one.
qsizetype findExecEnd(const QList<ShellWord>& words, qsizetype at);
bool isFindExec(QStringView word);

// A place a search may list below where it starts: a guarded place, a folder on the way to one,
// what a guarded folder holds, or the rest of a folder not looked into.
struct Found
{
    QString shown;      // as the search prints it (the root as written, then the way); empty: not known
    QString name;       // its own name
    QStringList way;    // the folders between the root and it
    int depth = 0;      // below the root; -1 when not known
    char type = '?';    // 'f', 'd', 'l', or '?' when not known
    bool below = false; // stands for whatever lies below `shown`, at any depth past `depth`
};

// The way to `part` in the folder a search shows as `shown` (empty: not known).
QString joined(const QString& shown, QStringView part);

// Where a search starts: as written (spelled out), and the absolute folder that is.
struct SearchRoot
{
    QString shown;
    QString at;
};

// What the guarded folders hold, looked into once for a text and within a bound.
class Holdings
{
public:
    struct Entry
    {
        QString path; // below the folder
        char type = '?';
    };
    // The entries below `folder`; `cut` set when not all of them could be listed.
    const QList<Entry>& of(const QString& folder, bool* cut);
    // Whether a guarded place is there (a search finds none that is not), asked once.
    bool there(const QString& place);

private:
    QHash<QString, std::pair<QList<Entry>, bool>> m_held;
    QHash<QString, bool> m_there;
    int m_listed = 0;
};

// What a search from `root` may list of the guarded places, each once.
QList<Found> foundUnder(const SearchRoot& root, const GuardedPlaces& g, Holdings& holdings);

// Three-valued: whether a test holds for a place, or may.
enum class Tri : char { no, yes, maybe };

// find's expression, read: whether, for a place it finds, an action that writes (or one that
// lists) may run.
class FindExpression
{
public:
    // The expression in words [from, end). `writes(at, end)` says whether the command an -exec
    // runs (its words [at, end)) may write or run the file it is given.
    FindExpression(const QList<ShellWord>& words, qsizetype from,
                   const std::function<bool(qsizetype, qsizetype)>& writes);
    ~FindExpression();
    FindExpression(const FindExpression&) = delete;
    FindExpression& operator=(const FindExpression&) = delete;

    struct Reach
    {
        bool write = false;  // an action that writes may run on it
        bool listed = false; // it may be printed
    };
    Reach reach(const Found& place, qint64* steps) const;
    // Whether every predicate was read; an expression that was not may do anything.
    bool known() const { return m_known; }
    // Whether find surely refuses the expression, and so runs and lists nothing: a word it does
    // not know (--help and --version among them: it tells them and stops), a test without its
    // value or with one it does not take, an operator or "(" left open, an -exec whose words hold
    // no end; none of the words up to there one only a run decides.
    bool refused() const { return m_refused; }
    bool writes() const { return m_writes; }
    // Whether the roots come from a file (-files0-from) or the search follows links (-L).
    bool rootsUnknown() const { return m_rootsUnknown; }
    bool follows() const { return m_follows; }

private:
    struct Node;
    struct Eval;
    int parseComma(qsizetype& i);
    int parseOr(qsizetype& i);
    int parseAnd(qsizetype& i);
    int parseUnary(qsizetype& i);
    int primary(qsizetype& i);
    Eval eval(int node, const Found& place, qint64* steps) const;
    Tri test(const Node& node, const Found& place, qint64* steps) const;
    void reject(qsizetype at);

    const QList<ShellWord>& m_words; // while it is read
    std::function<bool(qsizetype, qsizetype)> m_execWrites;
    QList<Node> m_nodes;
    int m_root = -1;
    bool m_known = true, m_writes = false, m_actions = false, m_rootsUnknown = false, m_follows = false,
         m_refused = false;
    qsizetype m_rejectedAt = -1; // the word at which find stops reading it (-1: none)
    int m_maxDepth = -1, m_minDepth = 0;
    QString m_regexType;
};

// grep's reading of its words: whether it lists files (-l, -L), searches folders (-r), and the
// filters of what it searches (--include, --exclude, --exclude-dir).
struct GrepReading
{
    bool recursive = false;
    bool listsFiles = false;
    bool content = true;       // prints the lines it finds (not only names or counts)
    bool transforms = false;   // prints parts of lines (-o), which may be any text
    QList<qsizetype> operands; // the files or folders it searches (the pattern not among them)
    QStringList include, exclude, excludeDir;
    bool excludeFrom = false; // filters from a file: not known

    // Whether a place it may search passes the filters.
    Tri passes(const Found& place, qint64* steps) const;
};
GrepReading readGrep(const QList<ShellWord>& words, qsizetype program);

} // namespace ApprovalGate::settings
