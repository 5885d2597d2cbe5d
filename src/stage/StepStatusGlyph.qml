import QtQuick
import Vusk.Ui

// How a step stands: the running glyph while it runs, a green check when it succeeded, a red
// octagon when it failed. `status` is "running", "ok" or "error".
Item {
    id: root
    property string status: "running"
    property real size: 12

    implicitWidth: status === "running" ? 16 : size
    implicitHeight: status === "running" ? 16 : size
    Accessible.ignored: true

    RunningGlyph {
        objectName: "runningGlyph"
        anchors.centerIn: parent
        visible: root.status === "running"
    }
    Symbol {
        objectName: "statusSymbol"
        anchors.centerIn: parent
        visible: root.status !== "running"
        size: root.size
        name: root.status === "ok" ? "checkmark.circle.fill" : "xmark.octagon.fill"
        color: root.status === "ok" ? QX.ok : QX.red
    }
}
