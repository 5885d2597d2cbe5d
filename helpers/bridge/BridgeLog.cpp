/*
 * Writes prefixed, newline-terminated UTF-8 diagnostics to standard error, flushing after each
 * one.
 */
#include "BridgeLog.h"

#include <cstdio>

void BridgeLog::note(const QString& text)
{
    const QByteArray line = QByteArrayLiteral("qx-vusk-mcp: ") + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
