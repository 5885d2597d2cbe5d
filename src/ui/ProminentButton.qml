import QtQuick
import Vusk.Ui
import QtQuick.Templates as T
import "internal/ControlSize.js" as ControlSize

// A filled, rounded push button: the tint fills it and the label is drawn in the contrasting colour.
T.Button {
    id: control

    property color tint: QX.orange
    property color labelColor: QX.onColor
    // "regular", "small", "mini" or "large".
    property string controlSize: "regular"
    // An optional symbol before the title.
    property string symbol
    // Shows only a small spinner in place of the symbol and title.
    property bool busy: false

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
        implicitWidth: control.busy ? 16 : row.implicitWidth
        implicitHeight: control.busy ? 16 : row.implicitHeight
        BusySpinner {
            anchors.centerIn: parent
            visible: control.busy
            controlSize: "small"
            color: control.labelColor
        }
        Row {
            id: row
            anchors.centerIn: parent
            visible: !control.busy
            spacing: control.spacing
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol !== ""
                name: control.symbol
                size: control.font.pixelSize + 2
                color: control.labelColor
                cutoutColor: control.tint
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
        color: control.down ? Qt.darker(control.tint, 1.18) : control.tint
        opacity: control.enabled ? 1 : 0.45
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.lighter(control.tint, 1.4)
    }
}
