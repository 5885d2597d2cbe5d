import QtQuick
import "internal"

// A held shell call that puts 500 lines of ":" before rm -rf, in the smallest window: the
// reason names rm -rf and its line, and the filler folds into one line.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo organizando\n" + ":\n".repeat(500) + "rm -rf ~/x" } } }))
    }
}
