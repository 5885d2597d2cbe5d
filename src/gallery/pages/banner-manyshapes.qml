import QtQuick
import "internal"

// A held script of 401 different rm -rf lines, one of them the user's documents, in the smallest
// window: a line says how many lines ask, and the box lists each of them first.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o cache")
        const lines = Array.from({ length: 401 }, (_, i) =>
            "rm -rf /tmp/" + String.fromCharCode(97 + i % 26) + String.fromCharCode(97 + Math.floor(i / 26) % 26))
        lines[333] = "rm -rf ~/Documentos"
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: lines.join("\n") } } }))
    }
}
