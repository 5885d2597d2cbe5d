import QtQuick

// An opaque fill with its own radius for the top corners and for the bottom corners (0 keeps
// them square): the header of a card rounds its top, the body its bottom, and together they make
// the card's rounded shape without clipping.
Item {
    id: root
    property color color
    property real topRadius: 0
    property real bottomRadius: 0

    Rectangle {
        width: parent.width
        height: Math.min(parent.height, 2 * root.topRadius)
        radius: root.topRadius
        color: root.color
    }
    Rectangle {
        y: Math.min(parent.height, root.topRadius)
        width: parent.width
        height: Math.max(0, parent.height - root.topRadius - root.bottomRadius)
        color: root.color
    }
    Rectangle {
        y: Math.max(0, parent.height - 2 * root.bottomRadius)
        width: parent.width
        height: Math.min(parent.height, 2 * root.bottomRadius)
        radius: root.bottomRadius
        color: root.color
    }
}
