import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// Rich text from the Markdown generators (everything in it escaped), selectable, with links that
// open only through the app's link policy and show their real target under the pointer.
TextEdit {
    id: control

    property string html
    // The pixels the html adds under each line (see Markdown.inlineHtml); none under the last.
    property int lineSpacing: 0

    objectName: "markdownText"
    text: html
    height: Math.max(0, implicitHeight - lineSpacing)
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: QX.text
    font.family: Fonts.ui
    font.pixelSize: 14

    Accessible.role: Accessible.StaticText
    Accessible.name: control.length > 0 ? control.getText(0, control.length) : ""

    onLinkActivated: link => LinkOpener.open(link)

    HoverHandler {
        id: hover
        cursorShape: control.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    // Made only while a link is under the pointer: a long answer has many texts.
    Loader {
        active: control.hoveredLink !== ""
        sourceComponent: Item {
            HelpTip {
                objectName: "linkTarget"
                // Exactly what a click opens, in its encoded form.
                text: OutsideText.shown(LinkOpener.shownTarget(control.hoveredLink))
                visible: true
                delay: 300
                x: Math.round(hover.point.position.x)
                y: Math.round(hover.point.position.y) + 18
            }
        }
    }
}
