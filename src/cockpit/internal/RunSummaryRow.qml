import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// How the last run ended: completed or failed, its actions and its seconds.
Item {
    id: root

    // The model's run summary (actions, seconds, failed).
    property var summary
    readonly property bool failed: summary ? summary.failed : false
    readonly property string text: summary ? ConversationRules.runSummaryText(summary.actions, summary.seconds, summary.failed) : ""

    objectName: "runSummaryRow"
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 6
        Symbol {
            objectName: "summarySymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: root.failed ? "exclamationmark.octagon.fill" : "checkmark.circle.fill"
            size: 12
            color: root.failed ? QX.red : QX.ok
        }
        Text {
            objectName: "summaryText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            // Monospaced so that the digits keep their width.
            font.family: Fonts.mono
            font.pixelSize: 12
            color: QX.muted
        }
    }
}
