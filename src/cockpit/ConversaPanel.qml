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
    // The narrowest column whose input bar is whole.
    readonly property real minimumWidth: inputBar.minimumWidth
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
        // No current row: a list view keeps its current row built and glides an (empty) highlight
        // after it at 400 px/s, which on a long conversation drew frames for seconds after every
        // change and without end once the first row lay far above.
        currentIndex: -1
        // Message rows built so far (tests read it: a new message builds its own row, not others).
        property int rowsMade: 0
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
            // What the bubble lays out: the text's beginning, and how much of it is left out.
            required property string shownText
            required property real omitted
            readonly property bool isStreaming: ConversationRules.isStreaming(row.messageId, root.streamingId, root.busy)
            width: list.width
            height: bubble.implicitHeight
            Component.onCompleted: ++list.rowsMade
            Bubble {
                id: bubble
                objectName: "message" + row.index
                x: 14
                width: row.width - 28
                messageId: row.messageId
                role: row.role
                text: row.shownText
                omitted: row.omitted
                // The whole text, fetched when copied: a view that held a growing answer would make
                // each piece appended copy all of it.
                copySource: () => root.vm ? root.vm.messageText(row.messageId) : ""
                isStreaming: row.isStreaming
                viewTop: list.contentY - row.y
                viewHeight: list.height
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

        // Only a change in the number of messages scrolls, to the newest message's bottom. The glide
        // never jumps to the end to learn where it is: that built the rows at the end, threw them
        // away on the way back and built them again while gliding. The new rows are laid out where
        // they are (the cache beyond the view holds them) and the target is read again each frame,
        // from the last row once it is built and from the list's estimate of its end before that;
        // rows laid out again during the glide (a look that changed with the busy state) move it.
        property real glideFrom: 0
        property real glide: 0
        onGlideChanged: {
            if (scrollAnimation.running)
                contentY = glideFrom + (lastBottomY() - glideFrom) * glide
        }
        onMovementStarted: scrollAnimation.stop()
        NumberAnimation {
            id: scrollAnimation
            objectName: "scrollAnimation"
            target: list
            property: "glide"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.OutQuad
            onFinished: {
                if (list.count === 0 || list.moving)
                    return
                if (list.itemAtIndex(list.count - 1))
                    list.contentY = list.lastBottomY()
                else
                    list.positionViewAtIndex(list.count - 1, ListView.End)
            }
        }
        // The contentY that puts the last row's bottom at the view's bottom, within the content.
        function lastBottomY() {
            const last = itemAtIndex(count - 1)
            const bottom = last ? last.y + last.height : (footerItem ? footerItem.y : originY + contentHeight)
            const top = originY - topMargin
            const end = originY + contentHeight + bottomMargin - height
            return Math.max(top, Math.min(bottom - height, end))
        }
        function scrollToLast() {
            if (count === 0)
                return
            scrollAnimation.stop()
            glideFrom = contentY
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
