pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Vusk.Ui
import Vusk.Cockpit
import "internal"

// A finished answer as formatted Markdown: one view per block, 8 apart, filling the width it is
// given. Its blocks come parsed from the message cache, so building it again for the same message
// and text (a delegate scrolled back into view) parses nothing. Of a long answer it shows the
// beginning, with a plain line after what was cut short.
//
// Only the blocks in sight are built: the list of blocks is a window that follows the part of the
// message its caller says is seen (viewTop, viewHeight, in this view's coordinates), and the
// message's height is the list's, estimated for the blocks not built yet. Out of sight, the window
// rests on the end nearest to the sight, where the message comes back into view.
Item {
    id: root

    property string text
    property string messageId
    // Characters past `text` that the caller left out already.
    property real textOmitted: 0
    // The part of this view that is seen; by default all of it.
    property real viewTop: 0
    property real viewHeight: 1e7

    objectName: "markdownMessage"
    implicitHeight: Math.max(0, blockList.originY + blockList.contentHeight - blockList.shift)
    height: implicitHeight

    ListView {
        id: blockList
        objectName: "blocks"
        width: root.width
        height: 1
        interactive: false
        spacing: 8
        // The list draws its blocks where the message is; the caller's view clips.
        clip: false
        // No current block: a list keeps its current row built and moves a highlight after it.
        currentIndex: -1
        model: MarkdownBlockModel {
            id: blockModel
            messageId: root.messageId
            text: root.text
            textOmitted: root.textOmitted
        }

        // Where the message's top lies in the list's content. The list estimates the place of the
        // blocks it has not built from those it has, and moves its own top as it learns; the window
        // keeps to the blocks it shows instead (moving it with each estimate would build and drop
        // the blocks at its edge in turn), and takes the list's top again whenever the message's
        // first block is in it, where the estimate is exact.
        property real shift: NaN

        // Moves the window to the part in sight. Moving it builds blocks, which changes the
        // estimated height it depends on; it is placed again once the list has done with a change
        // (never from inside the list's own layout).
        function place() {
            if (isNaN(shift))
                shift = originY
            const whole = Math.max(0, originY + contentHeight - shift)
            const shown = Math.max(1, Math.min(root.viewHeight, whole))
            const top = Math.max(0, Math.min(root.viewTop, whole - shown))
            if (top === 0)
                shift = originY
            height = shown
            y = top
            contentY = shift + top
        }
        function placeLater() { placeTurn.request() }
        NextTurn {
            id: placeTurn
            onDue: blockList.place()
        }
        onContentHeightChanged: placeLater()
        onCountChanged: placeLater()
        // The list moves itself back to its top when its model is reset.
        onContentYChanged: {
            if (Math.abs(contentY - shift - y) > 0.5)
                placeLater()
        }
        Connections {
            target: blockModel
            function onModelReset() { blockList.shift = NaN }
        }
        Component.onCompleted: place()
        Connections {
            target: root
            function onViewTopChanged() { blockList.placeLater() }
            function onViewHeightChanged() { blockList.placeLater() }
        }

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "heading"
                Item {
                    id: heading
                    required property int index
                    required property int level
                    required property string html
                    readonly property int padding: level === 1 ? 8 : level === 2 ? 6 : 4
                    objectName: "block" + index
                    width: root.width
                    height: padding + headingText.height
                    MarkdownText {
                        id: headingText
                        objectName: "headingText"
                        y: heading.padding
                        width: parent.width
                        html: heading.html
                        font.pixelSize: heading.level === 1 ? 20 : heading.level === 2 ? 17 : 14
                        font.weight: Font.DemiBold
                    }
                }
            }

            DelegateChoice {
                roleValue: "paragraph"
                MarkdownText {
                    required property int index
                    required html
                    lineSpacing: 4
                    objectName: "block" + index
                    width: root.width
                }
            }

            DelegateChoice {
                roleValue: "bullets"
                Column {
                    id: bullets
                    required property int index
                    required property var itemsHtml
                    objectName: "block" + index
                    width: root.width
                    spacing: 3
                    Repeater {
                        model: bullets.itemsHtml
                        Item {
                            id: bulletRow
                            required property int index
                            required property string modelData
                            objectName: "item" + index
                            width: bullets.width
                            height: bulletText.height
                            Rectangle {
                                objectName: "dot"
                                y: bulletText.baselineOffset - height
                                width: 5
                                height: 5
                                radius: 2.5
                                color: QX.orange
                            }
                            MarkdownText {
                                id: bulletText
                                objectName: "itemText"
                                x: 13
                                width: parent.width - x
                                html: bulletRow.modelData
                                lineSpacing: 3
                            }
                        }
                    }
                }
            }

            DelegateChoice {
                roleValue: "numbered"
                Column {
                    id: numbered
                    required property int index
                    required property var itemsHtml
                    objectName: "block" + index
                    width: root.width
                    spacing: 3
                    Repeater {
                        model: numbered.itemsHtml
                        Item {
                            id: numberedRow
                            required property int index
                            required property string modelData
                            objectName: "item" + index
                            width: numbered.width
                            height: Math.max(numberedText.height, number.y + number.height)
                            Text {
                                id: number
                                objectName: "number"
                                y: numberedText.baselineOffset - baselineOffset
                                text: (numberedRow.index + 1) + "."
                                textFormat: Text.PlainText
                                font.family: Fonts.mono
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: QX.muted
                            }
                            MarkdownText {
                                id: numberedText
                                objectName: "itemText"
                                x: number.implicitWidth + 8
                                width: parent.width - x
                                html: numberedRow.modelData
                                lineSpacing: 3
                            }
                        }
                    }
                }
            }

            DelegateChoice {
                roleValue: "quote"
                Item {
                    id: quote
                    required property int index
                    required property var itemsHtml
                    objectName: "block" + index
                    width: root.width
                    height: quoteLines.height
                    Rectangle {
                        objectName: "quoteBar"
                        width: 3
                        height: quoteLines.height
                        radius: 2
                        color: QX.orange
                    }
                    Column {
                        id: quoteLines
                        x: 13
                        width: parent.width - x
                        spacing: 3
                        Repeater {
                            model: quote.itemsHtml
                            MarkdownText {
                                required property int index
                                required property string modelData
                                objectName: "item" + index
                                width: quoteLines.width
                                html: modelData
                                color: QX.muted
                            }
                        }
                    }
                }
            }

            DelegateChoice {
                roleValue: "rule"
                Item {
                    required property int index
                    objectName: "block" + index
                    width: root.width
                    height: 5
                    Rectangle {
                        objectName: "ruleLine"
                        y: 2
                        width: parent.width
                        height: 1
                        color: QX.border
                    }
                }
            }

            DelegateChoice {
                roleValue: "code"
                CodeBlockView {
                    required property int index
                    required lang
                    required closed
                    required property string body
                    required copyText
                    objectName: "block" + index
                    width: root.width
                    height: implicitHeight
                    code: body
                }
            }

            DelegateChoice {
                roleValue: "notice"
                LongNotice {
                    required property int index
                    required omitted
                    width: root.width
                }
            }
        }
    }
}
