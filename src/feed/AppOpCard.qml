import QtQuick
import Vusk.Ui
import Vusk.Feed

// An operation run on an application: the command in monospace (at most 5 lines, selectable) and
// what the operation returned (at most 6 lines, red when the step failed). An output of exactly
// "()" is the empty result of a script and is not shown.
CardFrame {
    id: root

    property var step

    readonly property var s: step || ({})
    readonly property var view: CardText.appOp(s.command, s.output)

    StepHeader {
        objectName: "header"
        width: parent.width
        symbol: "app.badge.checkmark"
        tint: QX.orange
        step: root.step
        topRadius: root.cornerRadius
    }

    Item {
        objectName: "body"
        width: parent.width
        height: content.partsHeight + 24

        CardRoundedFill {
            anchors.fill: parent
            color: QX.surface
            bottomRadius: root.cornerRadius
        }

        CardColumn {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6

            CardSelectableLines {
                objectName: "command"
                readonly property bool shown: root.view.showsCommand
                visible: shown
                width: parent.width
                text: root.view.command
                maximumLineCount: 5
                font.family: Fonts.mono
                font.pixelSize: 11
                color: QX.muted
                accessibleName: "Comando"
            }
            Text {
                objectName: "output"
                readonly property bool shown: root.view.showsOutput
                visible: shown
                width: parent.width
                text: OutsideText.shown(root.view.output)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 11
                color: root.s.status === "error" ? QX.red : QX.muted
            }
        }
    }
}
