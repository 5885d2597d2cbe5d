#pragma once

#include <QString>

// Diagnostics of the bridge go to standard error only: standard output carries the protocol.
namespace BridgeLog {

void note(const QString& text);

} // namespace BridgeLog
