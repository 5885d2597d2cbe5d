#pragma once

#include "GateGlob.h"
#include "GateSettings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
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
    // Whether a look-up was refused for the calls spent.
    bool ranOut() const { return m_ranOut; }
    int* calls() { return &m_calls; }

private:
    Place step(const Place& from, QStringView part, int limit);
    const Place& folderOf(QStringView above, int limit);
    Place folder(const QString& path, int limit);

    QHash<QString, Place> m_folders; // by its parts, one slash between each
    QHash<QString, Place> m_parents; // by the folder part of a path as written
    QHash<QString, Place> m_ends;    // a path in a folder that is there, as written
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
    bool m_ranOut = false;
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
    ReadLimits* limits; // gains the limits reached
};

// Whether a copy, move, sync or link (cp, mv, rsync, install, ln) puts a folder or file in place of
// a guarded one, or above one by its own name, or the contents of a folder that holds a guarded
// path onto a folder above a guarded place; or an unpack (tar, unzip, 7z, cpio) writes into a
// guarded folder or one above it. A source that cannot be looked into counts as holding one.
bool copyReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context);

} // namespace ApprovalGate::settings
