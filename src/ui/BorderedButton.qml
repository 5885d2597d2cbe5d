import QtQuick
import Vusk.Ui
import QtQuick.Templates as T
import "internal/ControlSize.js" as ControlSize

// A push button with a light fill and a hairline edge. Untinted it is the ordinary button; with a
// tint the label takes the tint and the fill a trace of it.
T.Button {
    id: control

    // Transparent means untinted.
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    property string controlSize: "regular"
    property string symbol

    readonly property color labelColor: tinted ? tint : QX.text
    readonly property color fillColor: {
        const base = tinted ? tint : QX.text
        const alpha = (tinted ? 0.14 : 0.06) + (down ? 0.1 : 0)
        return Qt.rgba(base.r, base.g, base.b, alpha)
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: ControlSize.buttonPadding(controlSize)
    rightPadding: ControlSize.buttonPadding(controlSize)
    topPadding: 0
    bottomPadding: 0
    spacing: 4
    font.family: Fonts.ui
    font.pixelSize: ControlSize.buttonFont(controlSize)
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        opacity: control.enabled ? 1 : 0.45
        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol !== ""
                name: control.symbol
                size: control.font.pixelSize + 2
                color: control.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.text !== ""
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.labelColor
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        implicitHeight: ControlSize.buttonHeight(control.controlSize)
        implicitWidth: implicitHeight
        radius: ControlSize.buttonRadius(control.controlSize)
        color: control.fillColor
        border.width: 1
        border.color: control.visualFocus ? QX.orange : QX.border
        opacity: control.enabled ? 1 : 0.6
    }
}
