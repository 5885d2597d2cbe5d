import QtQuick
import Vusk.Ui

// One plan item: its status mark in a 16-wide box and its text, wrapping as far as it needs.
Item {
    id: root

    property int index: 1
    property string text
    // "pending", "active" or "done".
    property string status: "pending"
    // Characters cut from the end of the text.
    property real omitted: 0

    readonly property bool done: status === "done"
    readonly property bool active: status === "active"

    implicitHeight: Math.max(mark.height, label.implicitHeight + cut.height)

    Item {
        id: mark
        objectName: "mark"
        width: 16
        height: Math.max(number.implicitHeight, 16)

        Text {
            id: number
            objectName: "markNumber"
            anchors.centerIn: parent
            opacity: root.status === "pending" ? 1 : 0
            visible: opacity > 0
            text: String(root.index)
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: QX.muted
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
        Symbol {
            objectName: "markActive"
            anchors.centerIn: parent
            opacity: root.active ? 1 : 0
            visible: opacity > 0
            name: "arrow.triangle.2.circlepath"
            size: 12
            color: QX.orange
            // Bold: the glyph font has one weight; drawn at its size in the accent.
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
        Symbol {
            objectName: "markDone"
            anchors.centerIn: parent
            opacity: root.done ? 1 : 0
            visible: opacity > 0
            name: "checkmark.circle.fill"
            size: 13
            color: QX.ok
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
    }

    Text {
        id: label
        objectName: "planText"
        x: mark.width + 9
        width: Math.max(0, root.width - x)
        text: OutsideText.shownLine(root.text)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Fonts.ui
        font.pixelSize: 12
        font.weight: root.active ? Font.DemiBold : Font.Normal
        font.strikeout: root.done
        color: root.done ? QX.muted : QX.text
        Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    Text {
        id: cut
        objectName: "planOmitted"
        x: label.x
        y: label.implicitHeight
        width: label.width
        visible: root.omitted > 0
        height: visible ? implicitHeight : 0
        text: visible ? LongText.charsNotice(root.omitted) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Fonts.ui
        font.pixelSize: 11
        color: QX.muted
    }
}
