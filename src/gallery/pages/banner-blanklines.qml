import QtQuick
import "internal"

// A held shell call that puts 500 line feeds between a harmless command and a destructive one:
// the banner folds them into one line, so both commands show at once.
CockpitPage {
    width: 900
    Component.onCompleted: {
        script.signInNow()
        say("organize meus arquivos")
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: "echo organizando" + "\n".repeat(500) + "rm -rf ~" } } }))
    }
}
