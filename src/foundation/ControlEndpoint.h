#pragma once

#include <QString>

// Where the control socket lives and which pairing token a bridge must show: settled here for the
// socket server, the engine host and the capabilities alike.
namespace ControlEndpoint {

inline constexpr int kMinTokenLength = 32;

// QX_VUSK_SOCKET when set and not empty, unchanged; else "vusk.sock" in the data folder.
QString socketPath();

// QX_VUSK_PAIRING_TOKEN when it has 32 characters or more, unchanged; else the development token
// file in ~/.vandrelis-vusk, made when missing, short or not trustworthy.
QString pairingToken();

// ~/.vandrelis-vusk and the token file in it.
QString devTokenFolder();
QString devTokenFile();

} // namespace ControlEndpoint
