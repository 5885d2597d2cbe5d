import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// One fenced code block: the language (or "código") and, once the fence is closed, a copy
// button; the body verbatim in one monospaced text that scrolls sideways and never wraps.
Item {
    id: block

    property string lang
    property string code
    property bool closed
    // What "Copiar" copies: the whole body when the view shows only its beginning.
    property string copyText: code

    objectName: "codeBlock"
    implicitHeight: column.height

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: QX.codeBg
    }

    Column {
        id: column
        width: parent.width

        Item {
            id: header
            objectName: "codeHeader"
            width: parent.width
            height: Math.max(label.implicitHeight, copyLoader.item ? copyLoader.item.implicitHeight : 0) + 14

            Text {
                id: label
                objectName: "codeLabel"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, header.width - 24 - (copyLoader.item ? copyLoader.item.width + 8 : 0))
                text: OutsideText.shown((block.lang !== "" ? block.lang : "código").toUpperCase())
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                color: QX.muted
            }

            Loader {
                id: copyLoader
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                active: block.closed
                sourceComponent: CopyButton {
                    objectName: "codeCopy"
                    capsule: false
                    copyText: block.copyText
                }
            }
        }

        Rectangle {
            objectName: "codeDivider"
            width: parent.width
            height: 1
            color: QX.codeBorder
        }

        Flickable {
            id: scroller
            objectName: "codeScroller"
            width: parent.width
            height: codeText.height
            contentWidth: codeText.width
            contentHeight: codeText.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Accessible.role: Accessible.Pane
            Accessible.name: label.text

            TextEdit {
                id: codeText
                objectName: "codeText"
                width: Math.max(implicitWidth, scroller.width)
                padding: 12
                // The 3 of line spacing sits under every line, the last one too.
                bottomPadding: 9
                text: OutsideText.shown(block.code)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                font.family: Fonts.mono
                font.pixelSize: 13
                color: QX.text
                Accessible.role: Accessible.StaticText
                Accessible.name: block.code
                // Formats go with the text they were set on: set them again with every new text.
                Component.onCompleted: LineSpacing.apply(codeText.textDocument, 3)
                onTextChanged: LineSpacing.apply(codeText.textDocument, 3)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: QX.codeBorder
    }
}
