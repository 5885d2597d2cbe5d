import QtQuick
import Vusk.Ui
import Vusk.Stage

// The header row of a step card: the card's symbol in its tint, the step's title (wrapping), and
// at the trailing end the elapsed time with the running glyph, or the final check or error mark.
// `step` carries the stage model's roles (title, status, startedAt).
Item {
    id: root

    property string symbol
    property color tint: QX.text
    property var step
    // The card's corner radius when the header is the top of a card.
    property real topRadius: 0

    readonly property var s: step || ({})
    readonly property string status: s.status === undefined || s.status === null ? "running" : String(s.status)

    // symbol, 8, title, 8, a spacer of at least 8, 8, status
    implicitWidth: symbol.width + Math.ceil(title.implicitWidth) + status.width + 4 * 8 + 24
    // From its parts' own heights, known as soon as theirs are: a layout would find it only in its
    // own pass, after the feed has placed the card.
    implicitHeight: Math.max(symbol.height, title.height, status.height) + 16

    CardRoundedFill {
        anchors.fill: parent
        color: QX.surface
        topRadius: root.topRadius
    }

    Item {
        id: row
        x: 12
        y: 8
        width: parent.width - 24
        height: parent.height - 16

        Symbol {
            id: symbol
            objectName: "headerSymbol"
            y: Math.round((row.height - height) / 2)
            name: root.symbol
            size: 12
            color: root.tint
        }
        Text {
            id: title
            objectName: "title"
            x: symbol.width + 8
            y: Math.round((row.height - height) / 2)
            // Whole pixels: a width a fraction short of the text's own wraps its last letter. What
            // the spacer and the status leave, at most.
            width: Math.max(0, Math.min(Math.ceil(implicitWidth), row.width - x - 3 * 8 - status.width))
            text: root.s.title === undefined || root.s.title === null ? "" : OutsideText.shownLine(String(root.s.title))
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: QX.text
        }
        Row {
            id: status
            objectName: "status"
            readonly property bool timed: root.status === "running" && elapsed.implicitWidth > 0
            x: row.width - width
            y: Math.round((row.height - height) / 2)
            // Its size now, not after the Row's layout pass.
            width: (timed ? elapsed.implicitWidth + spacing : 0) + glyph.implicitWidth
            height: Math.max(timed ? elapsed.implicitHeight : 0, glyph.implicitHeight)
            spacing: 6

            ElapsedLabel {
                id: elapsed
                objectName: "elapsed"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.status === "running"
                startedAt: root.s.startedAt ? root.s.startedAt : new Date(NaN)
            }
            StepStatusGlyph {
                id: glyph
                objectName: "statusGlyph"
                anchors.verticalCenter: parent.verticalCenter
                status: root.status
            }
        }
    }
}
