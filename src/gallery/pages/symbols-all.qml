import QtQuick
import Vusk.Ui

// Every symbol name at 24 px in `text`. Symbol i sits in column i % 8, row i / 8 of 120 × 64 cells,
// drawn in x 48..72, y 8..32 of the cell (the gallery test looks for its ink there).
Item {
    width: 8 * 120
    height: Math.ceil(Symbols.names.length / 8) * 64

    Repeater {
        model: Symbols.names
        Item {
            required property string modelData
            required property int index
            x: (index % 8) * 120
            y: Math.floor(index / 8) * 64
            width: 120
            height: 64

            Symbol {
                x: 48
                y: 8
                name: parent.modelData
                size: 24
                color: QX.text
                cutoutColor: QX.bg
            }
            Text {
                x: 4
                y: 40
                width: 112
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: QX.muted
                text: parent.modelData
            }
        }
    }
}
