import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// Rich text from the Markdown generators (everything in it escaped), selectable, with links that
// open only through the app's link policy and show their real target under the pointer.
TextEdit {
    id: control

    property string html

    objectName: "markdownText"
    text: html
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

    HelpTip {
        objectName: "linkTarget"
        text: control.hoveredLink
        visible: control.hoveredLink !== ""
        delay: 300
        x: Math.round(hover.point.position.x)
        y: Math.round(hover.point.position.y) + 18
    }
}
