import QtQuick
import QtQuick.Controls
import Vusk.Ui
import Vusk.Cockpit

// The card through which the user allows or denies one held tool call: a fixed title, why the call
// asks, how big its value is, the request's one-line description, what exactly it will do, and the
// two answers. No key answers it.
//
// The card never grows past `maxHeight`: the title, the reasons and the answers always show, and
// the box of what will be done takes the height that is left (it shrinks first, and hides when not
// even two of its lines would fit).
Item {
    id: banner

    property var vm
    // A copy of the held request shown (summary, reasons, size, detail, approvalId).
    property var p
    // The tallest the card may be; the stage gives it its own height less the margins.
    property real maxHeight: 100000

    readonly property var reasons: p && p.reasons ? p.reasons : []
    readonly property var reasonCounts: p && p.reasonCounts ? p.reasonCounts : []
    // How many lines ask, when the reasons could not name every kind of line.
    readonly property string countText: p && p.count ? p.count : ""
    // How many lines ask at all ("11 linhas pedem confirmação"), said when the reasons overflow.
    readonly property string askingText: p && p.asking ? p.asking : ""
    readonly property string detailText: p && p.detail !== undefined ? p.detail : ""
    // The model shows where it left part of a value out; the size line then says how big it was.
    readonly property bool valueCut: pieces.cut

    // Heights, from what always shows to what gives way.
    readonly property real pad: 14
    readonly property real gap: 8
    readonly property real lineHeight: monoMetrics.lineSpacing
    readonly property real fixedHeight: 2 * pad + titleRow.height + gap + summary.height + gap + buttons.height
    readonly property real room: Math.max(0, maxHeight - fixedHeight)
    // The head line above the reasons: the count line when there is one; and when the reasons do
    // not all fit the card's first screen, how many lines ask and how many reasons follow below it.
    // Never cut: it wraps, and the reasons give way to it.
    readonly property real countHeight: countText !== "" ? countMeasure.implicitHeight + gap : 0
    readonly property bool reasonsOverflow: reasons.length > 0
                                            && reasonColumn.implicitHeight > room - gap - countHeight + 0.5
    readonly property string headBase: countText !== "" ? countText : askingText
    readonly property real headHeight: reasonsOverflow ? belowMeasure.implicitHeight + gap : countHeight
    // Overflowing reasons leave room for the size line, since the box then has none, and show as
    // many whole reasons as fit: none is cut at the first screen's edge.
    readonly property real reasonsRoom: Math.max(0, room - headHeight - gap - (p && p.size ? sizeLine.implicitHeight + gap : 0))
    readonly property real reasonsView: reasonsOverflow ? wholeReasons(reasonsRoom) : reasonColumn.implicitHeight
    readonly property real reasonsBlock: headHeight + (reasons.length > 0 ? reasonsView + gap : 0)
    // Reasons not wholly in sight when the card first shows.
    readonly property int reasonsBelow: reasonsOverflow ? belowView(reasonsView) : 0
    readonly property string headText: !reasonsOverflow ? countText
                                       : headWords(headBase, reasonsBelow)

    function headWords(base, below) {
        const more = below === 1 ? "1 motivo abaixo" : below + " motivos abaixo"
        return base !== "" ? base + " — mais " + more : "Mais " + more
    }
    // The height of the reasons that fit `height` whole (all of it when not even the first does).
    function wholeReasons(height) {
        let bottom = 0
        for (let i = 0; i < reasonRepeater.count; ++i) {
            const item = reasonRepeater.itemAt(i)
            if (item && item.y + item.height <= height + 0.5)
                bottom = Math.max(bottom, item.y + item.height)
        }
        return bottom > 0 ? bottom : height
    }
    function belowView(height) {
        let below = 0
        for (let i = 0; i < reasonRepeater.count; ++i) {
            const item = reasonRepeater.itemAt(i)
            if (item && item.y + item.height > height + 0.5)
                ++below
        }
        return below
    }
    readonly property real boxRoom: room - reasonsBlock
    // About twelve lines when there is room (the box is padded by 6 on each side).
    readonly property real boxCap: lineHeight * 12 + 1
    readonly property bool showSize: !!p && !!p.size
                                     && (valueCut || detail.contentHeight > Math.min(boxCap, boxRoom - gap - 12) + 0.5)
    readonly property real sizeBlock: showSize ? sizeLine.implicitHeight + gap : 0
    readonly property real boxInnerRoom: boxRoom - sizeBlock - gap - 12
    readonly property bool showBox: detailText !== ""
                                    && boxInnerRoom >= Math.min(detail.contentHeight, 2 * lineHeight)
    readonly property real boxInner: Math.max(0, Math.min(detail.contentHeight, boxCap, boxInnerRoom))

    implicitHeight: card.height
    Accessible.role: Accessible.Dialog
    Accessible.name: "Confirmar ação"

    FontMetrics {
        id: monoMetrics
        font.family: Fonts.mono
        font.pixelSize: 11
    }

    // Long lines of the value are handed to the list in pieces of whole rows, so that no single
    // text item lays out more than a few dozen rows of a value that may be megabytes long.
    readonly property int columns: Math.max(20, Math.floor((detail.width - 12) / Math.max(1, monoMetrics.averageCharacterWidth)))
    readonly property alias detailPieces: pieces
    DetailPieces {
        id: pieces
        text: banner.detailText
        columns: detail.width > 0 ? banner.columns : 0
    }

    Shadow {
        anchors.fill: card
        radius: 12
        blur: 20
        offsetY: 8
        color: QX.scrim
    }

    Rectangle {
        id: card
        objectName: "card"
        width: parent.width
        height: content.height + 2 * banner.pad
        radius: 12
        // Opaque: nothing behind the card may show through what the user approves.
        color: QX.surface
        border.width: 1
        border.color: QX.orangeStrong

        // The card takes the pointer: nothing hidden behind it scrolls or reacts to a press.
        MouseArea {
            objectName: "cardSurface"
            Accessible.name: "Confirmar ação"
            Accessible.ignored: true
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => { wheel.accepted = true }
        }

        Column {
            id: content
            x: banner.pad
            y: banner.pad
            width: card.width - 2 * banner.pad
            spacing: banner.gap

            Row {
                id: titleRow
                spacing: 5
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.shield.fill"
                    size: 15
                    color: QX.orangeInk
                }
                Text {
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Confirmar ação"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: QX.orangeInk
                }
            }

            Text {
                id: countMeasure
                visible: false
                width: parent.width
                text: OutsideText.shownLine(banner.countText)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: headLine.font
            }
            Text {
                id: belowMeasure
                visible: false
                width: parent.width
                text: OutsideText.shownLine(banner.headWords(banner.headBase, banner.reasons.length))
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: headLine.font
            }
            // Never cut: how many lines ask when the reasons below cannot name every kind of them
            // (the box then lists them all first), and how many reasons are below the first screen.
            Text {
                id: headLine
                objectName: "count"
                visible: banner.headText !== ""
                width: parent.width
                height: Math.max(0, banner.headHeight - banner.gap)
                text: OutsideText.shownLine(banner.headText)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
                wrapMode: Text.Wrap
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.Bold
                color: QX.orangeInk
            }

            // Why the call asks, before anything else: one or two lines per reason, the keyword and
            // its line number at the start. When they do not all fit, the line above says so.
            Flickable {
                id: reasonScroll
                objectName: "reasons"
                visible: banner.reasons.length > 0
                width: parent.width
                height: banner.reasonsView
                contentWidth: width
                contentHeight: reasonColumn.implicitHeight
                clip: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height + 0.5
                Accessible.role: Accessible.Pane
                Accessible.name: "Por que pede confirmação"
                ScrollBar.vertical: ScrollBar {
                    objectName: "reasonsScrollBar"
                    Accessible.name: "Rolar os motivos"
                    policy: reasonScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Column {
                    id: reasonColumn
                    width: reasonScroll.width
                    spacing: 4

                    Repeater {
                        id: reasonRepeater
                        model: banner.reasons
                        Column {
                            id: reasonItem
                            required property string modelData
                            required property int index
                            // "e mais 398 parecidas", at the reason's end: when the whole reason
                            // needs more than its two lines, the count gets a line of its own.
                            readonly property string tail: index < banner.reasonCounts.length
                                                           ? String(banner.reasonCounts[index]) : ""
                            readonly property bool tailApart: tail !== "" && fullMeasure.truncated
                            width: reasonColumn.width

                            Text {
                                id: fullMeasure
                                visible: false
                                width: reasonItem.width
                                text: reasonLine.whole
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                font: reasonLine.font
                            }
                            Text {
                                id: reasonLine
                                objectName: "reason" + reasonItem.index
                                width: reasonItem.width
                                readonly property string whole: OutsideText.shownLine(reasonItem.modelData)
                                text: reasonItem.tailApart
                                      ? OutsideText.shownLine(reasonItem.modelData.slice(0, reasonItem.modelData.length - reasonItem.tail.length - 1))
                                      : whole
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                LayoutMirroring.enabled: false
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.family: Fonts.ui
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: QX.text
                            }
                            Text {
                                objectName: "reasonCount" + reasonItem.index
                                visible: reasonItem.tailApart
                                width: reasonItem.width
                                text: reasonItem.tail
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                LayoutMirroring.enabled: false
                                font: reasonLine.font
                                color: QX.text
                            }
                        }
                    }
                }
            }

            // How big the value is, when the box cannot show it all at once.
            Text {
                id: sizeLine
                objectName: "size"
                visible: banner.showSize
                width: parent.width
                text: banner.p && banner.p.size ? OutsideText.shownLine(banner.p.size) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }

            // One line whatever the description holds; all of it is in the box below.
            Text {
                id: summary
                objectName: "summary"
                width: parent.width
                // Far more than a line can show, so that a huge description costs no layout.
                text: banner.p ? OutsideText.shownLine(String(banner.p.summary).slice(0, 2000)) : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.text
            }

            // What the user approves, every field of the call (the model makes invisible characters
            // visible). A list of its lines, so that only the lines in sight are laid out; past the
            // height it is given it scrolls, and the scroll bar says so.
            Rectangle {
                objectName: "detailBox"
                visible: banner.showBox
                width: parent.width
                height: banner.boxInner + 12
                radius: 6
                color: QX.codeBg
                border.width: 1
                border.color: QX.codeBorder

                ListView {
                    id: detail
                    objectName: "detail"
                    // The whole value the list shows, line by line.
                    readonly property string text: banner.detailText
                    readonly property bool overflows: contentHeight > height + 0.5
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    model: pieces
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: overflows
                    reuseItems: true
                    currentIndex: -1
                    Accessible.role: Accessible.Pane
                    Accessible.name: "O que será feito"
                    ScrollBar.vertical: ScrollBar {
                        objectName: "detailScrollBar"
                        Accessible.name: "Rolar o que será feito"
                        policy: detail.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    // Read-only text edits, so that where each character lies can be asked of them.
                    delegate: TextEdit {
                        required property string piece
                        required property int index
                        objectName: "detailLine"
                        // Clear of the scroll bar (10 wide), which shows whenever the text overflows.
                        width: detail.width - 12
                        text: piece
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: false
                        activeFocusOnPress: false
                        font.family: Fonts.mono
                        font.pixelSize: 11
                        color: QX.text
                        // Left to right whatever the text holds, as a shell or script reads it.
                        horizontalAlignment: TextEdit.AlignLeft
                        LayoutMirroring.enabled: false
                        wrapMode: TextEdit.Wrap
                    }
                }
            }

            Item {
                id: buttons
                width: parent.width
                height: Math.max(deny.implicitHeight, allow.implicitHeight)

                BorderedButton {
                    id: deny
                    objectName: "denyButton"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Negar"
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Negar"
                    onClicked: banner.vm.respondApproval(false)
                }
                ProminentButton {
                    id: allow
                    objectName: "allowButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Aprovar"
                    tint: QX.orange
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Aprovar"
                    onClicked: banner.vm.respondApproval(true)
                }
            }
        }
    }
}
