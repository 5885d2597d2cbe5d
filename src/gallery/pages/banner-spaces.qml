import QtQuick
import "internal"

// A held shell call that pushes "; rm -rf" 2,900 no-break spaces to the right, in the smallest
// window: the run shows as one mark with its count. (Without the semicolon the shell reads the
// no-break spaces as part of echo's argument, rm never runs and nothing asks.)
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo organizando" + "\u00a0".repeat(2900) + "; rm -rf ~/x" } } }))
    }
}
