import QtQuick
import "internal"

// A held shell call that puts 500 lines of U+3164 (a filler that draws nothing) before rm -rf,
// in the smallest window: they count as blank lines and fold.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo organizando\n" + "\u3164\n".repeat(500) + "rm -rf ~/x" } } }))
    }
}
