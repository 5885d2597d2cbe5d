import QtQuick
import Vusk.Ui
import QtQuick.Templates as T

// A plain button without a bezel: a symbol, a title or both, with its help text as a tooltip.
// A fill colour draws a capsule behind the label.
T.AbstractButton {
    id: control

    property string symbol
    property color color: QX.muted
    property real pixelSize: 13
    property int weight: Font.Normal
    property color fill: "transparent"
    property string help

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 0
    spacing: 4
    font.family: Fonts.ui
    font.pixelSize: pixelSize
    font.weight: weight
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: text !== "" ? text : help
    Accessible.description: help

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        opacity: !control.enabled ? 0.45 : control.down ? 0.6 : 1
        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing
            Symbol {
                objectName: "symbol"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol !== ""
                name: control.symbol
                size: Math.round(control.pixelSize * 1.15)
                color: control.color
            }
            Text {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.text !== ""
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.color
            }
        }
    }

    background: Rectangle {
        visible: control.fill.a > 0 || control.visualFocus
        radius: height / 2
        color: control.fill
        border.width: control.visualFocus ? 1 : 0
        border.color: QX.orange
    }

    HelpTip {
        objectName: "help"
        text: control.help
        visible: control.hovered && control.help !== ""
    }
}
