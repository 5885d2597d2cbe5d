pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vusk.Ui

// A list of activity records: the action, and the decision taken on it with the application
// concerned. Nothing fills it yet; `entries` holds objects { id, action, decision, app }.
Rectangle {
    id: root

    property var entries: []

    // The second line of a row: a dash stands for an absent application.
    function detailText(entry) {
        const hasApp = entry.app !== undefined && entry.app !== null
        return entry.decision + " · " + (hasApp ? entry.app : "—")
    }

    implicitWidth: 480
    implicitHeight: 360
    color: QX.bg

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 8

            Text {
                objectName: "activityTitle"
                text: "Atividade"
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 15
                font.weight: Font.Bold
                color: QX.text
            }
            Item { Layout.fillWidth: true }
            BorderedButton {
                objectName: "exportButton"
                text: "Exportar…"
                Accessible.name: "Exportar…"
                // Exporting is not offered yet.
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: QX.surface
            radius: 6
            border.width: 1
            border.color: QX.border

            ListView {
                id: list
                objectName: "activityList"
                Accessible.role: Accessible.List
                Accessible.name: "Atividade"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: root.entries
                boundsBehavior: Flickable.StopAtBounds
                delegate: Column {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "activityRow" + index
                    x: 10
                    width: list.width - 20
                    topPadding: 6
                    bottomPadding: 6
                    spacing: 2

                    Text {
                        objectName: "action"
                        width: parent.width
                        text: OutsideText.shown(row.modelData.action)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Fonts.mono
                        font.pixelSize: 12
                        color: QX.text
                    }
                    Text {
                        objectName: "detail"
                        width: parent.width
                        text: OutsideText.shown(root.detailText(row.modelData))
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 10
                        color: QX.muted
                    }
                }
            }
        }
    }
}
