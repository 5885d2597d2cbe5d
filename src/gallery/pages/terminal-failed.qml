import QtQuick
import "internal"

TerminalStates { status: "error" }
