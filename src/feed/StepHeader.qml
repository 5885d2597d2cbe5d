import QtQuick
import QtQuick.Layouts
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

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16

    CardRoundedFill {
        anchors.fill: parent
        color: QX.surface
        topRadius: root.topRadius
    }

    RowLayout {
        id: row
        x: 12
        y: 8
        width: parent.width - 24
        height: parent.height - 16
        spacing: 8

        Symbol {
            objectName: "headerSymbol"
            name: root.symbol
            size: 12
            color: root.tint
        }
        Text {
            objectName: "title"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            // Whole pixels: a width a fraction short of the text's own wraps its last letter.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: root.s.title === undefined || root.s.title === null ? "" : OutsideText.shownLine(String(root.s.title))
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: QX.text
        }
        Item {
            objectName: "spacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            Layout.preferredHeight: 1
        }
        Row {
            objectName: "status"
            spacing: 6

            ElapsedLabel {
                objectName: "elapsed"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.status === "running"
                startedAt: root.s.startedAt ? root.s.startedAt : new Date(NaN)
            }
            StepStatusGlyph {
                objectName: "statusGlyph"
                anchors.verticalCenter: parent.verticalCenter
                status: root.status
            }
        }
    }
}
