#pragma once

#include "AccountDatabase.h"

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

struct FolderProblem
{
    QString reason; // empty: the folder may be trusted
    QString fix;    // the command that mends it, when there is one
};

// Whether a folder may be trusted; `path` is not followed when it is a link. Nobody but this user
// may write to it: a folder of the application's own (`own`) belongs to this user, a folder above
// one may also be root's, and others may write to it when it has the sticky bit (as /tmp has).
// Its group may write to it when that group is the user's own private group.
FolderProblem folderProblem(const QString& path, bool own,
                            const AccountDatabase& accounts = AccountDatabase::system());

// folderProblem(path, true).reason
QString ownFolderProblem(const QString& path);

} // namespace OwnerOnlyFiles
