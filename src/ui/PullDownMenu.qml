import QtQuick
import Vusk.Ui
import QtQuick.Templates as T

// A borderless symbol (or title) that opens its menu under itself; no disclosure arrow.
// The entries are MenuEntry items declared inside it.
SymbolButton {
    id: control

    default property alias entries: menu.contentData
    readonly property alias menu: menu

    Accessible.role: Accessible.ButtonMenu

    onClicked: menu.visible ? menu.close() : menu.open()

    T.Menu {
        id: menu
        objectName: "menu"
        x: 0
        y: control.height + 4
        margins: 6
        topPadding: 5
        bottomPadding: 5
        leftPadding: 0
        rightPadding: 0
        modal: false
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding)

        delegate: MenuEntry {}

        contentItem: ListView {
            implicitHeight: contentHeight
            implicitWidth: {
                let w = 0
                for (let i = 0; i < count; ++i) {
                    const item = menu.itemAt(i)
                    if (item)
                        w = Math.max(w, item.implicitWidth)
                }
                return w
            }
            model: menu.contentModel
            interactive: false
            currentIndex: menu.currentIndex
        }

        background: Item {
            implicitWidth: 160
            Shadow {
                anchors.fill: parent
                radius: 8
                blur: 8
                offsetY: 4
                color: QX.scrim
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: QX.surface
                border.width: 1
                border.color: QX.border
            }
        }
    }
}
