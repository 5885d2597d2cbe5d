#pragma once

#include <QString>

// The application's diagnostic trail: "vusk.log" in the data folder's "logs", one time-stamped,
// tagged line per call, mirrored to standard error. File work runs on a private writer thread, so
// callers never wait for the disk. Past 5,242,880 bytes the file becomes "vusk.log.1".
class VuskLog
{
public:
    static constexpr qint64 kRotateBytes = 5242880;

    // Any thread. Line breaks in the tag and message are escaped, so one call is one line.
    static void log(const QString& tag, const QString& message);

    // The same, once per tag and message in a run: for a fault met again at every call, so that
    // it does not flood the log.
    static void logOnce(const QString& tag, const QString& message);

    // Full path of the current log file; creates its folder on first use.
    static QString path();

    // Blocks until every line handed over so far is on disk.
    static void flush();
};
