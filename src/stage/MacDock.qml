import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal/DockLook.js" as Look

// The stage's Dock: the desktop's favourite applications in a translucent capsule. The list is
// read afresh each time the Dock comes on screen; until it arrives the capsule is empty. Its
// width follows the number of icons.
Item {
    id: root

    property DockModel model: DockModel {}
    // False leaves the reading to whoever fills `model` (a page that shows fixture entries).
    property bool loadsWhenShown: true

    objectName: "macDock"
    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 12

    function comeOnScreen() {
        if (visible && loadsWhenShown)
            model.load()
    }
    onVisibleChanged: comeOnScreen()
    Component.onCompleted: comeOnScreen()

    Shadow {
        anchors.fill: parent
        radius: 22
        blur: 18
        offsetY: 8
        color: Look.shadow
    }
    Rectangle {
        objectName: "dockMaterial"
        anchors.fill: parent
        radius: 22
        color: QX.dockBg
    }
    Row {
        id: row
        objectName: "dockRow"
        x: 9
        y: 6
        spacing: 5

        Repeater {
            model: root.model
            delegate: DockIcon {
                onActivated: root.model.launch(index)
            }
        }
    }
    Rectangle {
        objectName: "dockOutline"
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.color: Look.outline
        border.width: 1
    }
}
