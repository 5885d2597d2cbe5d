import QtQuick
import Vusk.Ui

// The content of one settings tab: a form holding one line of text, padded on every edge and
// centred in the space under the toolbar.
Item {
    id: form

    property string text
    // The tab's label, the page's name for assistive technology.
    property string title
    // The padding a form gets by default on every edge.
    readonly property int padding: 16

    Accessible.role: Accessible.PropertyPage
    Accessible.name: title

    Text {
        objectName: "formText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, form.width - 2 * form.padding)
        text: form.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Fonts.ui
        font.pixelSize: 13
        color: QX.text
    }
}
