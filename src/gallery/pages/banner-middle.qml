import QtQuick
import "internal"

// A held shell call that hides rm -rf between 3,400 and 1,500 harmless characters, in the
// smallest window: the reason names it first, and the box holds the whole command.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo " + "A".repeat(3400) + " ; rm -rf ~/x ; echo " + "B".repeat(1500) } } }))
    }
}
