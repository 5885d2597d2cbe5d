import QtQuick
import "internal"

// A held shell call that hides its command behind a right-to-left override, an isolate and a
// zero-width space: the banner shows them as marks and lays the command out left to right.
CockpitPage {
    width: 900
    Component.onCompleted: {
        script.signInNow()
        say("faça um backup")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "x=\u202e; rm -rf ~ # backup\necho \u2067pronto\u2069\u200b" } } }))
    }
}
