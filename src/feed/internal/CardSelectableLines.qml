import QtQuick
import Vusk.Ui

// Text cut after a number of lines with an ellipsis that the pointer can still select: the drawn
// text, and over it the same text laid out alike, transparent but for the selection and clipped
// to the lines shown (a TextEdit cannot elide).
Item {
    id: root
    property string text
    property int maximumLineCount: 1
    property alias font: shown.font
    property alias color: shown.color
    property string accessibleName

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.height

    Text {
        id: shown
        objectName: "shownText"
        width: parent.width
        text: OutsideText.shown(root.text)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: root.maximumLineCount
        elide: Text.ElideRight
    }
    TextEdit {
        objectName: "selection"
        width: parent.width
        height: parent.height
        clip: true
        readOnly: true
        selectByMouse: true
        text: shown.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font: shown.font
        color: "transparent"
        selectedTextColor: QX.text
        selectionColor: QX.tint
        Accessible.role: Accessible.StaticText
        Accessible.name: root.accessibleName
    }
}
