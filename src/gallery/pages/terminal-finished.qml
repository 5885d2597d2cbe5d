import QtQuick
import "internal"

TerminalStates { status: "ok" }
