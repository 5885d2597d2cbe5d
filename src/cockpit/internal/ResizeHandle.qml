import QtQuick
import Vusk.Ui

// The 8-wide strip between the conversation column and the stage: a drag sets the column's
// width within [minimum, maximum]; hovered, its line widens and turns orange.
Item {
    id: handle

    // The width the strip changes; a drag asks for a new one through resized().
    property real boundWidth
    property real minimum: 200
    property real maximum: 520
    signal resized(real width)

    // The bound width at the drag's first change; NaN while no drag runs.
    property real base: NaN
    readonly property bool hovering: area.containsMouse
    property real pressSceneX: 0

    implicitWidth: 8

    Rectangle {
        objectName: "line"
        anchors.horizontalCenter: parent.horizontalCenter
        width: handle.hovering ? 2.5 : 1
        height: parent.height
        color: handle.hovering ? Qt.rgba(QX.orange.r, QX.orange.g, QX.orange.b, 0.45) : QX.border
    }

    // The pointer is measured in window coordinates: the strip moves with the width it changes,
    // so in its own coordinates the column would follow at half speed and jitter.
    MouseArea {
        id: area
        objectName: "resizeArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        preventStealing: true
        Accessible.role: Accessible.Separator
        Accessible.name: "Redimensionar a conversa"

        onPressed: (mouse) => {
            handle.pressSceneX = mapToItem(null, mouse.x, mouse.y).x
            handle.base = NaN
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            const dx = mapToItem(null, mouse.x, mouse.y).x - handle.pressSceneX
            if (isNaN(handle.base)) {
                if (Math.abs(dx) < 1)
                    return
                handle.base = handle.boundWidth
            }
            handle.resized(Math.min(Math.max(handle.base + dx, handle.minimum), handle.maximum))
        }
        onReleased: handle.base = NaN
        onCanceled: handle.base = NaN
    }
}
