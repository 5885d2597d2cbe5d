import QtQuick
import QtQuick.Controls
import Vusk.Ui
import Vusk.Cockpit
import "internal"

// Not a bound component file: the list builds its footer outside this file's context.

// The conversation column: the header, the transcript with the working or summary row after it,
// and the input bar.
Rectangle {
    id: root

    property var vm
    // Handed to the input bar; the application shell gives the real recogniser.
    property Dictation dictation: UnavailableDictation {}

    readonly property bool busy: vm ? vm.activity.isBusy : false
    readonly property bool hasSummary: vm ? (vm.lastRunSummary !== undefined && vm.lastRunSummary !== null) : false
    readonly property string trailing: vm ? ConversationRules.trailingRow(busy, vm.hasStreamingBubble, hasSummary) : "none"
    readonly property string streamingId: vm ? vm.streamingMessageId : ""

    objectName: "conversaPanel"
    Component.onCompleted: countWatch.source = messages.sourceModel
    color: QX.surface
    clip: true

    PanelHeader {
        id: header
        objectName: "conversaHeader"
        width: parent.width
        title: "Conversa"
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            objectName: "sparkles"
            name: "sparkles"
            size: 13
            color: QX.orange
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Vandrelis"
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: QX.text
        }
    }
    Rectangle {
        id: topRule
        y: header.height
        width: parent.width
        height: 1
        color: QX.border
    }

    // Changes of a growing message reach the list once per frame, never as a reset.
    FrameCoalescingProxy {
        id: messages
        objectName: "messageModel"
        sourceModel: root.vm ? root.vm.conversation : null
    }

    ListView {
        id: list
        objectName: "messageList"
        y: topRule.y + 1
        width: parent.width
        height: bottomRule.y - y
        clip: true
        model: messages
        spacing: 14
        topMargin: 14
        bottomMargin: 14
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Conversa"
        ScrollBar.vertical: ScrollBar {
            objectName: "messageScrollBar"
            Accessible.name: "Rolar a conversa"
        }

        delegate: Item {
            id: row
            required property int index
            required property string messageId
            required property string role
            required property string text
            width: list.width
            height: bubble.implicitHeight
            Bubble {
                id: bubble
                objectName: "message" + row.index
                x: 14
                width: row.width - 28
                messageId: row.messageId
                role: row.role
                text: row.text
                isStreaming: ConversationRules.isStreaming(row.messageId, root.streamingId, root.busy)
            }
        }

        footer: Item {
            id: footer
            objectName: "trailingRow"
            width: list.width
            readonly property bool hasRow: root.trailing !== "none"
            height: hasRow ? 14 + Math.max(working.shownHeight, summary.shownHeight) : 0

            // The working row comes in and leaves fading and moving from and to the bottom edge.
            ThinkingBubble {
                id: working
                readonly property bool shown: root.trailing === "working"
                readonly property real shownHeight: shown ? implicitHeight : 0
                x: 14
                y: 14 + (shown ? 0 : 12)
                width: footer.width - 28
                visible: opacity > 0
                opacity: shown ? 1 : 0
                activity: root.vm ? root.vm.activity : undefined
                Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.InOutQuad } }
                Behavior on y { NumberAnimation { duration: 280; easing.type: Easing.InOutQuad } }
            }
            RunSummaryRow {
                id: summary
                readonly property bool shown: root.trailing === "summary"
                readonly property real shownHeight: shown ? implicitHeight : 0
                x: 14
                y: 14
                width: footer.width - 28
                visible: opacity > 0
                opacity: shown ? 1 : 0
                summary: root.hasSummary ? root.vm.lastRunSummary : undefined
                Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.InOutQuad } }
            }
        }

        // Only a change in the number of messages scrolls, to the newest message's bottom.
        NumberAnimation {
            id: scrollAnimation
            objectName: "scrollAnimation"
            target: list
            property: "contentY"
            duration: 250
            easing.type: Easing.OutQuad
            property int targetIndex: -1
            // Rows laid out again during the glide (a look that changed with the busy state)
            // moved the target: it lands on the row's bottom all the same.
            onFinished: {
                if (targetIndex >= 0 && targetIndex < list.count && !list.moving)
                    list.positionViewAtIndex(targetIndex, ListView.End)
            }
        }
        function scrollToLast() {
            if (count === 0)
                return
            const from = contentY
            positionViewAtIndex(count - 1, ListView.End)
            const to = contentY
            contentY = from
            scrollAnimation.stop()
            scrollAnimation.targetIndex = count - 1
            scrollAnimation.from = from
            scrollAnimation.to = to
            scrollAnimation.start()
        }
    }

    Connections {
        id: countWatch
        target: messages
        // The reset that comes with a new source is the list's first appearance: no scroll.
        property var source: null
        function onRowsInserted() { Qt.callLater(list.scrollToLast) }
        function onRowsRemoved() { Qt.callLater(list.scrollToLast) }
        function onModelReset() {
            if (messages.sourceModel !== source) {
                source = messages.sourceModel
                return
            }
            Qt.callLater(list.scrollToLast)
        }
    }

    Rectangle {
        id: bottomRule
        y: inputBar.y - 1
        width: parent.width
        height: 1
        color: QX.border
    }

    InputBar {
        id: inputBar
        objectName: "inputBar"
        y: root.height - height
        width: parent.width
        vm: root.vm
        dictation: root.dictation
    }
}
