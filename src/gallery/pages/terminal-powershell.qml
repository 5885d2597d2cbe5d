import QtQuick
import "internal"

// The PowerShell palette: the same steps finished (top) and failed (bottom).
Item {
    width: 1420
    height: 1520
    TerminalStates { powershell: true; status: "ok" }
    TerminalStates { y: 760; powershell: true; status: "error" }
}
