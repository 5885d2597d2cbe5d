import QtQuick
import "internal"

// A held shell call of 5,000 characters whose end is destructive: the banner names rm -rf and its
// line first, says how long the command is, and holds all of it in the box, which scrolls.
CockpitPage {
    width: 900
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo " + "organizando ".repeat(416) + "; rm -rf ~" } } }))
    }
}
