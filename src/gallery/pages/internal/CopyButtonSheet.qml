import QtQuick
import Vusk.Ui

// The copy button, before or just after a press: with its capsule and help text (a chat
// message), and bare (a code block's header), on the grounds they sit on.
Item {
    id: page
    property bool copied: false
    width: 420
    height: 120

    Rectangle {
        x: 10; y: 10; width: 190; height: 100
        color: QX.surface
        radius: 8
        Column {
            x: 12; y: 12; spacing: 3
            Text { text: "Mensagem da Vandrelis."; textFormat: Text.PlainText; font.pixelSize: 14; color: QX.text }
            CopyButton { copied: page.copied; copyText: "Mensagem da Vandrelis." }
        }
    }
    Rectangle {
        x: 220; y: 10; width: 190; height: 100
        color: QX.surface
        radius: 8
        Rectangle {
            x: 10; y: 12; width: 170; height: 60
            radius: 8
            color: QX.codeBg
            border.color: QX.codeBorder
            Text { x: 12; y: 7; text: "PYTHON"; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: 0.4; color: QX.muted }
            CopyButton { anchors.right: parent.right; anchors.rightMargin: 12; y: 7; capsule: false; copied: page.copied; copyText: "print(1)" }
        }
    }
}
