import QtQuick
import QtQuick.Layouts
import Vusk.Ui

// The frame of a simulated window: a 30-high title bar with the window-control dots, an optional
// symbol and the title, over the content; rounded (radius 9), outlined and shadowed. The window
// takes its size from its content and from what its caller sets.
//
// Qt Quick clips only to rectangles: content that paints into the bottom corners rounds its own
// corners (`cornerRadius` is the radius to use).
Item {
    id: root

    property string title
    property string systemImage
    property color barColor: QX.fndHead
    property color barInk: QX.text
    readonly property real cornerRadius: 9
    readonly property real titleBarHeight: 30
    default property alias content: body.data

    implicitWidth: Math.max(bar.implicitWidth, body.childrenRect.width)
    implicitHeight: titleBarHeight + body.implicitHeight

    Shadow {
        anchors.fill: parent
        radius: root.cornerRadius
        blur: 22
        offsetY: 16
        color: QX.scrim
    }
    Shadow {
        anchors.fill: parent
        radius: root.cornerRadius
        blur: 4
        offsetY: 2
        color: Qt.rgba(QX.scrim.r, QX.scrim.g, QX.scrim.b, QX.scrim.a * 0.5)
    }
    Rectangle {
        objectName: "windowFill"
        anchors.fill: parent
        radius: root.cornerRadius
        color: QX.fndMain
    }

    // The title bar: rounded on top only, with its rule inside its bottom edge.
    Item {
        id: bar
        objectName: "titleBar"
        width: parent.width
        height: root.titleBarHeight
        implicitWidth: row.implicitWidth + 20

        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: root.barColor
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height - root.cornerRadius
            color: root.barColor
        }
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            TrafficLights {
                objectName: "trafficLights"
                Layout.preferredWidth: 47
                Layout.preferredHeight: 11
            }
            Symbol {
                objectName: "titleSymbol"
                visible: root.systemImage !== ""
                name: root.systemImage
                size: 11
                color: root.barInk
                cutoutColor: root.barColor
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: OutsideText.shown(root.title)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: root.barInk
            }
            Item {
                objectName: "trailingBlock"
                Layout.preferredWidth: 52
                Layout.preferredHeight: 1
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: QX.border
        }
    }

    // The content, centred under the title bar: content that fills the window stays at 0, and
    // narrower content is moved to the middle as a whole.
    Item {
        id: body
        objectName: "windowBody"
        x: Math.max(0, (root.width - childrenRect.width) / 2 - childrenRect.x)
        y: root.titleBarHeight
        width: parent.width
        height: parent.height - root.titleBarHeight
        implicitHeight: childrenRect.height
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
