#pragma once

#include "ApprovalGate.h"
#include "ShellReader.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// The gate's guard of its own switch: the calls that write the app's settings or data, or a shell
// command that names them.
namespace ApprovalGate {

// The places only the app writes: its settings folder (with the settings file) and the maker-wide
// settings file beside it, the folder of its data (where the engine's settings are written too),
// and what the settings fall back on under the system configuration folders: the folder named for
// the maker and the maker-wide file under each. Each cleaned and with links resolved.
struct GuardedPlaces
{
    QStringList folders;
    // The maker-wide settings files that QSettings reads when the app's own lacks a key.
    QStringList files;
    // What a shell command is searched for: every form of the folders, also relative to the home
    // folder (the engine's working folder), and the settings file by its folder and name.
    QStringList needles;
    // Their names ("Vandrelis", "Vusk.conf"): a command that holds one, in any case, asks, and a
    // reason points at it in its line.
    QStringList names;
    // Whether a command that holds none of the names may still name a guarded place once its
    // paths are spelled out (a place reached through a link whose target has another name).
    bool spellingNeeded = true;
    // The folders the guarded places sit in, each as a whole: the config home (above the settings
    // folder), each system configuration folder the settings fall back on, the data home (above
    // the data folder's maker folder), and any folder above one of them that is not there yet. A
    // copy or a move into one of them puts the settings in place without naming them, so a command
    // that names one as a path asks, unless its program only reads; a path beneath them into
    // another program's folder does not.
    QStringList roots;
    // The system configuration folders the settings fall back on, in their order.
    QStringList systemFolders;
};

GuardedPlaces guardedPlaces(const Places& places);
// Whether writing `path` changes a guarded place, judged by what the file is: its links followed
// (a last one that dangles too), the same file under another name (a hard link), and any path
// through /proc or /dev/fd, which means another file in the engine than in the app.
bool insideGuarded(const QString& path, const GuardedPlaces& g);
// The file a write or edit by the engine's tools lands in, absolute, its ".." and links kept.
std::optional<QString> writtenFile(const QString& shortName, const std::optional<QJsonObject>& input,
                                   const Places& places);
// Whether a shell command or script names a guarded place, or holds one of their names: in its
// text, and in the words bash passes (as readShell reads them), each in
// every form it may take ("${XDG_CONFIG_HOME:-$HOME/.config}" both ways, a variable the script
// set, the current folder as $PWD or "$(pwd)"), as a path cleaned, taken from the folders a `cd`
// went to and through links made beforehand, matched as a pattern, and the folders the places sit
// in named as a whole (except by a program that only reads: ls, cat, du, grep, find with no
// action…). Also a copy or move whose source lands on a guarded folder by its own name, a folder's
// contents copied above one from a folder that holds a guarded path (or cannot be looked into: one
// on another machine), an unpack into a guarded folder or above one, a removal, move or change of
// mode, owner or attributes of a guarded place or a folder above one, and git's commands that write
// the work tree or patch where that is such a folder. `commands`, when the caller has read the text
// so already (with places.home for "~"), saves reading it again.
// Where the guard cannot tell (a word only a run decides that no search or list of the text hands
// on, one given to a program it does not know as a writer, a bound of its own reached) it does not
// guess: the switches take effect only as the app set them, whatever a command writes. A text it
// reads itself (no `commands`) that the reader could not read in full answers yes.
// `ends`, when given, gains where in `text` each command ends that names a guarded place: the
// guard then judges on past the first, for the banner to point at them.
bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places,
                  const QList<ShellCommand>* commands = nullptr, QList<qsizetype>* ends = nullptr);
// The same, the commands asked of `read` once what the text alone tells is looked at (a reading
// still under way elsewhere is waited for only then); none from it answers no.
bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places,
                  const std::function<const QList<ShellCommand>*()>& read, QList<qsizetype>* ends);
// Whether the text holds a guarded place's name, in any case, its quoting undone (and, where the
// places need it, with "~", $HOME and their kin spelled out): namesGuarded's first test.
bool holdsGuardedName(QStringView text, const GuardedPlaces& g, const Places& places);
// Where in a line a guarded place is named, roughly: the first of their names.
qsizetype guardedNameAt(QStringView line, const GuardedPlaces& g);

} // namespace ApprovalGate
