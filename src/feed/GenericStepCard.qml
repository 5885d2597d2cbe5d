import QtQuick
import QtQuick.Layouts
import Vusk.Ui

// The compact one-row card of a step without a card of its own: an icon, the title with one line
// of the command under it, and the step's status glyph at the trailing end. It never shows the
// output and has no shadow.
Item {
    id: root

    // The step: the stage model's roles (a delegate's model object or a plain object).
    property var step

    readonly property string kind: step && step.kind !== undefined ? String(step.kind) : ""
    readonly property string title: step && step.title !== undefined && step.title !== null ? String(step.title) : ""
    readonly property bool hasCommand: !!step && step.command !== undefined && step.command !== null
                                       && String(step.command) !== ""
    readonly property string status: step && step.status ? String(step.status) : "running"

    implicitWidth: 640
    implicitHeight: row.implicitHeight + 18
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 10
        color: QX.surface
        border.color: QX.border
        border.width: 1
    }

    RowLayout {
        id: row
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Symbol {
            objectName: "icon"
            name: root.kind === "fileOp" ? "doc.text" : "wrench.and.screwdriver"
            size: 13
            color: QX.muted
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: OutsideText.shownLine(root.title)
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                objectName: "command"
                visible: root.hasCommand
                Layout.fillWidth: true
                text: root.hasCommand ? OutsideText.shown(String(root.step.command)) : ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
        }
        // The spacer's minimum; the text column takes the rest of the row.
        Item {
            Layout.preferredWidth: 8
            Layout.preferredHeight: 1
        }
        Item {
            objectName: "statusGlyph"
            Layout.preferredWidth: root.status === "running" ? 16 : 11
            Layout.preferredHeight: root.status === "running" ? 16 : 11

            RunningGlyph {
                objectName: "runningGlyph"
                anchors.centerIn: parent
                visible: root.status === "running"
            }
            Symbol {
                objectName: "okGlyph"
                anchors.centerIn: parent
                visible: root.status === "ok"
                name: "checkmark"
                size: 11
                color: QX.ok
            }
            Symbol {
                objectName: "errorGlyph"
                anchors.centerIn: parent
                visible: root.status === "error"
                name: "xmark.octagon.fill"
                size: 11
                color: QX.red
            }
        }
    }
}
