import QtQuick
import Vusk.Ui
import Vusk.Stage
import "DockLook.js" as Look

// One application of the Dock: its icon at 46 × 46, grown about its centre under the pointer
// (neighbours stay put), its name as the tooltip; a click asks to start it.
Item {
    id: root

    required property string name
    required property string iconName
    required property string iconEntry
    required property int index
    readonly property bool hover: mouse.containsMouse
    signal activated()

    objectName: "dockIcon" + index
    implicitWidth: 46
    implicitHeight: 46
    Accessible.role: Accessible.Button
    Accessible.name: name !== "" ? "Abrir " + name : "Abrir aplicativo"

    Item {
        id: face
        objectName: "dockIconFace"
        anchors.fill: parent
        scale: root.hover ? 1.18 : 1.0
        // A spring of response 0.25 s and damping fraction 0.6, in the animation's 16-ms steps:
        // spring = 0.016 (2π / 0.25)², damping = 0.016 · 2 · 0.6 · (2π / 0.25).
        Behavior on scale {
            enabled: !QX.reduceMotion
            SpringAnimation { spring: 10.1; damping: 0.48; epsilon: 0.002 }
        }

        ThemeIcon {
            id: icon
            objectName: "dockIconImage"
            anchors.fill: parent
            iconName: root.iconName
            desktopEntry: root.iconEntry
        }
        // No icon theme has it (a bare system has no application icons): a neutral tile.
        Rectangle {
            visible: !icon.found
            anchors.fill: parent
            anchors.margins: 3
            radius: 10
            color: Look.placeholderFill
        }
        Symbol {
            visible: !icon.found
            anchors.centerIn: parent
            name: "square.grid.2x2"
            size: 22
            color: Look.placeholderInk
        }
    }

    MouseArea {
        id: mouse
        objectName: "dockIconArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.activated()
        // Taken, so the second click of a double click does not start the application again.
        onDoubleClicked: {}
    }

    HelpTip {
        objectName: "dockIconTip"
        y: -implicitHeight - 10
        text: OutsideText.shown(root.name)
        visible: root.hover && root.name !== ""
    }
}
