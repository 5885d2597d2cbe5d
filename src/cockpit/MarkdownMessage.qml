pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Vusk.Ui
import Vusk.Cockpit
import "internal"

// A finished answer as formatted Markdown: one view per block, stacked 8 apart, filling the
// width it is given. Its blocks come parsed from the message cache, so building it again for the
// same message and text (a delegate scrolled back into view) parses nothing. Of a long answer it
// shows the beginning, with a plain line after what was cut short.
Column {
    id: root

    property string text
    property string messageId

    objectName: "markdownMessage"
    spacing: 8

    Repeater {
        objectName: "blocks"
        model: MarkdownBlockModel {
            messageId: root.messageId
            text: root.text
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
