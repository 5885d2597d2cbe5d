import QtQuick
import Vusk.Ui

// The title bar of a side column: an upper-cased muted title at the left and an optional
// trailing view at the right. The column draws the rule under it.
Item {
    id: root

    property string title
    // The trailing content: items declared inside the header go to its right end.
    default property alias trailing: trailingRow.data
    property alias trailingSpacing: trailingRow.spacing

    implicitWidth: titleText.implicitWidth + 8 + trailingRow.implicitWidth + 28
    implicitHeight: Math.max(titleText.implicitHeight, trailingRow.implicitHeight) + 20

    Text {
        id: titleText
        objectName: "headerTitle"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.title.toUpperCase()
        textFormat: Text.PlainText
        font.family: Fonts.ui
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: QX.muted
    }

    Row {
        id: trailingRow
        objectName: "headerTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
    }
}
