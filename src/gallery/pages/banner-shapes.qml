import QtQuick
import "internal"

// A held script of 400 lines that deletes 399 cache folders and, at line 251, the user's
// documents, in the smallest window: each kind of line is named with its number, the many alike
// once with how many they are.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o cache")
        const lines = Array.from({ length: 400 }, (_, i) => "rm -rf /tmp/cache/" + i)
        lines[250] = "rm -rf ~/Documentos"
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: lines.join("\n") } } }))
    }
}
