import QtQuick
import QtQuick.Controls
import Vusk.Ui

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
    readonly property string detailText: p && p.detail !== undefined ? p.detail : ""
    // The model shows where it left part of a value out; the size line then says how big it was.
    readonly property bool valueCut: /… \S+ caracteres? omitidos? …/.test(detailText)

    // Heights, from what always shows to what gives way.
    readonly property real pad: 14
    readonly property real gap: 8
    readonly property real lineHeight: monoMetrics.lineSpacing
    readonly property real fixedHeight: 2 * pad + titleRow.height + gap + summary.height + gap + buttons.height
    readonly property real room: Math.max(0, maxHeight - fixedHeight)
    readonly property real reasonsBlock: reasons.length > 0 || countText !== "" ? Math.min(reasonColumn.implicitHeight, room - gap) + gap : 0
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
    // text item lays out more than a few dozen rows of a value that may be 200,000 characters long.
    readonly property int columns: Math.max(20, Math.floor((detail.width - 12) / Math.max(1, monoMetrics.averageCharacterWidth)))
    readonly property var detailPieces: detail.width > 0 ? piecesOf(detailText, columns) : []

    function piecesOf(text, cols) {
        if (text === "")
            return []
        const step = cols * 12
        const lines = text.split("\n")
        if (!new RegExp("[^\\n]{" + (step + 1) + "}").test(text))
            return lines
        const out = []
        for (const line of lines) {
            let at = 0
            while (line.length - at > step) {
                let end = at + step
                // A break after a blank in the last row of the piece looks like the wrap it is.
                const blank = line.lastIndexOf(" ", end - 1)
                if (blank >= end - cols && blank > at)
                    end = blank + 1
                // Never between the two halves of a surrogate pair.
                const c = line.charCodeAt(end - 1)
                if (c >= 0xD800 && c <= 0xDBFF)
                    end -= 1
                out.push(line.slice(at, end))
                at = end
            }
            out.push(line.slice(at))
        }
        return out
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

            // Why the call asks, before anything else: one or two lines per reason, the keyword and
            // its line number at the start. Only a very short stage makes this scroll.
            Flickable {
                id: reasonScroll
                objectName: "reasons"
                visible: banner.reasons.length > 0
                width: parent.width
                height: Math.max(0, banner.reasonsBlock - banner.gap)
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

                    // Never cut: it says how many lines ask when the reasons below cannot name
                    // every kind of them (the box then lists them all first).
                    Text {
                        objectName: "count"
                        visible: banner.countText !== ""
                        width: reasonColumn.width
                        text: OutsideText.shownLine(banner.countText)
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        LayoutMirroring.enabled: false
                        wrapMode: Text.Wrap
                        font.family: Fonts.ui
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: QX.orangeInk
                    }

                    Repeater {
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
                    model: banner.detailPieces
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
                        required property string modelData
                        required property int index
                        objectName: "detailLine"
                        // Clear of the scroll bar (10 wide), which shows whenever the text overflows.
                        width: detail.width - 12
                        text: modelData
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
