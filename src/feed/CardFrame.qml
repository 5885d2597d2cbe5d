import QtQuick
import Vusk.Ui

// The chrome of a step card: at most 640 wide at the leading edge, a 1-px border on rounded
// corners (radius 10) and a soft shadow. The content is a column under it; Qt Quick clips only
// to rectangles, so the content shapes its own corners (`cornerRadius`): the header rounds its
// top, the card's body its bottom. The chrome adds no background and no padding.
Item {
    id: root

    readonly property real cornerRadius: 10
    readonly property real maximumWidth: 640
    default property alias content: column.data

    implicitWidth: maximumWidth
    // The parts' heights as soon as they are known (see CardColumn).
    implicitHeight: column.partsHeight

    Item {
        id: frame
        objectName: "cardFrame"
        width: Math.min(root.width, root.maximumWidth)
        height: root.height

        Shadow {
            anchors.fill: parent
            radius: root.cornerRadius
            blur: 10
            offsetY: 5
            color: Qt.rgba(QX.scrim.r, QX.scrim.g, QX.scrim.b, QX.scrim.a * 0.5)
        }
        Item {
            anchors.fill: parent
            clip: true

            CardColumn {
                id: column
                objectName: "cardContent"
                width: parent.width
            }
        }
        Rectangle {
            objectName: "cardBorder"
            anchors.fill: parent
            radius: root.cornerRadius
            color: "transparent"
            border.color: QX.border
            border.width: 1
        }
    }
}
