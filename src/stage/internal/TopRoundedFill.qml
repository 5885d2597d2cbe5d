import QtQuick

// An opaque fill whose top corners are rounded and whose bottom corners are square: the bar at
// the top of a rounded window.
Item {
    id: root
    property color color
    property real radius

    Rectangle {
        width: parent.width
        height: Math.min(parent.height, root.radius * 2)
        radius: root.radius
        color: root.color
    }
    Rectangle {
        y: root.radius
        width: parent.width
        height: Math.max(0, parent.height - root.radius)
        color: root.color
    }
}
