import QtQuick
import Vusk.Ui

// The plain line under a text shown only in part: how much was left out. Takes no room while
// nothing was.
Text {
    property real omitted: 0

    objectName: "longNotice"
    visible: omitted > 0
    height: visible ? implicitHeight : 0
    text: visible ? LongText.notice(omitted) : ""
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Fonts.ui
    font.pixelSize: 12
    color: QX.muted
}
