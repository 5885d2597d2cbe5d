import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import "internal"

// A finished answer as formatted Markdown: one view per block, stacked 8 apart, filling the width
// it is given. Its blocks come parsed from the message cache, so building it again for the same
// message and text (a delegate scrolled back into view) parses nothing. Of a long answer it shows
// the beginning, with a plain line after what was cut short.
//
// Of an answer of many blocks only those in sight are built. Each block has a slot in the stack
// that stands for it: the slot builds the block's view while it lies within the part of the
// message its caller says is seen (viewTop, viewHeight, in this view's coordinates; by default all
// of it), and keeps the view's height when it lets it go. A block never built stands in at a
// height estimated from its text. An answer of a few blocks builds them all at once, at their
// real heights from the start.
Column {
    id: root

    property string text
    property string messageId
    // Characters past `text` that the caller left out already.
    property real textOmitted: 0
    // The part of this view that is seen.
    property real viewTop: 0
    property real viewHeight: 1e7
    // Blocks this far beyond the sight are built too, so that a scroll finds them ready.
    property real margin: 100

    // The slots have their places once the stack has first laid them out.
    property bool placed: false
    // Past this many blocks, only those in sight are built.
    readonly property bool virtualised: blockModel.count > 48

    objectName: "markdownMessage"
    spacing: 8

    // One row's data; `revision` only makes a binding that passes it read the row again.
    function blockData(index, revision) {
        return blockModel.block(index)
    }

    // Builds the view of one slot's block, or lets it go (keeping its height for the slot).
    function build(slot, wanted) {
        if (wanted && !slot.block) {
            const component = slot.kind === "heading" ? headingBlock
                            : slot.kind === "paragraph" ? paragraphBlock
                            : slot.kind === "bullets" ? bulletsBlock
                            : slot.kind === "numbered" ? numberedBlock
                            : slot.kind === "quote" ? quoteBlock
                            : slot.kind === "rule" ? ruleBlock
                            : slot.kind === "code" ? codeBlock
                            : noticeBlock
            slot.block = component.createObject(slot)
        } else if (!wanted && slot.block) {
            const block = slot.block
            slot.kept = block.height
            slot.block = null
            block.visible = false
            block.destroy()
        }
    }

    // Builds the blocks whose slots lie in sight and lets the others go. Run after each layout of
    // the stack (a block built or let go changes the places below it) and when the sight moves.
    function updateSight() {
        if (!placed || !virtualised)
            return
        const from = viewTop - margin
        const to = viewTop + viewHeight + margin
        for (let i = 0; i < blocks.count; ++i) {
            const slot = blocks.itemAt(i)
            if (slot)
                build(slot, slot.y + slot.height >= from && slot.y <= to)
        }
    }
    onPositioningComplete: {
        placed = true
        updateSight()
    }
    onViewTopChanged: updateSight()
    onViewHeightChanged: updateSight()

    Repeater {
        id: blocks
        objectName: "blocks"
        model: MarkdownBlockModel {
            id: blockModel
            messageId: root.messageId
            text: root.text
            textOmitted: root.textOmitted
        }
        delegate: Item {
            id: slot
            required property int index
            required property string kind
            // The block's view while it is built, else null (see build).
            property Item block: null
            // The height of the block's view when it was last built (-1: never).
            property real kept: -1
            readonly property real estimate: blockModel.estimate(index, width)

            width: root.width
            height: block ? block.height : kept >= 0 ? kept : estimate
            // A short answer builds every block at once; a long one, those in sight.
            Component.onCompleted: if (!root.virtualised) root.build(slot, true)
            // A height kept at another width no longer holds.
            onWidthChanged: if (!block) kept = -1
        }
    }

    Component {
        id: headingBlock
        Item {
            id: heading
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            readonly property int level: slot ? d.level || 0 : 0
            readonly property string html: slot ? d.html || "" : ""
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

    Component {
        id: paragraphBlock
        MarkdownText {
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            html: slot ? d.html || "" : ""
            lineSpacing: 4
            objectName: "block" + index
            width: root.width
        }
    }

    Component {
        id: bulletsBlock
        Column {
            id: bullets
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            readonly property var itemsHtml: slot ? d.itemsHtml || [] : []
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

    Component {
        id: numberedBlock
        Column {
            id: numbered
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            readonly property var itemsHtml: slot ? d.itemsHtml || [] : []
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

    Component {
        id: quoteBlock
        Item {
            id: quote
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            readonly property var itemsHtml: slot ? d.itemsHtml || [] : []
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

    Component {
        id: ruleBlock
        Item {
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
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

    Component {
        id: codeBlock
        CodeBlockView {
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            lang: slot ? d.lang || "" : ""
            closed: slot ? d.closed || false : false
            readonly property string body: slot ? d.body || "" : ""
            copyText: slot ? d.copyText || "" : ""
            objectName: "block" + index
            width: root.width
            height: implicitHeight
            code: body
        }
    }

    Component {
        id: noticeBlock
        LongNotice {
            // The slot that built this view, with the block's data.
            readonly property var slot: parent
            // The block's data, read again when the rows change.
            readonly property var d: slot ? root.blockData(slot.index, blockModel.revision) : ({})
            readonly property int index: slot ? slot.index : 0
            omitted: slot ? d.omitted || 0 : 0
            width: root.width
        }
    }
}
