import QtQuick
import Vusk.Ui

// Shadows drawn without graphical effects: a banner card (radius 12, blur 20, 8 down), a simulated
// window (radius 10, blur 10, 5 down, the scrim at half opacity), a small menu (radius 8, blur 8,
// 4 down). Each card is 200 × 110, its top-left at (40 + 260 i, 40).
Item {
    width: 820
    height: 220

    Repeater {
        model: [
            { radius: 12, blur: 20, dy: 8, alpha: 1, label: "banner 12/20/8" },
            { radius: 10, blur: 10, dy: 5, alpha: 0.5, label: "janela 10/10/5" },
            { radius: 8, blur: 8, dy: 4, alpha: 1, label: "menu 8/8/4" }
        ]
        Item {
            required property var modelData
            required property int index
            x: 40 + 260 * index
            y: 40
            width: 200
            height: 110

            Shadow {
                anchors.fill: parent
                radius: modelData.radius
                blur: modelData.blur
                offsetY: modelData.dy
                color: Qt.rgba(QX.scrim.r, QX.scrim.g, QX.scrim.b, QX.scrim.a * modelData.alpha)
            }
            Rectangle {
                anchors.fill: parent
                radius: modelData.radius
                color: QX.surface
                border.color: QX.border
                Text {
                    anchors.centerIn: parent
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: QX.text
                }
            }
        }
    }
}
