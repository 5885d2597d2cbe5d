#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads files that other programs (or other people) may have put in place: the file is opened
// without blocking and without following a final symbolic link into a device, only a regular file
// is read, and the size bound is checked on the bytes actually read, never on what stat reports.
namespace RegularFile {

struct ReadResult
{
    std::optional<QByteArray> data; // empty optional on any failure
    QString error;                  // a short reason for the log when data is empty
    bool missing = false;           // the path does not exist (not an error for most callers)
};

// Reads the whole of `path` when it is a regular file of at most `maxBytes` bytes.
// `followLinks` keeps a symbolic link usable when it leads to a regular file (users link their
// calendars and address books); the target must still be a regular file.
ReadResult read(const QString& path, qint64 maxBytes, bool followLinks = true);

// The same for one of the application's own files: never through a symbolic link, and only when
// this user owns the file and nobody else may write to it.
ReadResult readPrivate(const QString& path, qint64 maxBytes);

// True when `path` (followed when `followLinks`) is a regular file, checked without opening it.
bool isRegular(const QString& path, bool followLinks = true);

// Logs (tag "erro") that `path` was skipped and why, once per path and reason in a run, so that a
// bad file read at every call does not flood the log.
void logSkipped(const QString& path, const QString& why);

} // namespace RegularFile
