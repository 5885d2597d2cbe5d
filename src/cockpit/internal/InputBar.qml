import QtQuick
import QtQuick.Controls
import Vusk.Ui
import Vusk.Cockpit

// The composer: the queue note, voice dictation, a multi-line field bound to the model's input,
// and the send button. Return sends; Shift+Return starts a new line.
Item {
    id: root

    property var vm
    property Dictation dictation: UnavailableDictation {}
    // The composer text as it was when dictation started; dictated words go after it.
    property string dictBase

    readonly property bool busy: vm ? vm.activity.isBusy : false
    readonly property bool recording: dictation ? dictation.isRecording : false
    readonly property int queued: vm ? vm.pendingQueue.length : 0
    readonly property bool canSend: ConversationRules.canSend(vm ? vm.input : "")

    objectName: "inputBar"
    // The narrowest bar with both buttons whole and room for a few words in the field.
    readonly property real minimumWidth: 20 + micButton.x + micButton.implicitWidth + 8 + 80 + 8
                                         + sendButton.implicitWidth + 10
    implicitHeight: column.implicitHeight + 20

    function submit() {
        if (dictation && dictation.isRecording)
            dictation.stop()
        if (vm)
            vm.send()
    }

    function toggleDictation() {
        if (!dictation)
            return
        if (dictation.isRecording) {
            dictation.stop()
            return
        }
        dictBase = vm ? vm.input : ""
        dictation.toggle()
    }

    Connections {
        target: root.dictation
        function onTranscriptChanged() {
            const next = ConversationRules.dictatedInput(root.dictation.isRecording, root.dictBase,
                                                         root.dictation.transcript)
            if (next !== undefined && root.vm)
                root.vm.input = next
        }
    }

    FontMetrics {
        id: metrics
        font.family: Fonts.ui
        font.pixelSize: 14
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 6

        // In a narrow column the note ends in an ellipsis rather than at the column's edge.
        Row {
            objectName: "queueNote"
            visible: root.queued > 0
            width: column.width
            spacing: 6
            Symbol {
                id: queueSymbol
                anchors.verticalCenter: parent.verticalCenter
                name: "tray.full.fill"
                size: 10
                color: QX.muted
            }
            Text {
                objectName: "queueText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, parent.width - queueSymbol.width - parent.spacing))
                text: root.queued + " na fila — atendo assim que terminar a atual"
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
        }

        Item {
            id: inputRow
            objectName: "inputRow"
            width: column.width
            height: Math.max(field.height, micButton.height, sendButton.height) + 16

            Rectangle {
                objectName: "inputOutline"
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: QX.border
            }

            SymbolButton {
                id: micButton
                objectName: "micButton"
                x: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                symbol: root.recording ? "mic.fill" : "mic"
                pixelSize: 17
                color: root.recording ? QX.red : QX.muted
                help: root.recording ? "Parar ditado" : "Ditar por voz"
                Accessible.name: help
                onClicked: root.toggleDictation()
            }

            Flickable {
                id: field
                objectName: "composerScroll"
                readonly property real lineHeight: Math.ceil(metrics.lineSpacing)
                readonly property real maxHeight: lineHeight * 8 + editor.topPadding + editor.bottomPadding
                x: micButton.x + micButton.width + 8
                y: 8
                width: sendButton.x - 8 - x
                height: Math.max(52, Math.min(editor.implicitHeight, maxHeight))
                contentWidth: width
                contentHeight: editor.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                Accessible.role: Accessible.Pane
                Accessible.name: "Pedido para a Vandrelis"

                TextArea.flickable: TextArea {
                    id: editor
                    objectName: "composer"
                    text: root.vm ? root.vm.input : ""
                    onTextChanged: if (root.vm && root.vm.input !== text) root.vm.input = text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: root.recording ? "Ouvindo… fale seu pedido" : "Peça algo à Vandrelis…"
                    placeholderTextColor: QX.muted
                    font.family: Fonts.ui
                    font.pixelSize: 14
                    color: QX.text
                    selectionColor: QX.orange
                    selectedTextColor: QX.onColor
                    padding: 0
                    topPadding: 0
                    bottomPadding: 0
                    background: null
                    verticalAlignment: TextEdit.AlignTop
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Pedido para a Vandrelis"

                    Keys.onPressed: event => {
                        // Tab moves the focus on, as in any field: a prompt holds no tabs.
                        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                            const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
                            const next = editor.nextItemInFocusChain(forward)
                            if (next && next !== editor)
                                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                            event.accepted = true
                            return
                        }
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return
                        // Only Shift keeps the key for a line break; Ctrl, Alt and Super send too.
                        if (event.modifiers & Qt.ShiftModifier)
                            return
                        event.accepted = true
                        root.submit()
                    }
                }
            }

            SymbolButton {
                id: sendButton
                objectName: "sendButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                symbol: "arrow.up.circle.fill"
                pixelSize: 17  // the title-2 size
                color: QX.orange
                enabled: root.canSend
                help: root.busy ? "Adicionar à fila" : "Enviar"
                Accessible.name: help
                onClicked: root.submit()
            }
        }
    }
}
