#pragma once

#include <QByteArray>
#include <QString>

// The file that tells an engine how to start the bridge ("qx-vusk", stdio) and where the bridge
// finds the control socket. It carries the pairing token, so it is written owner-only.
namespace McpConfig {

inline constexpr char kInteractiveFileName[] = "vusk.mcp.json";
inline constexpr char kHeadlessFileName[] = "headless.mcp.json";

// <app dir>/../libexec/vandrelis-vusk/qx-vusk-mcp
QString defaultBridgePath();

QByteArray document(const QString& bridgePath, const QString& socketPath, const QString& pairingToken);

// Writes the document to `fileName` in the data folder and returns its path; empty on failure
// with the reason in `error`.
QString write(const QString& fileName, const QString& bridgePath, const QString& socketPath,
              const QString& pairingToken, QString* error = nullptr);

} // namespace McpConfig
