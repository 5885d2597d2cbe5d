#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <qcoro/qcorotask.h>

class QProcess;

// How the engine starts the processes of its tools and MCP servers.
namespace ChildProcess {

// The engine's environment without the access and pairing tokens, with `toolsBinDir` (our `open`)
// first on PATH.
QProcessEnvironment environment(const QProcessEnvironment& base, const QString& toolsBinDir);

// Makes the process lead a process group of its own (so its whole tree can be ended) and receive
// SIGKILL should the engine die first. Call before start().
void prepare(QProcess* process);

// Sends `signal` to the process group that `process` leads.
void signalGroup(QProcess* process, int signal);

// Waits until a process that start() was called on runs (true) or failed to start (false),
// at most `timeoutMs`. A program that cannot be started answers at once.
QCoro::Task<bool> started(QProcess* process, int timeoutMs);

} // namespace ChildProcess
