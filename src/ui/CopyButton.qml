import QtQuick
import Vusk.Ui

// Puts copyText on the clipboard and says "Copiado" for a while. Every press starts its own
// reset and none is cancelled, so the earliest press pending decides when the label returns.
// With capsule it sits on a tinted capsule and carries the help text; without, it is bare.
SymbolButton {
    id: control

    property string copyText
    // When set, called on each press for the text to copy, instead of copyText: a text that is
    // large or still growing is then fetched only when asked for.
    property var copySource: null
    property bool capsule: true
    property int resetDelay: 1400
    property bool copied: false

    objectName: "copyButton"
    symbol: copied ? "checkmark" : "doc.on.doc"
    text: copied ? qsTr("Copiado") : qsTr("Copiar")
    color: copied ? QX.ok : QX.muted
    pixelSize: 11
    weight: Font.Medium
    fill: capsule ? Qt.rgba(QX.tint.r, QX.tint.g, QX.tint.b, 0.5) : "transparent"
    horizontalPadding: capsule ? 7 : 0
    verticalPadding: capsule ? 3 : 0
    help: capsule ? qsTr("Copiar texto") : ""

    onClicked: {
        Clipboard.setText(copySource ? copySource() : copyText)
        copied = true
        // The delay is fixed when the press happens, not bound: a later change moves no reset.
        resetTimer.createObject(control, { interval: resetDelay })
    }

    Component {
        id: resetTimer
        Timer {
            id: reset
            running: true
            onTriggered: {
                control.copied = false
                reset.destroy()
            }
        }
    }
}
