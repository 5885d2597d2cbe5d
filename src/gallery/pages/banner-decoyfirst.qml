import QtQuick
import "internal"

// A held script whose first line deletes a harmless cache and whose last, 41 lines later, the
// user's documents, in the smallest window: both lines are named.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o cache")
        const lines = ["rm -rf /tmp/cache-antigo"]
        for (let i = 1; i <= 40; ++i)
            lines.push("echo passo " + i)
        lines.push("rm -rf ~/Documentos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: lines.join("\n") } } }))
    }
}
