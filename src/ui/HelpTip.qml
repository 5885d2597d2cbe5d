import QtQuick
import QtQuick.Templates as T
import Vusk.Ui

// The help text shown under the pointer after a short rest over a control.
T.ToolTip {
    id: control

    x: parent ? Math.round((parent.width - implicitWidth) / 2) : 0
    y: parent ? parent.height + 4 : 0
    delay: 700
    margins: 6
    padding: 0
    topPadding: 3
    bottomPadding: 3
    leftPadding: 6
    rightPadding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.family: Fonts.ui
        font.pixelSize: 11
        color: QX.text
    }

    background: Item {
        Shadow {
            anchors.fill: parent
            radius: 4
            blur: 3
            offsetY: 1
            color: QX.scrim
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: QX.surface
            border.width: 1
            border.color: QX.border
        }
    }
}
