import QtQuick
import QtQuick.Shapes
import Vusk.Ui

// One symbol name drawn from the icon font at a size and colour. Composite names are built from
// two glyphs; a name the map lacks draws a neutral placeholder.
Item {
    id: root

    property string name
    property real size: 16
    property color color: QX.text
    // What shows through the cut-out parts of a filled symbol: the ground it sits on.
    property color cutoutColor: QX.surface

    readonly property var entry: Symbols.lookup(name)
    readonly property string kind: entry.kind

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        id: glyph
        objectName: "glyph"
        visible: root.kind !== "logo" && root.kind !== "digitCircle"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: Fonts.symbols
        font.pixelSize: root.size
        color: root.color
        text: root.kind === "filledCircle" ? "circle" : root.entry.glyph
        transform: Scale {
            origin.x: glyph.width / 2
            xScale: root.entry.mirrored ? -1 : 1
        }
    }

    Loader {
        anchors.fill: parent
        active: root.kind !== "glyph" && root.kind !== "placeholder"
        sourceComponent: {
            switch (root.kind) {
            case "filledCircle": return filledCircle
            case "badge": return badge
            case "digitCircle": return digitCircle
            case "logo": return logo
            }
            return null
        }
    }

    Component {
        id: filledCircle
        Text {
            objectName: "inner"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            font.family: Fonts.symbols
            font.pixelSize: Math.round(root.size * 0.62)
            color: root.cutoutColor
            text: root.entry.glyph
        }
    }

    Component {
        id: badge
        Item {
            Rectangle {
                x: parent.width * 0.42
                y: parent.height * 0.42
                width: parent.width * 0.58
                height: width
                radius: width / 2
                color: root.cutoutColor
                Text {
                    objectName: "inner"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    font.family: Fonts.symbols
                    font.pixelSize: Math.round(root.size * 0.5)
                    color: root.color
                    text: root.entry.badge
                }
            }
        }
    }

    Component {
        id: digitCircle
        Item {
            Rectangle {
                anchors.centerIn: parent
                width: root.size * 20 / 24
                height: width
                radius: width / 2
                color: "transparent"
                border.color: root.color
                border.width: Math.max(1, root.size / 12)
            }
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(root.size * 0.5)
                color: root.color
                text: root.entry.digit
            }
        }
    }

    // The project's own mark: a V in a ring.
    Component {
        id: logo
        Item {
            Rectangle {
                anchors.centerIn: parent
                width: root.size * 20 / 24
                height: width
                radius: width / 2
                color: "transparent"
                border.color: root.color
                border.width: Math.max(1, root.size / 12)
            }
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: root.color
                    strokeWidth: Math.max(1, root.size / 9)
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: root.size * 0.33; startY: root.size * 0.36
                    PathLine { x: root.size * 0.5; y: root.size * 0.66 }
                    PathLine { x: root.size * 0.67; y: root.size * 0.36 }
                }
            }
        }
    }
}
