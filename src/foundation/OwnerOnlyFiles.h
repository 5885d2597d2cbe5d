#pragma once

#include <QByteArray>
#include <QString>

// Files and folders that only the user may read: folders are created level by level with mode
// 0700, documents are written to a fresh 0600 temporary file and renamed into place, JSON-lines
// files are appended with O_APPEND. Every descriptor is close-on-exec.
namespace OwnerOnlyFiles {

// Creates `path` and every missing parent; each level created here gets 0700, existing levels
// keep their mode. Returns whether the folder exists afterwards.
bool makeDirs(const QString& path);

// Replaces `path` as a whole with `data`, owner read and write only at every moment.
bool writeAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Appends `data` at the end of `path`, creating it with mode 0600 when missing. The file is never
// reached through a symbolic link and must be a regular file of this user that nobody else may
// write to; one that others may read is narrowed to 0600 first.
bool append(const QString& path, const QByteArray& data, QString* error = nullptr);

// Why a folder of the application's own may not be trusted (empty when it may): it must be a
// folder of this user that nobody else may write to. `path` is not followed when it is a link.
QString ownFolderProblem(const QString& path);

} // namespace OwnerOnlyFiles
