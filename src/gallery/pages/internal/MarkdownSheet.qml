import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// An answer on the conversation column's ground, at a bubble's width.
Item {
    id: page
    property alias text: message.text
    property alias messageId: message.messageId
    width: 560
    height: message.height + 40

    Rectangle {
        anchors.fill: parent
        color: QX.surface
    }
    MarkdownMessage {
        id: message
        x: 20
        y: 20
        width: page.width - 40
    }
}
