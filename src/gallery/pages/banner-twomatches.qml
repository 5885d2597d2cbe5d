import QtQuick
import "internal"

// A held line that removes a stale cache, 3,000 characters of filler, then the user's documents:
// each rm -rf of the line is a reason of its own, the second one pointed at.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o cache")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "rm -rf /tmp/cache-antigo/" + "a".repeat(3000) + " ; rm -rf ~/Documentos" } } }))
    }
}
