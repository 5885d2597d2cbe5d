import QtQuick
import "internal"

// A held shell call whose rm -rf comes after 5,000 characters, in the smallest window: the
// reason names it at once, and the size line says how long the command is.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo " + "A".repeat(5000) + "; rm -rf ~/x" } } }))
    }
}
