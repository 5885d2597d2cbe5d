import QtQuick
import "internal"

// A held shell call with a long multi-line command: the banner shows the command in monospace
// and scrolls it past about twelve lines.
CockpitPage {
    width: 900
    Component.onCompleted: {
        script.signInNow()
        say("limpe os backups antigos")
        let command = "set -e\\ncd ~/Backups"
        for (let i = 1; i <= 16; ++i)
            command += "\\nsudo rm -rf ~/Backups/2024-" + (i < 10 ? "0" : "") + i + "-*  # mês " + i + " de 2024, cópias completas do disco"
        script.feed('{"type":"control_request","request_id":"req-9","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"tu-9","input":{"command":"' + command + '"}}}')
    }
}
