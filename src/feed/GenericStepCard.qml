import QtQuick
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
    // From its parts' own heights, known as soon as theirs are: a layout would find it only in its
    // own pass, after the feed has placed the card.
    implicitHeight: row.height + 18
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

    // icon, 10, the texts (all that is left), 10, 8, 10, status
    Item {
        id: row
        x: 12
        width: parent.width - 24
        height: Math.max(icon.height, texts.height, statusGlyph.height)
        anchors.verticalCenter: parent.verticalCenter

        Symbol {
            id: icon
            objectName: "icon"
            y: Math.round((row.height - height) / 2)
            name: root.kind === "fileOp" ? "doc.text" : "wrench.and.screwdriver"
            size: 13
            color: QX.muted
        }
        Item {
            id: texts
            x: icon.width + 10
            y: Math.round((row.height - height) / 2)
            width: Math.max(0, row.width - x - 3 * 10 - 8 - statusGlyph.width)
            height: titleText.height + (root.hasCommand ? 2 + commandText.height : 0)

            Text {
                id: titleText
                objectName: "title"
                width: parent.width
                text: OutsideText.shownLine(root.title)
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                id: commandText
                objectName: "command"
                visible: root.hasCommand
                y: titleText.height + 2
                width: parent.width
                text: root.hasCommand ? OutsideText.shown(String(root.step.command)) : ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
        }
        Item {
            id: statusGlyph
            objectName: "statusGlyph"
            x: row.width - width
            y: Math.round((row.height - height) / 2)
            width: root.status === "running" ? 16 : 11
            height: width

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
