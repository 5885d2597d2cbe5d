pragma ComponentBehavior: Bound

import QtQuick
import Vusk.Ui
import Vusk.Feed

// A web-search step: the query in curly quotes, then its results (title, address, snippet), or
// the bouncing dots while it runs, or the raw output when nothing could be parsed. Every text is
// plain: no address is opened or loaded, and only the raw output can be selected.
CardFrame {
    id: root

    property var step

    readonly property var s: step || ({})
    readonly property var view: CardText.webSearch(s.command, s.searchResults, s.status, s.output)

    StepHeader {
        objectName: "header"
        width: parent.width
        symbol: "magnifyingglass"
        tint: QX.blue
        step: root.step
        topRadius: root.cornerRadius
    }

    Item {
        objectName: "body"
        width: parent.width
        height: content.partsHeight + 24

        CardRoundedFill {
            anchors.fill: parent
            color: QX.surface
            bottomRadius: root.cornerRadius
        }

        CardColumn {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            Text {
                objectName: "query"
                readonly property bool shown: root.view.hasQuery
                visible: shown
                width: parent.width
                text: OutsideText.shown(root.view.query)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Fonts.ui
                font.pixelSize: 13
                font.weight: Font.Medium
                color: QX.text
            }

            Repeater {
                objectName: "results"
                model: root.view.results

                CardColumn {
                    id: hit
                    required property var modelData
                    required property int index
                    objectName: "result" + index
                    width: content.width
                    height: partsHeight
                    spacing: 2

                    Text {
                        objectName: "resultTitle"
                        width: parent.width
                        text: OutsideText.shown(hit.modelData.title)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: QX.text
                    }
                    Text {
                        objectName: "resultUrl"
                        readonly property bool shown: hit.modelData.url !== ""
                        visible: shown
                        width: parent.width
                        text: OutsideText.shown(hit.modelData.url)
                        textFormat: Text.PlainText
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 11
                        color: QX.orangeInk
                    }
                    Text {
                        objectName: "resultSnippet"
                        readonly property bool shown: hit.modelData.snippet !== ""
                        visible: shown
                        width: parent.width
                        text: OutsideText.shown(hit.modelData.snippet)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 11
                        color: QX.muted
                    }
                }
            }

            Row {
                objectName: "busy"
                readonly property bool shown: root.view.body === "busy"
                visible: shown
                // Its own height now, not after the Row's layout pass.
                height: Math.max(dots.implicitHeight, busyText.implicitHeight)
                spacing: 8

                BouncingDots {
                    id: dots
                    objectName: "dots"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: busyText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "buscando\u2026"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 12
                    color: QX.muted
                }
            }

            CardSelectableLines {
                objectName: "rawOutput"
                readonly property bool shown: root.view.body === "output"
                visible: shown
                width: parent.width
                text: root.view.output
                maximumLineCount: 8
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
                accessibleName: "Resultado da busca"
            }
        }
    }
}
