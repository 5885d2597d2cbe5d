import QtQuick
import Vusk.Ui
import Vusk.Shell

// The red border around the whole screen while the agent acts: a glow that fades in from the
// edges under a 4-wide edge line, breathing between dim and full strength. It takes no input.
// The glow's bands are drawn as strips along the four edges; where two strips meet in a corner
// their alphas add up as the blurred bands' would.
Item {
    id: root
    objectName: "screenBorder"

    // How far in from the edges anything is drawn; the window shows no more than this of the band.
    property real depth: BorderLook.reach
    // How long the pulse has run; reduce-motion holds the border at full strength.
    property real pulseTime: 0
    readonly property real level: QX.reduceMotion ? 1.0 : BorderLook.pulseLevel(pulseTime)

    readonly property color red: BorderLook.red
    readonly property real edge: Math.min(BorderLook.edgeWidth, depth)
    readonly property var stops: [0, 2, 4, 6, 8, 11, 14, 18, 24, 32, 42, 54, 68, 84, BorderLook.reach]

    opacity: level
    enabled: false
    Accessible.ignored: true

    // The pulse is slow, so about 30 frames a second draw it as smoothly as 60 at half the cost.
    Timer {
        objectName: "borderPulse"
        property real startedAt: 0
        interval: 33
        repeat: true
        running: !QX.reduceMotion && root.visible && root.Window.visibility !== Window.Hidden
        onRunningChanged: {
            if (running)
                startedAt = Date.now()
            root.pulseTime = 0
        }
        onTriggered: root.pulseTime = Date.now() - startedAt
    }

    component GlowStrip: Rectangle {
        id: strip
        // Along the top or bottom edge (the gradient runs down); otherwise along a side.
        property bool across
        // The bottom or right edge: the gradient runs towards the edge.
        property bool far
        readonly property real span: root.depth

        function at(i) { return Math.min(root.stops[i], span) }
        function pos(i) { return far ? 1 - at(i) / span : at(i) / span }
        function tint(i) { return Qt.rgba(root.red.r, root.red.g, root.red.b, BorderLook.glowAlpha(at(i))) }

        width: across ? root.width : span
        height: across ? span : root.height
        gradient: Gradient {
            orientation: strip.across ? Gradient.Vertical : Gradient.Horizontal
            GradientStop { position: strip.pos(0); color: strip.tint(0) }
            GradientStop { position: strip.pos(1); color: strip.tint(1) }
            GradientStop { position: strip.pos(2); color: strip.tint(2) }
            GradientStop { position: strip.pos(3); color: strip.tint(3) }
            GradientStop { position: strip.pos(4); color: strip.tint(4) }
            GradientStop { position: strip.pos(5); color: strip.tint(5) }
            GradientStop { position: strip.pos(6); color: strip.tint(6) }
            GradientStop { position: strip.pos(7); color: strip.tint(7) }
            GradientStop { position: strip.pos(8); color: strip.tint(8) }
            GradientStop { position: strip.pos(9); color: strip.tint(9) }
            GradientStop { position: strip.pos(10); color: strip.tint(10) }
            GradientStop { position: strip.pos(11); color: strip.tint(11) }
            GradientStop { position: strip.pos(12); color: strip.tint(12) }
            GradientStop { position: strip.pos(13); color: strip.tint(13) }
            GradientStop { position: strip.pos(14); color: strip.tint(14) }
        }
    }

    GlowStrip { objectName: "glowTop"; across: true; anchors.top: parent.top }
    GlowStrip { objectName: "glowBottom"; across: true; far: true; anchors.bottom: parent.bottom }
    GlowStrip { objectName: "glowLeft"; anchors.left: parent.left }
    GlowStrip { objectName: "glowRight"; far: true; anchors.right: parent.right }

    // The edge line's gradient runs from the top of the screen to the bottom: full red at both
    // ends, 0.72 in the middle, so the top and bottom lines are full red.
    Rectangle {
        objectName: "edgeTop"
        width: root.width; height: root.edge
        color: root.red
    }
    Rectangle {
        objectName: "edgeBottom"
        anchors.bottom: parent.bottom
        width: root.width; height: root.edge
        color: root.red
    }
    Gradient {
        id: edgeGradient
        GradientStop { position: 0; color: root.red }
        GradientStop { position: 0.5; color: Qt.rgba(root.red.r, root.red.g, root.red.b, 0.72) }
        GradientStop { position: 1; color: root.red }
    }
    Rectangle {
        objectName: "edgeLeft"
        width: root.edge; height: root.height
        gradient: edgeGradient
    }
    Rectangle {
        objectName: "edgeRight"
        anchors.right: parent.right
        width: root.edge; height: root.height
        gradient: edgeGradient
    }
}
