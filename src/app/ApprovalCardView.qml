import QtQuick
import Vusk.Ui
import Vusk.Shell

// A card that asks the user to decide on one action of the agent: what it is, what it will cause,
// which rule asked, and four answers. It holds no logic: each answer only emits its signal to the
// code that built the card; the card neither closes itself nor remembers an answer.
FocusScope {
    id: card
    objectName: "approvalCard"

    property approvalRequest request

    signal approve()
    signal deny()
    signal approveSession()
    signal takeover()

    // The padding a view gets by default on every edge.
    readonly property int padding: 16

    // Asks for the keyboard, so that Return answers as soon as the card's window has it.
    focus: true
    width: 420
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 2 * padding

    Accessible.role: Accessible.Dialog
    Accessible.name: request.title
    Accessible.description: request.consequence

    // Return and Enter are the default answer's, wherever the focus is in the card (a focused
    // button takes Space); Escape is the cancel answer's.
    Keys.onReturnPressed: card.approve()
    Keys.onEnterPressed: card.approve()
    Keys.onEscapePressed: card.deny()

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 12

        Text {
            objectName: "title"
            width: parent.width
            text: OutsideText.shown(card.request.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 13
            font.weight: Font.Bold
            color: QX.text
        }

        Text {
            objectName: "consequence"
            width: parent.width
            text: OutsideText.shown(card.request.consequence)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 11
            color: QX.muted
        }

        Text {
            objectName: "rule"
            width: parent.width
            text: "Motivo: " + card.request.rule
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 10
            color: QX.muted
        }

        // "Negar" at the leading edge, the other answers pushed to the trailing edge. When they do
        // not all fit on one line, lines are filled from the last answer backwards, so that every
        // label stays whole, the default answer keeps the trailing corner and the reading order holds.
        Item {
            id: answers
            objectName: "answers"
            width: parent.width
            height: placement.height

            readonly property int spacing: 8
            readonly property var buttons: [denyButton, takeoverButton, sessionButton, approveButton]
            readonly property var placement: {
                const widths = buttons.map(b => b.implicitWidth)
                const heights = buttons.map(b => b.implicitHeight)
                const lines = []
                let line = [], used = 0
                for (let i = widths.length - 1; i >= 0; --i) {
                    const need = line.length ? used + spacing + widths[i] : widths[i]
                    if (line.length && need > width) {
                        lines.unshift(line)
                        line = [i]
                        used = widths[i]
                    } else {
                        line.unshift(i)
                        used = need
                    }
                }
                lines.unshift(line)
                const xs = [], ys = []
                let y = 0
                for (const l of lines) {
                    const lineHeight = Math.max(...l.map(i => heights[i]))
                    let x = width
                    for (let k = l.length - 1; k >= 0; --k) {
                        x -= widths[l[k]]
                        xs[l[k]] = x
                        ys[l[k]] = y + (lineHeight - heights[l[k]]) / 2
                        x -= spacing
                    }
                    y += lineHeight + spacing
                }
                xs[0] = 0
                return { x: xs, y: ys, height: y - spacing, lines: lines.length }
            }

            BorderedButton {
                id: denyButton
                objectName: "denyButton"
                x: answers.placement.x[0]
                y: answers.placement.y[0]
                text: "Negar"
                onClicked: card.deny()
            }
            BorderedButton {
                id: takeoverButton
                objectName: "takeoverButton"
                x: answers.placement.x[1]
                y: answers.placement.y[1]
                text: "Assumir controle"
                onClicked: card.takeover()
            }
            BorderedButton {
                id: sessionButton
                objectName: "approveSessionButton"
                x: answers.placement.x[2]
                y: answers.placement.y[2]
                text: "Aprovar tudo nesta sess\u00e3o"
                onClicked: card.approveSession()
            }
            ProminentButton {
                id: approveButton
                objectName: "approveButton"
                x: answers.placement.x[3]
                y: answers.placement.y[3]
                text: "Aprovar"
                onClicked: card.approve()
            }
        }
    }
}
