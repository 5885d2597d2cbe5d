import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The state pill and the activity bar in each phase, from real conversations: idle, thinking,
// acting at step 2 of 3, waiting for an approval, done, and an error.
Rectangle {
    id: page
    width: 520
    height: column.implicitHeight + 40
    color: QX.surface

    readonly property string toolUse: '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"a1","name":"Bash","input":{"command":"ls"}}]}}\n{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"a1","content":"ok"}]}}\n{"type":"assistant","message":{"content":[{"type":"tool_use","id":"a2","name":"Bash","input":{"command":"cat a.txt"}},{"type":"tool_use","id":"a3","name":"Bash","input":{"command":"wc a.txt"}}]}}\n{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"a2","content":"ok"}]}}'

    function start(script) {
        script.signInNow()
        script.vm.input = "faça"
        script.vm.send()
    }

    Column {
        id: column
        x: 20
        y: 20
        spacing: 14
        Repeater {
            model: ["idle", "thinking", "acting", "waiting", "done", "error"]
            delegate: Row {
                id: row
                required property string modelData
                spacing: 16
                ChatScript {
                    id: script
                    Component.onCompleted: {
                        switch (row.modelData) {
                        case "idle":
                            return
                        case "error":
                            engineStarts = false
                            page.start(script)
                            return
                        }
                        page.start(script)
                        if (row.modelData === "acting")
                            feed(page.toolUse)
                        if (row.modelData === "waiting")
                            feed('{"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"t1","input":{"command":"sudo rm -rf /tmp/x"}}}')
                        if (row.modelData === "done")
                            feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Pronto."}]}}\n{"type":"result","subtype":"success","is_error":false}')
                        // Long enough for a running time to show; a finished turn would go idle.
                        if (row.modelData !== "done")
                            advance(12000)
                    }
                }
                Text {
                    width: 70
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    textFormat: Text.PlainText
                    font.family: Fonts.mono
                    font.pixelSize: 11
                    color: QX.muted
                }
                Column {
                    spacing: 6
                    StatePill {
                        activity: script.vm.activity
                    }
                    Rectangle {
                        width: 360
                        height: 6
                        color: QX.bg
                        ActivityBar {
                            width: parent.width
                            activity: script.vm.activity
                        }
                    }
                }
            }
        }
    }
}
