import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// A streaming answer as the chat bubble shows it: inline Markdown only, block markers as typed.
Item {
    id: page
    width: 560
    height: streaming.height + 40

    Rectangle {
        anchors.fill: parent
        color: QX.surface
    }
    MarkdownText {
        id: streaming
        x: 20
        y: 20
        width: page.width - 40
        html: Markdown.inlineHtml("## Ainda escrevendo\nVou usar `rsync` com **cuidado** e ver [o manual](https://rsync.samba.org).\n- primeiro item",
                                  0, QX.appearance)
    }
}
