import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Feed

// One task of the agenda: kind symbol, title, the enabled switch and the delete button; the
// prompt; the schedule and next run; the screen gate of an interval task; the last result.
// Every text comes computed from the model; the switches show the store's value.
Rectangle {
    id: card

    required property AgendaModel agenda
    required property string taskId
    required property string title
    required property string prompt
    required property string subtitle
    required property string iconName
    required property string nextRun
    required property bool taskEnabled
    required property bool screenGated
    required property bool isInterval
    required property string lastResult

    objectName: "taskCard-" + taskId
    implicitHeight: lines.implicitHeight + 24
    color: QX.surface
    radius: 12
    border.width: 1
    border.color: QX.border

    ColumnLayout {
        id: lines
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                objectName: "kindSymbol"
                name: card.iconName
                size: 15
                color: QX.orange
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.rightMargin: 16 // the spacer of at least 8 between its two gaps
                text: OutsideText.shown(card.title)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: QX.text
            }
            ToggleSwitch {
                id: enabledSwitch
                objectName: "enabledSwitch"
                tint: QX.orange
                checked: card.taskEnabled
                Accessible.name: "Ativar " + card.title
                onToggled: {
                    card.agenda.setEnabled(card.taskId, checked)
                    // Back to the store's value, whatever it did with the change.
                    checked = Qt.binding(() => card.taskEnabled)
                }
            }
            SymbolButton {
                objectName: "deleteButton"
                symbol: "trash"
                color: QX.red
                pixelSize: 13
                help: "Cancelar"
                Accessible.name: "Cancelar " + card.title
                onClicked: card.agenda.remove(card.taskId)
            }
        }

        Text {
            objectName: "prompt"
            Layout.fillWidth: true
            text: OutsideText.shown(card.prompt)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Fonts.ui
            font.pixelSize: 11
            color: QX.muted
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Text {
                objectName: "subtitle"
                text: card.subtitle
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 10
                font.weight: Font.Medium
                color: QX.muted
            }
            Row {
                objectName: "nextRun"
                visible: card.nextRun !== ""
                spacing: 3
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "clock"
                    size: 11
                    color: QX.ok
                }
                Text {
                    objectName: "nextRunText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.nextRun
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 10
                    color: QX.ok
                }
            }
            Item { Layout.fillWidth: true }
        }

        Loader {
            objectName: "screenGate"
            active: card.isInterval
            visible: active
            sourceComponent: Row {
                spacing: 6
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "eye.trianglebadge.exclamationmark"
                    size: 12
                    color: QX.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Só rodar quando a tela mudar"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 10
                    color: QX.muted
                }
                ToggleSwitch {
                    objectName: "screenGateSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    controlSize: "mini"
                    tint: QX.orange
                    checked: card.screenGated
                    Accessible.name: "Só rodar quando a tela mudar"
                    onToggled: {
                        card.agenda.setScreenGated(card.taskId, checked)
                        checked = Qt.binding(() => card.screenGated)
                    }
                }
            }
        }

        Text {
            objectName: "lastResult"
            visible: card.lastResult !== ""
            Layout.fillWidth: true
            text: OutsideText.shown(card.lastResult)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Fonts.ui
            font.pixelSize: 10
            color: QX.muted
        }
    }
}
