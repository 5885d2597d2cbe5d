import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// What the agent is doing while no answer text streams: thinking, a tool step, or waiting for
// the user's approval. A tinted bubble at the leading edge of a full-width row.
Item {
    id: root

    // The model's activity (a copy).
    property var activity
    readonly property string phase: activity ? activity.phaseName : "idle"
    readonly property string actingLabel: ConversationRules.actingLabel(activity ? activity.actionLabel : undefined)
    readonly property color ink: phase === "waiting" ? QX.blue : QX.orangeInk
    readonly property string label: phase === "thinking" ? "Pensando…"
                                  : phase === "acting" ? actingLabel
                                  : phase === "waiting" ? "Aguardando sua confirmação" : ""

    objectName: "thinkingBubble"
    implicitHeight: bubble.height

    Rectangle {
        id: bubble
        objectName: "bubble"
        readonly property real room: Math.max(0, root.width - 24)
        width: content.width + 24
        height: content.height + 18
        radius: 12
        color: root.phase === "waiting" ? QX.blueBg : QX.orangeBg

        Row {
            id: content
            x: 12
            y: 9
            spacing: 8
            width: visibleChildren.length > 0 ? implicitWidth : 0
            height: visibleChildren.length > 0 ? implicitHeight : 0

            BouncingDots {
                objectName: "dots"
                visible: root.phase === "thinking"
                anchors.verticalCenter: parent.verticalCenter
            }
            LiveDot {
                objectName: "liveDot"
                visible: root.phase === "acting"
                size: 8
                anchors.verticalCenter: parent.verticalCenter
            }
            Symbol {
                objectName: "shield"
                visible: root.phase === "waiting"
                name: "exclamationmark.shield.fill"
                size: 13
                color: QX.blue
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: text
                objectName: "phaseText"
                visible: root.label !== ""
                anchors.verticalCenter: parent.verticalCenter
                readonly property real room: bubble.room - (content.visibleChildren.length > 1 ? 16 : 8)
                width: Math.min(implicitWidth, Math.max(0, room))
                text: OutsideText.shown(root.label)
                textFormat: Text.PlainText
                elide: root.phase === "acting" ? Text.ElideMiddle : Text.ElideNone
                wrapMode: root.phase === "acting" ? Text.NoWrap : Text.Wrap
                maximumLineCount: root.phase === "acting" ? 1 : 1000
                font.family: Fonts.ui
                font.pixelSize: 13
                font.weight: Font.Medium
                color: root.ink
            }
        }
    }
}
