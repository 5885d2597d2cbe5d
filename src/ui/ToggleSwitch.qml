import QtQuick
import Vusk.Ui
import QtQuick.Templates as T
import "internal/ControlSize.js" as ControlSize

// An on/off switch tinted when on, with an optional symbol and text after it.
T.Switch {
    id: control

    property color tint: QX.orange
    property string controlSize: "regular"
    property string symbol
    property color labelColor: QX.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 0
    spacing: 6
    font.family: Fonts.ui
    font.pixelSize: ControlSize.buttonFont(controlSize)
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        id: track
        x: control.leftPadding
        y: control.topPadding + Math.round((control.availableHeight - height) / 2)
        implicitWidth: ControlSize.switchWidth(control.controlSize)
        implicitHeight: ControlSize.switchHeight(control.controlSize)
        radius: height / 2
        color: control.checked ? control.tint : QX.track
        opacity: control.enabled ? 1 : 0.45
        border.width: control.visualFocus ? 2 : 0
        border.color: QX.orange

        Item {
            id: knob
            readonly property real inset: 1.5
            width: track.height - 2 * inset
            height: width
            y: inset
            x: control.checked ? track.width - width - inset : inset
            Behavior on x {
                enabled: !QX.reduceMotion
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
            Shadow {
                anchors.fill: parent
                radius: width / 2
                blur: 1
                offsetY: 0.5
                color: QX.scrim
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: control.down ? Qt.darker(QX.onColor, 1.06) : QX.onColor
            }
        }
    }

    contentItem: Item {
        readonly property bool labelled: control.text !== "" || control.symbol !== ""
        implicitWidth: control.indicator.width + (labelled ? control.spacing + label.implicitWidth : 0)
        implicitHeight: label.implicitHeight
        opacity: control.enabled ? 1 : 0.45
        Row {
            id: label
            x: control.indicator.width + control.spacing
            anchors.verticalCenter: parent.verticalCenter
            visible: parent.labelled
            spacing: 4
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
            }
        }
    }
}
