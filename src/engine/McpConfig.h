#pragma once

#include <QByteArray>
#include <QString>

// The file that tells an engine how to start the bridge ("qx-vusk", stdio) and where the bridge
// finds the control socket. The pairing token is not in it: the agent's tools can read the data
// folder, so the engine gets the token in its environment and hands it to the bridge alone.
namespace McpConfig {

inline constexpr char kInteractiveFileName[] = "vusk.mcp.json";
inline constexpr char kHeadlessFileName[] = "headless.mcp.json";

// <app dir>/../libexec/vandrelis-vusk/qx-vusk-mcp
QString defaultBridgePath();

QByteArray document(const QString& bridgePath, const QString& socketPath);

// Writes the document owner-only to `fileName` in the data folder and returns its path; empty on
// failure with the reason in `error`.
QString write(const QString& fileName, const QString& bridgePath, const QString& socketPath,
              QString* error = nullptr);

} // namespace McpConfig
