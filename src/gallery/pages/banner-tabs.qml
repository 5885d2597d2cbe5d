import QtQuick
import "internal"

// A held shell call that pushes rm -rf 1,500 tabs to the right, in the smallest window.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo organizando" + "\t".repeat(1500) + "rm -rf ~/x" } } }))
    }
}
