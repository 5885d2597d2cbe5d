import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// The agent's phase at a glance: a mark, the phase's name (or the error's message), the step
// count while acting and the time since the turn began while busy.
Rectangle {
    id: pill

    property var activity
    readonly property string phase: activity ? activity.phaseName : "idle"
    readonly property var look: PhaseLooks.of(phase, activity ? activity.errorMessage : "",
                                              activity ? activity.step : undefined,
                                              activity ? activity.of : undefined)
    property color fg: QX[look.fg]
    readonly property bool showsElapsed: !!activity && activity.isBusy && activity.startedAt !== undefined
    // The done check mark at full size (true) or at 0.6 of it.
    property bool pop: false
    // Changes with the phase, and with the message between two errors.
    readonly property string phaseKey: phase + "\n" + (activity ? activity.errorMessage : "")

    // The natural width; given less (a long error message in a narrow header), the label wraps.
    implicitWidth: leadingBox.width + 6 + label.implicitWidth
                   + (stepText.visible ? 6 + stepText.implicitWidth : 0)
                   + (elapsedBox.visible ? 6 + elapsedBox.implicitWidth : 0) + 20
    implicitHeight: Math.max(leadingBox.height, label.height, stepText.visible ? stepText.implicitHeight : 0,
                             elapsedBox.visible ? elapsedBox.implicitHeight : 0) + 8
    // The narrowest the pill keeps everything but a long label whole: the label gives way (an
    // error's message wraps, a phase's name elides), never the step count or the elapsed time.
    readonly property real minimumWidth: implicitWidth - label.implicitWidth + Math.min(label.implicitWidth, 120)
    // The widest a busy pill usually gets (acting with two-digit steps, or waiting, each with its
    // time): while busy the cockpit lays its columns out for it, so they hold still from phase to phase.
    readonly property real busyWidth: 20 + 14 + 6 + Math.max(actingMetrics.advanceWidth + 6 + stepMetrics.advanceWidth,
                                                          waitingMetrics.advanceWidth)
                                      + 6 + Math.max(elapsedMetrics.advanceWidth, elapsedBox.visible ? elapsed.implicitWidth : 0)
    readonly property real reservedWidth: activity && activity.isBusy ? Math.max(minimumWidth, busyWidth) : minimumWidth
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: look.bg === "" ? "transparent" : QX[look.bg]
    Accessible.ignored: true

    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on fg { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    onPhaseKeyChanged: {
        if (phase !== "done")
            return
        popSpring.stop()
        pop = false
        checkScale = 0.6
        popSpring.start()
        pop = true
    }
    property real checkScale: 0.6
    // A spring of about 0.35 s that overshoots a little (damping 0.7), from 0.6 to full size.
    NumberAnimation {
        id: popSpring
        target: pill
        property: "checkScale"
        from: 0.6
        to: 1
        duration: 350
        easing.type: Easing.OutBack
        easing.overshoot: 0.9
    }

    Row {
        id: row
        x: 10
        y: 4
        spacing: 6

        Item {
            id: leadingBox
            objectName: "leading"
            anchors.verticalCenter: parent.verticalCenter
            width: leadingLoader.item ? leadingLoader.item.implicitWidth : 0
            height: leadingLoader.item ? leadingLoader.item.implicitHeight : 0
            Loader {
                id: leadingLoader
                anchors.centerIn: parent
                sourceComponent: pill.look.leading === "liveDot" ? liveDot
                               : pill.look.leading === "symbol" ? symbol : greyDot
            }
        }
        Text {
            id: label
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, pill.width - (pill.implicitWidth - implicitWidth)))
            wrapMode: pill.phase === "error" ? Text.Wrap : Text.NoWrap
            elide: pill.phase === "error" ? Text.ElideNone : Text.ElideRight
            text: OutsideText.shown(pill.look.label)
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: pill.fg
        }
        Text {
            id: stepText
            objectName: "stepText"
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.look.stepText !== ""
            text: pill.look.stepText
            textFormat: Text.PlainText
            font.family: Fonts.mono
            font.pixelSize: 12
            color: pill.fg
            opacity: 0.85
        }
        // At least as wide as "0:00", so the label's first tick does not change the pill's width.
        Item {
            id: elapsedBox
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.showsElapsed
            implicitWidth: Math.max(elapsed.implicitWidth, elapsedMetrics.advanceWidth)
            implicitHeight: elapsed.implicitHeight
            ElapsedLabel {
                id: elapsed
                objectName: "elapsed"
                startedAt: pill.showsElapsed ? pill.activity.startedAt : new Date(0)
                color: pill.fg
                opacity: 0.85
            }
            TextMetrics {
                id: elapsedMetrics
                font: elapsed.font
                text: "0:00"
            }
        }
    }

    TextMetrics {
        id: actingMetrics
        font: label.font
        text: "Agindo"
    }
    TextMetrics {
        id: waitingMetrics
        font: label.font
        text: "Aguardando você"
    }
    TextMetrics {
        id: stepMetrics
        font: stepText.font
        text: "· passo 00 de 00"
    }

    Component {
        id: greyDot
        Rectangle {
            objectName: "greyDot"
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: QX.muted
            opacity: 0.5
        }
    }
    Component {
        id: liveDot
        LiveDot {
            objectName: "liveDot"
            color: QX.orangeInk
            size: 8
        }
    }
    Component {
        id: symbol
        Symbol {
            objectName: "symbol"
            name: pill.look.symbol
            size: Math.round(pill.look.symbolSize * 1.15)
            color: pill.fg
            cutoutColor: Qt.tint(QX.surface, pill.color)
            scale: pill.phase === "done" ? pill.checkScale : 1
        }
    }
}
