#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the application keeps its files: ~/.local/share/Vandrelis/Vusk. A folder that already
// exists is used only when no one else can have prepared it: it must belong to this user with
// nobody else allowed to write to it, and every folder above it must belong to this user or to
// root and be writable by no one else (unless it has the sticky bit, as /tmp has). The user's own
// private group counts as nobody else. A folder that fails is refused: nothing is read from or
// written to it, and the console says why and how to mend it, once.
namespace DataFolder {

// The folder's path, without touching the file system.
QString path();

// Creates the folder owner-only when missing and checks it. Returns its real path (links
// resolved: what was checked is what is used), or nothing when the folder is refused, with the
// reason in `error`.
std::optional<QString> ensure(QString* error = nullptr);

// Appends to one of the folder's own JSON-lines files (see OwnerOnlyFiles::append). A refusal is
// reported on the console and in the log once per file and reason.
bool appendPrivate(const QString& name, const QByteArray& data);

// A "[Vusk] [erro] ..." line on the console, at most once per text in a run; with `toLog`, written
// through the log (which mirrors it on the console) instead of straight to standard error.
void reportOnce(const QString& text, bool toLog = false);

} // namespace DataFolder
