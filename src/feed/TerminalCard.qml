import QtQuick
import Vusk.Ui
import Vusk.Feed

// A shell or PowerShell step as a small console: the command after its prompt sign and the first
// 16 lines of the output, with a footer counting the lines left out. PowerShell steps take the
// blue palette. The command and the output can be selected.
CardFrame {
    id: root

    property var step

    readonly property var s: step || ({})
    readonly property bool isPS: s.kind === "powershell"
    readonly property string status: s.status === undefined || s.status === null ? "running" : String(s.status)
    readonly property var view: CardText.terminal(s.command, s.output, status)

    readonly property color consoleColor: isPS ? QX.psBg : QX.consoleBg
    readonly property color promptColor: isPS ? QX.psPrompt : QX.orangeInk
    readonly property color commandColor: isPS ? QX.psInk : QX.text
    readonly property color outputColor: status === "error" ? QX.red
                                         : isPS ? Qt.rgba(QX.psInk.r, QX.psInk.g, QX.psInk.b, 0.85) : QX.muted

    StepHeader {
        objectName: "header"
        width: parent.width
        symbol: root.isPS ? "terminal.fill" : "terminal"
        tint: root.isPS ? QX.psPrompt : QX.orange
        step: root.step
        topRadius: root.cornerRadius
    }

    Item {
        objectName: "console"
        width: parent.width
        height: lines.partsHeight + 24

        CardRoundedFill {
            objectName: "consoleFill"
            anchors.fill: parent
            color: root.consoleColor
            bottomRadius: root.cornerRadius
        }

        CardColumn {
            id: lines
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 5

            Item {
                objectName: "promptLine"
                readonly property bool shown: root.view.hasPrompt
                visible: shown
                width: parent.width
                height: Math.max(promptSign.height, commandText.height)

                Text {
                    id: promptSign
                    objectName: "promptSign"
                    text: root.isPS ? "PS>" : "$"
                    textFormat: Text.PlainText
                    font.family: Fonts.mono
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: root.promptColor
                }
                TextEdit {
                    id: commandText
                    objectName: "command"
                    x: promptSign.width + 6
                    width: parent.width - x
                    readOnly: true
                    selectByMouse: true
                    text: OutsideText.shown(root.view.command)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: Fonts.mono
                    font.pixelSize: 12
                    color: root.commandColor
                    selectionColor: QX.tint
                    selectedTextColor: QX.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Comando"
                }
            }
            TextEdit {
                objectName: "output"
                readonly property bool shown: root.view.body === "output"
                visible: shown
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: OutsideText.shown(root.view.output)
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: Fonts.mono
                font.pixelSize: 12
                color: root.outputColor
                selectionColor: QX.tint
                selectedTextColor: QX.text
                Accessible.role: Accessible.StaticText
                Accessible.name: "Saída"
            }
            Text {
                objectName: "footer"
                readonly property bool shown: root.view.footer !== ""
                visible: shown
                width: parent.width
                text: root.view.footer
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 10
                color: QX.muted
            }
            Text {
                objectName: "running"
                readonly property bool shown: root.view.body === "running"
                visible: shown
                text: "rodando\u2026"
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
        }
    }
}
