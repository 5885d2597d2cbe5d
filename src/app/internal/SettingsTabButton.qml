import QtQuick
import QtQuick.Templates as T
import Vusk.Ui

// One tab of the settings window's toolbar: its symbol above its label. The chosen tab sits on a
// rounded fill and takes the accent colour.
T.AbstractButton {
    id: control

    property string symbol
    property bool selected: false

    readonly property color ink: selected ? QX.orange : QX.muted

    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 4
    spacing: 2
    font.family: Fonts.ui
    font.pixelSize: 11
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected

    contentItem: Column {
        spacing: control.spacing
        Symbol {
            objectName: "symbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: control.symbol
            size: 22
            color: control.ink
            cutoutColor: QX.surface
        }
        Text {
            objectName: "label"
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.selected ? QX.orange : QX.text
        }
    }

    background: Rectangle {
        radius: 6
        color: Qt.rgba(QX.text.r, QX.text.g, QX.text.b,
                       control.selected ? 0.08 : control.down ? 0.06 : control.hovered ? 0.04 : 0)
        border.width: control.visualFocus ? 2 : 0
        border.color: QX.orange
    }
}
