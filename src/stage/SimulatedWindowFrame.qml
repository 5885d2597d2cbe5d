import QtQuick
import Vusk.Ui

// The frame of a simulated application window: at most 640 wide at the leading edge of what its
// caller gives it, a fill (`QX.fndMain` unless the window keeps its own palette) rounded at 10,
// outlined in `QX.border` and shadowed. The
// window's parts go inside; a part that paints into a corner shapes its own corners
// (`cornerRadius`), since Qt Quick clips only to rectangles.
Item {
    id: root

    readonly property real cornerRadius: 10
    readonly property real maximumWidth: 640
    // The frame's own width: the window's parts lay themselves out in it.
    readonly property real frameWidth: Math.min(width, maximumWidth)
    property color fillColor: QX.fndMain
    default property alias content: body.data

    implicitWidth: maximumWidth

    Item {
        id: frame
        objectName: "windowFrame"
        width: root.frameWidth
        height: root.height

        Shadow {
            anchors.fill: parent
            radius: root.cornerRadius
            blur: 10
            offsetY: 5
            color: Qt.rgba(QX.scrim.r, QX.scrim.g, QX.scrim.b, QX.scrim.a * 0.5)
        }
        Rectangle {
            objectName: "windowFill"
            anchors.fill: parent
            radius: root.cornerRadius
            color: root.fillColor
        }
        Item {
            id: body
            anchors.fill: parent
        }
        Rectangle {
            objectName: "windowOutline"
            anchors.fill: parent
            radius: root.cornerRadius
            color: "transparent"
            border.color: QX.border
            border.width: 1
        }
    }
}
