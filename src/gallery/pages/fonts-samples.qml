import QtQuick
import Vusk.Ui

// The faces every view uses. The emoji line's mark is drawn in x 8..40, y 160..192 (the gallery
// test looks for its colour there).
Item {
    width: 560
    height: 200

    Column {
        x: 8
        y: 8
        spacing: 6

        Text {
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: QX.text
            text: "Inter 13 regular: Agendado para amanhã às 9:00"
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: QX.text
            text: "Inter 13 medium: Pensando…"
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: QX.text
            text: "Inter 15 semibold: Conversa"
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            font.capitalization: Font.AllUppercase
            color: QX.muted
            text: "Inter 11 medium: plano"
        }
        Text {
            textFormat: Text.PlainText
            font.family: Fonts.mono
            font.pixelSize: 12
            color: QX.text
            text: "JetBrains Mono 12: 0:09 1:15 100:05  ls -la ~/Documentos"
        }
        Text {
            textFormat: Text.PlainText
            font.family: Fonts.mono
            font.pixelSize: 11
            font.weight: Font.Medium
            color: QX.muted
            text: "JetBrains Mono 11 medium: 12:34"
        }
    }

    Text {
        x: 8
        y: 160
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: QX.text
        text: "✅ Agendado ✅"
    }
}
