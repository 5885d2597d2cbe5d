// placeholder: replaced by the real card
import QtQuick
import Vusk.Ui

Rectangle {
    id: root

    property var step

    objectName: "AppOpCard"
    implicitWidth: 640
    implicitHeight: 44
    radius: 10
    color: QX.surface
    border.color: QX.border
    border.width: 1

    Text {
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        text: root.step && root.step.title !== undefined ? String(root.step.title) : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Fonts.ui
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: QX.text
    }
}
