import QtQuick
import "internal"

// A held script of 300 long lines alike and then the one that deletes the user's documents, in
// the smallest window: the first reason's piece fills its two lines, so how many lines it stands
// for takes a line of its own.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o cache")
        const lines = Array.from({ length: 300 }, (_, i) => "rm -rf /tmp/x" + i + " # " + "c".repeat(200))
        lines.push("rm -rf ~/Documentos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: lines.join("\n") } } }))
    }
}
