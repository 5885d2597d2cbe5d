import QtQuick
import "internal"

TerminalStates { status: "running" }
