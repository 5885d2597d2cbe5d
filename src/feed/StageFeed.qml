import QtQuick
import Vusk.Ui
import Vusk.Feed

// The live feed of the agent's work on the stage: a small idle card while the stage holds no
// step, else every step as a card, oldest first, in a centred column that follows the newest
// step. Rows are inserted and changed by the model, never reset while steps arrive, so a card
// keeps its view when its step finishes.
Item {
    id: root

    // The conversation; the feed reads only its stage.
    property var vm

    // The stage's step count, read from the model itself (a hidden list may hold back its own).
    property int stepCount: 0
    readonly property bool idle: stepCount === 0
    readonly property real columnWidth: Math.min(680, width)
    readonly property real cardSpacing: 12
    // Scrolls to the newest card so far (tests read it).
    property int autoScrolls: 0
    readonly property bool scrolling: scroll.running || (followPending && correcting)
    readonly property alias list: list

    Accessible.role: Accessible.List
    Accessible.name: "Atividade do agente"

    function recount() {
        const count = root.vm && root.vm.stage ? root.vm.stage.rowCount() : 0
        if (count === stepCount)
            return
        const wasShown = stepCount > 0
        stepCount = count
        if (count === 0) {
            scroll.stop()
            followLater.stop()
            followPending = false
            return
        }
        // The list shown anew starts at its top; later counts follow the newest card.
        toTop = !wasShown
        correcting = false
        followAfterFrame()
    }
    property bool toTop: false
    property bool followPending: false
    // The follow only corrects the end of the last one: no new step came.
    property bool correcting: false
    function followAfterFrame() {
        followPending = true
        // A new card knows its height only once the window has laid it out, in its next frame;
        // without a window on screen there is no frame to wait for.
        const window = root.Window.window
        if (window && window.visible)
            window.update()
        else
            followLater.restart()
    }
    function follow() {
        if (!followPending)
            return
        followPending = false
        followLater.stop()
        if (root.toTop) {
            list.positionViewAtBeginning()
        } else if (root.correcting) {
            root.correcting = false
            root.glideToLast()
        } else {
            root.scrollToLast()
        }
    }
    Connections {
        target: root.Window.window
        enabled: root.followPending
        function onAfterAnimating() { root.follow() }
    }
    Timer {
        id: followLater
        interval: 0
        onTriggered: root.follow()
    }
    onVmChanged: recount()
    Component.onCompleted: recount()
    Connections {
        target: root.vm ? root.vm.stage : null
        function onRowsInserted() { root.recount() }
        function onRowsRemoved() { root.recount() }
        function onModelReset() { root.recount() }
    }

    // The idle card.
    Item {
        id: idleCard
        objectName: "idleCard"
        visible: root.idle
        anchors.centerIn: parent
        width: idleColumn.width + 40
        height: idleColumn.height + 40

        Shadow {
            anchors.fill: parent
            radius: 14
            blur: 18
            offsetY: 10
            color: QX.scrim
        }
        Rectangle {
            objectName: "idleFill"
            anchors.fill: parent
            radius: 14
            color: Qt.rgba(QX.surface.r, QX.surface.g, QX.surface.b, 0.85)
            border.color: QX.border
            border.width: 1
        }
        Column {
            id: idleColumn
            x: 20
            y: 20
            spacing: 10

            Symbol {
                objectName: "idleSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                name: "sparkles"
                size: 30
                color: QX.orange
            }
            Text {
                objectName: "idleTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Pronta"
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                id: explanation
                objectName: "idleExplanation"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 360)
                text: "Tudo o que eu fizer aparece aqui, ao vivo — comandos, buscas na web e os resultados, em tempo real."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.muted
            }
        }
    }

    // A card scrolled past an edge is cut at the feed's own bounds, the whole width of the stage,
    // so that the cards' shadows beside the column stay whole.
    Item {
        objectName: "feedViewport"
        anchors.fill: parent
        clip: true
        visible: !root.idle

        ListView {
            id: list
            objectName: "feedList"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.columnWidth
            height: parent.height
            model: root.vm ? root.vm.stage : null
            // The 12 between two cards belong to the later card's entry (its top padding), so the
            // list has no gaps of its own: with the cache's edge in a gap, the list would build the
            // card above it and release it again, as the card's end lay just outside the edge.
            spacing: 0
            header: edgeSpace
            footer: edgeSpace
            // Bounces only when there is something to scroll.
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            reuseItems: false
            // No current row: the list would keep it built and glide an empty highlight after it,
            // drawing frames long after the feed stopped.
            currentIndex: -1
            Accessible.role: Accessible.List
            Accessible.name: "Passos do agente"

            delegate: Item {
                id: entry
                required property var model
                required property int index
                objectName: "feedEntry" + index
                // The cards' spacing, above every card but the first.
                readonly property real gap: index > 0 ? root.cardSpacing : 0
                width: ListView.view.width
                height: gap + card.height
                // The list keeps cards built beyond its edges; hidden there, their indicators stop.
                readonly property bool inView: y + height > ListView.view.contentY
                                               && y < ListView.view.contentY + ListView.view.height

                StepCard {
                    id: card
                    objectName: "stepCard"
                    visible: entry.inView
                    y: entry.gap
                    width: parent.width
                    height: implicitHeight
                    step: entry.model
                    transform: Translate { id: shift }
                }

                // A new step fades in and rises from below. The card moves, not the entry, so that
                // cards growing meanwhile (a listing arriving) still push the later ones down.
                ListView.onAdd: if (!QX.reduceMotion) appear.start()
                ParallelAnimation {
                    id: appear
                    NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutCubic }
                    NumberAnimation { target: shift; property: "y"; from: 24; to: 0; duration: 250; easing.type: Easing.OutCubic }
                }
            }

        }
    }

    // 4 above the first card and below the last.
    Component {
        id: edgeSpace
        Item { width: 1; height: 4 }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: QX.reduceMotion ? 0 : 250
        easing.type: Easing.OutCubic
        // The end was estimated while the newest card lay beyond the built ones: now it is built,
        // and laid out in the next frame. Cards built on the way grow once laid out and push it on,
        // so the end is checked again until it holds.
        onFinished: {
            if (root.checksLeft === 0 || root.followPending)
                return
            root.checksLeft -= 1
            root.correcting = true
            root.followAfterFrame()
        }
    }
    property int checksLeft: 0

    // Animates the list to the place where the newest card's bottom meets the view's bottom.
    function scrollToLast() {
        if (root.stepCount === 0)
            return
        root.autoScrolls += 1
        root.checksLeft = 0
        glideToLast()
    }
    // Where the newest card's bottom meets the view's bottom, or the top when everything fits.
    // Positioning the list there and back would release every built card and build them again
    // at both ends; in a burst of steps that happens on every frame. A card beyond the built ones
    // has no place yet: an estimate stands for it until the glide gets there.
    function glideToLast() {
        list.forceLayout()
        const last = list.itemAtIndex(list.count - 1)
        let to
        if (last) {
            to = Math.max(list.originY, last.y + last.height - list.height)
        } else {
            // Each card not built yet is taken as high as the newest built one: the list's own
            // estimate of its end can be off by thousands of pixels, and gliding past the end
            // would release the cards there only to build them again on the way back.
            let built = list.count - 2
            while (built >= 0 && !list.itemAtIndex(built))
                --built
            const known = built >= 0 ? list.itemAtIndex(built) : null
            const step = known ? known.height + (built > 0 ? 0 : root.cardSpacing) : 0
            to = known ? known.y + known.height + (list.count - 1 - built) * step - list.height
                       : list.originY + list.contentHeight - list.height
            to = Math.max(list.originY, to)
            root.checksLeft = 3
        }
        // A glide under way turns to the new end from where it stands.
        scroll.stop()
        const from = list.contentY
        if (Math.abs(to - from) < 0.5) {
            root.checksLeft = 0
            return
        }
        scroll.from = from
        scroll.to = to
        scroll.start()
    }
}
