import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// One message of the conversation: the user's prompt as a tinted bubble at the trailing edge,
// the assistant's answer as full-width text (inline text and a caret while it streams, the
// Markdown view once finished), a system message as a small muted centred line.
Item {
    id: root

    property string messageId
    // "user", "assistant", "system" or "tool".
    property string role
    // What is laid out: the whole text, or its beginning when `omitted` characters are left out.
    property string text
    property real omitted: 0
    // What "Copiar" copies: the whole text, or (when set) what this function returns on each press.
    property var copySource: null
    property bool isStreaming: false
    // The part of the message that is seen, in its own coordinates: a long answer builds only
    // the blocks there.
    property real viewTop: 0
    property real viewHeight: 1e7

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.role === "user" ? userLook
                       : root.role === "assistant" ? (root.isStreaming ? streamingLook : finishedLook)
                       : systemLook
    }

    Component {
        id: userLook
        Item {
            objectName: "userBubble"
            implicitHeight: tinted.height + 3 + copy.height

            // The widest line, to size the bubble to its text.
            Text {
                id: measure
                visible: false
                text: prompt.text
                textFormat: Text.PlainText
                font: prompt.font
            }
            Rectangle {
                id: tinted
                objectName: "bubbleFill"
                readonly property real maxWidth: Math.max(0, parent.width - 24)
                anchors.right: parent.right
                width: Math.min(Math.ceil(measure.implicitWidth) + 21, maxWidth)
                height: prompt.implicitHeight + 20 + (promptNotice.visible ? promptNotice.implicitHeight + 4 : 0)
                radius: 12
                color: QX.tint

                TextEdit {
                    id: prompt
                    objectName: "promptText"
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: OutsideText.shown(root.text)
                    // The prompt is shown as typed: line breaks kept, markup never interpreted.
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    font.family: Fonts.ui
                    font.pixelSize: 14
                    color: QX.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.text
                }
                Text {
                    id: promptNotice
                    objectName: "promptNotice"
                    x: 10
                    y: prompt.y + prompt.implicitHeight + 4
                    width: parent.width - 20
                    visible: root.omitted > 0
                    text: visible ? LongText.charsNotice(root.omitted) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Fonts.ui
                    font.pixelSize: 12
                    color: QX.muted
                }
            }
            CopyButton {
                id: copy
                anchors.right: parent.right
                y: tinted.height + 3
                copyText: root.text
                copySource: root.copySource
            }
        }
    }

    Component {
        id: streamingLook
        Item {
            objectName: "streamingAnswer"
            implicitHeight: Math.max(inline.height, caret.height)

            // One text per paragraph (or a few short ones): a growing answer renders and lays out
            // only its last one again. Each text keeps the spacing under its last line, so the stack reads as one
            // text; the block ends at the last line, as one text did.
            Column {
                id: inline
                objectName: "streamingText"
                width: Math.max(0, parent.width - caret.width - 2)
                readonly property real omitted: chunkModel.omitted + root.omitted
                height: Math.max(0, implicitHeight - (omitted > 0 ? 0 : chunkModel.lineSpacing))
                visible: root.text !== ""

                Repeater {
                    id: chunks
                    objectName: "streamingChunks"
                    model: StreamChunkModel {
                        id: chunkModel
                        // About a screenful: cheap to render again, and a long answer needs few texts.
                        minLength: 1000
                        text: root.text
                        lineSpacing: 4
                        appearance: QX.appearance
                    }
                    MarkdownText {
                        required property string rich
                        objectName: "streamingChunk"
                        width: inline.width
                        height: implicitHeight
                        html: rich
                        lineSpacing: chunkModel.lineSpacing
                        selectByMouse: false
                    }
                }
                // Of a long answer only the beginning is shown while it streams, as once finished.
                LongNotice {
                    objectName: "streamingNotice"
                    width: inline.width
                    omitted: inline.omitted
                }
            }
            // At the bottom right of the whole block, not after the last character.
            TypingCaret {
                id: caret
                objectName: "caret"
                x: root.text !== "" ? inline.width + 2 : 0
                y: Math.max(0, parent.implicitHeight - height - (root.text !== "" ? 2 : 0))
            }
        }
    }

    Component {
        id: finishedLook
        Item {
            objectName: "finishedAnswer"
            implicitHeight: answer.height + 3 + copy.height

            MarkdownMessage {
                id: answer
                width: parent.width
                text: root.text
                textOmitted: root.omitted
                messageId: root.messageId
                viewTop: root.viewTop
                viewHeight: root.viewHeight
            }
            CopyButton {
                id: copy
                y: answer.height + 3
                copyText: root.text
                copySource: root.copySource
            }
        }
    }

    Component {
        id: systemLook
        Item {
            objectName: "systemLine"
            implicitHeight: line.implicitHeight
            Text {
                id: line
                objectName: "systemText"
                width: Math.min(implicitWidth, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                text: OutsideText.shown(root.text)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.muted
            }
        }
    }
}
