import QtQuick
import Vusk.Ui

// The symbols drawn from more than one piece, and the mirrored one, large enough to judge.
Row {
    padding: 12
    spacing: 24

    Repeater {
        model: ["arrow.up.circle.fill", "eye.trianglebadge.exclamationmark", "1.circle", "apple.logo", "sidebar.left",
                "sidebar.squares.left"]
        Symbol {
            required property string modelData
            name: modelData
            size: 64
            color: QX.orange
            cutoutColor: QX.bg
        }
    }
}
