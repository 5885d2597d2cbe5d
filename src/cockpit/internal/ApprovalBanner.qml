import QtQuick
import QtQuick.Controls
import Vusk.Ui

// The card through which the user allows or denies one held tool call: a fixed title, the
// request's description, what exactly it will do, and the two answers. No key answers it.
Item {
    id: banner

    property var vm
    // A copy of the held request shown (summary, detail, approvalId).
    property var p

    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: "Confirmar ação"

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
        implicitHeight: content.implicitHeight + 28
        height: implicitHeight
        radius: 12
        // Opaque: nothing behind the card may show through what the user approves.
        color: QX.surface
        border.width: 1
        border.color: QX.orangeStrong

        Column {
            id: content
            x: 14
            y: 14
            width: card.width - 28
            spacing: 8

            Row {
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
                objectName: "summary"
                width: parent.width
                text: banner.p ? OutsideText.shown(banner.p.summary) : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.text
                wrapMode: Text.Wrap
            }

            // What the user approves, every field of the call (the model bounds it and makes invisible
            // characters visible); past about 12 lines it scrolls, and the scroll bar says so.
            Rectangle {
                objectName: "detailBox"
                visible: detailText.text !== ""
                width: parent.width
                height: Math.min(detailText.implicitHeight, detailText.lineHeightPx * 12 + 1) + 12
                radius: 6
                color: QX.codeBg
                border.width: 1
                border.color: QX.codeBorder

                Flickable {
                    id: detailFlick
                    objectName: "detailScroll"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    contentWidth: width
                    contentHeight: detailText.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    readonly property bool overflows: contentHeight > height
                    interactive: overflows
                    Accessible.role: Accessible.Pane
                    Accessible.name: "O que será feito"
                    ScrollBar.vertical: ScrollBar {
                        objectName: "detailScrollBar"
                        Accessible.name: "Rolar o que será feito"
                        policy: detailFlick.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    // A read-only text edit, so that where each character lies can be asked of it.
                    TextEdit {
                        id: detailText
                        objectName: "detail"
                        readonly property real lineHeightPx: fontMetrics.lineSpacing
                        // Clear of the scroll bar (10 wide), which shows whenever the text overflows.
                        width: detailFlick.width - 12
                        text: banner.p && banner.p.detail !== undefined ? banner.p.detail : ""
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
                    FontMetrics {
                        id: fontMetrics
                        font: detailText.font
                    }
                }
            }

            Item {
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
