import QtQuick
import Vusk.Ui

// The animated indicators as they move (drawn at the gallery's animation time), each in a
// 100 × 60 cell with its name under it. The "still" page is the same with reduce-motion on.
Item {
    // The gallery's clock stands still at 2026-01-01 12:00 UTC, so elapsed times draw the same on
    // every run.
    readonly property real galleryNow: 1767268800000
    width: 600
    height: 140

    component Cell: Item {
        property string label
        default property alias content: holder.data
        width: 100
        height: 60
        Item {
            id: holder
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: childrenRect.width
            height: 24
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            text: parent.label
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: QX.muted
        }
    }

    Row {
        x: 10
        y: 10
        Cell { label: "BouncingDots"; BouncingDots { y: 9 } }
        Cell { label: "LiveDot"; LiveDot { y: 8 } }
        Cell { label: "LiveDot 14 ok"; LiveDot { y: 5; size: 14; color: QX.ok } }
        Cell { label: "TypingCaret"; TypingCaret { y: 4 } }
        Cell { label: "RunningGlyph"; RunningGlyph { y: 4 } }
        Cell { label: "ElapsedLabel"; ElapsedLabel { y: 5; startedAt: new Date(galleryNow - 75200) } }
    }
    Row {
        x: 10
        y: 75
        Cell { label: "BouncingDots red"; BouncingDots { y: 9; color: QX.red } }
        Cell { label: "ElapsedLabel ahead"; ElapsedLabel { y: 5; startedAt: new Date(galleryNow + 3600000) } }
        Cell { label: "ElapsedLabel red"; ElapsedLabel { y: 5; color: QX.red; startedAt: new Date(galleryNow - 6005200) } }
    }
}
