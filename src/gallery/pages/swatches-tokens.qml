import QtQuick
import Vusk.Ui

// Every colour token on the window ground. Swatch i sits in column i % 8, row i / 8 of 120 × 56
// cells, its colour filling x 8..112, y 8..32 of the cell (the gallery test probes there).
Item {
    width: 8 * 120
    height: Math.ceil(QX.tokenNames.length / 8) * 56

    Repeater {
        model: QX.tokenNames
        Item {
            required property string modelData
            required property int index
            x: (index % 8) * 120
            y: Math.floor(index / 8) * 56
            width: 120
            height: 56

            Rectangle {
                x: 8
                y: 8
                width: 104
                height: 24
                color: QX[parent.modelData]
                border.color: QX.border
                border.width: 1
            }
            Text {
                x: 8
                y: 36
                width: 104
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: QX.muted
                text: parent.modelData
            }
        }
    }
}
