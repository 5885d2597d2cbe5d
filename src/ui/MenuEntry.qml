import QtQuick
import Vusk.Ui
import QtQuick.Templates as T

// One item of a pull-down menu: an optional symbol and a title; a destructive one is red.
T.MenuItem {
    id: control

    property string symbol
    property bool destructive: false
    readonly property color ink: highlighted ? QX.onColor : destructive ? QX.red : QX.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftInset: 5
    rightInset: 5
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    spacing: 6
    font.family: Fonts.ui
    font.pixelSize: 13
    hoverEnabled: true

    Accessible.role: Accessible.MenuItem
    Accessible.name: text

    contentItem: Row {
        spacing: control.spacing
        opacity: control.enabled ? 1 : 0.45
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol !== ""
            name: control.symbol
            size: 15
            color: control.ink
            cutoutColor: control.highlighted ? (control.destructive ? QX.red : QX.orange) : QX.surface
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.ink
        }
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 22
        radius: 4
        color: !control.highlighted ? "transparent" : control.destructive ? QX.red : QX.orange
    }
}
