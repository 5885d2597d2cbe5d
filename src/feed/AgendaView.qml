pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Vusk.Ui
import Vusk.Feed

// The sheet of scheduled tasks: one card per task of the schedule store, in the store's order,
// with its switches and delete button, and the call counters in the footer. It keeps no state of
// its own: every switch shows the store's value, and every change goes straight to the store.
Rectangle {
    id: root

    // The sheet's own "Concluir": whoever presents the sheet closes it.
    signal closeRequested()

    readonly property AgendaModel agenda: agendaModel

    implicitWidth: 560
    implicitHeight: 560
    color: QX.bg

    AgendaModel {
        id: agendaModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Rectangle {
            objectName: "agendaHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: QX.surface

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8

                Symbol {
                    name: "calendar.badge.clock"
                    size: 17
                    color: QX.text
                }
                Text {
                    text: "Agenda"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: QX.text
                }
                Item { Layout.fillWidth: true }
                ProminentButton {
                    objectName: "doneButton"
                    text: "Concluir"
                    tint: QX.orange
                    Accessible.name: "Concluir"
                    onClicked: root.closeRequested()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: QX.border
        }

        // Empty state
        Item {
            objectName: "agendaEmpty"
            visible: agendaModel.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                width: Math.min(360, parent.width - 32)
                spacing: 10

                Symbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "calendar.badge.clock"
                    size: 34
                    color: QX.muted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Nada agendado"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: QX.text
                }
                Text {
                    width: parent.width
                    text: "Peça algo como \"todo dia ao meio-dia me lembre de X\" ou \"monitore meu WhatsApp de 10 em 10 min\"."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Fonts.ui
                    font.pixelSize: 12
                    color: QX.muted
                }
            }
        }

        // Task list
        ListView {
            id: list
            objectName: "agendaList"
            Accessible.role: Accessible.List
            Accessible.name: "Tarefas agendadas"
            visible: agendaModel.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: agendaModel
            spacing: 10
            topMargin: 16
            bottomMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: AgendaTaskCard {
                x: 16
                width: list.width - 32
                agenda: agendaModel
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: QX.border
        }

        // Footer: the only part bound to the call counters.
        Rectangle {
            objectName: "agendaFooter"
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 16
            color: QX.surface

            RowLayout {
                id: footerRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 14

                FooterLabel {
                    objectName: "callsLabel"
                    symbol: "bolt.horizontal"
                    text: agendaModel.callsText
                }
                FooterLabel {
                    objectName: "screenshotsLabel"
                    symbol: "camera.viewfinder"
                    text: agendaModel.screenshotsText
                }
                FooterLabel {
                    objectName: "errorsLabel"
                    visible: agendaModel.hasErrors
                    symbol: "exclamationmark.triangle"
                    text: agendaModel.errorsText
                    color: QX.red
                }
                Item { Layout.fillWidth: true }
                // A change that did not reach the file would come back after a restart.
                FooterLabel {
                    objectName: "notSavedMessage"
                    visible: agendaModel.saveError !== ""
                    symbol: "exclamationmark.triangle.fill"
                    text: OutsideText.shown(agendaModel.saveError)
                    color: QX.red
                }
            }
        }
    }

    component FooterLabel: Row {
        id: label
        property string symbol
        property string text
        property color color: QX.muted
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: label.symbol
            size: 12
            color: label.color
        }
        Text {
            objectName: label.objectName + "Text"
            anchors.verticalCenter: parent.verticalCenter
            text: label.text
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 10
            font.weight: Font.Medium
            color: label.color
        }
    }
}
