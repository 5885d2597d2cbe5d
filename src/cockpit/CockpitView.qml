import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Feed
import "internal"

// The main window's content: the sign-in pane while signed out; signed in, the activity bar (and
// under it, in red, a refused data folder) over the conversation column, its resize strip, the stage column and (while the plan has items) the
// plan column.
Rectangle {
    id: root

    property var vm
    // The conversation column is hidden; its width. Both live as long as this view.
    property bool leftHidden: false
    property real leftWidth: 260
    // The stage's content (the step feed, given `vm`) and the two sheets' contents; the
    // permissions sheet is the application shell's.
    property Component stageContent: Component { StageFeed {} }
    property Component agendaSheet: Component { AgendaView {} }
    property Component permissionsSheet
    // The input bar's voice dictation; the application supplies a real one.
    property Dictation dictation: UnavailableDictation {}

    readonly property int minimumWidth: 720
    readonly property int minimumHeight: 460
    readonly property bool signedIn: !!vm && vm.isAuthenticated

    implicitWidth: 1100
    implicitHeight: 720
    color: QX.bg

    function toggleLeft() {
        leftHidden = !leftHidden
    }

    Loader {
        objectName: "loginLoader"
        anchors.fill: parent
        active: !root.signedIn
        sourceComponent: LoginPane {
            vm: root.vm
        }
    }

    Loader {
        objectName: "cockpitLoader"
        anchors.fill: parent
        active: root.signedIn
        sourceComponent: cockpit
    }

    Component {
        id: cockpit

        Item {
            id: frame

            // 1 while the conversation column shows, 0 while hidden; the stage widens with it.
            property real leftReveal: root.leftHidden ? 0 : 1
            Behavior on leftReveal { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

            property int planCount: root.vm ? root.vm.plan.rowCount() : 0
            property real planReveal: planCount > 0 ? 1 : 0
            Behavior on planReveal { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

            // When the columns' minimums do not fit, they give way in a fixed order: the plan narrows
            // to 220, then folds behind a button of the stage's header, then the conversation narrows
            // (to 200, and below only as far as its input bar stays whole). The stage keeps at least
            // 360 and every control of its header.
            readonly property real stageNeed: Math.max(360, Math.ceil(palco.controlsWidth))
            readonly property real stageNeedFolded: Math.max(360, Math.ceil(palco.controlsWidth + palco.planButtonWidth))
            // Ideal 260, bounded 220..320, beside the conversation at the width the user gave it.
            readonly property real planRoom: columns.width - (root.leftWidth + 8) * leftReveal - stageNeed - 1
            readonly property bool planDocked: planRoom >= 220
            readonly property real planWidth: Math.max(220, Math.min(260, planRoom))
            readonly property real planSpan: planDocked ? (planWidth + 1) * planReveal : 0
            // The most the conversation may take with the plan folded.
            readonly property real leftRoom: columns.width - 8 - (planCount > 0 ? stageNeedFolded : stageNeed)
            readonly property real leftShown: Math.max(conversa.minimumWidth,
                Math.min(root.leftWidth, columns.width - 8 - planSpan
                                         - (planCount > 0 && !planDocked ? stageNeedFolded : stageNeed)))
            readonly property real leftSpan: (leftShown + 8) * leftReveal

            Connections {
                target: root.vm ? root.vm.plan : null
                function onRowsInserted() { frame.planCount = root.vm.plan.rowCount() }
                function onRowsRemoved() { frame.planCount = root.vm.plan.rowCount() }
                function onModelReset() { frame.planCount = root.vm.plan.rowCount() }
            }

            ActivityBar {
                id: activityBar
                objectName: "activityBar"
                width: parent.width
                activity: root.vm.activity
            }

            DataFolderProblem {
                id: folderProblem
                anchors.top: activityBar.bottom
                x: 12
                width: parent.width - 24
                height: visible ? implicitHeight + 8 : 0
                verticalAlignment: Text.AlignVCenter
                vm: root.vm
            }

            Item {
                id: columns
                objectName: "columns"
                anchors.top: folderProblem.bottom
                anchors.bottom: parent.bottom
                width: parent.width

                ConversaPanel {
                    id: conversa
                    objectName: "conversaPanel"
                    dictation: root.dictation
                    visible: frame.leftReveal > 0
                    x: frame.leftSpan - frame.leftShown - 8
                    width: frame.leftShown
                    height: parent.height
                    opacity: frame.leftReveal
                    clip: true
                    vm: root.vm
                }

                ResizeHandle {
                    objectName: "resizeHandle"
                    visible: frame.leftReveal > 0
                    x: frame.leftSpan - 8
                    width: 8
                    height: parent.height
                    opacity: frame.leftReveal
                    boundWidth: frame.leftShown
                    minimum: 200
                    // No wider than the stage leaves, so the width set is the width shown.
                    maximum: Math.max(200, Math.min(520, frame.leftRoom))
                    onResized: (w) => root.leftWidth = w
                }

                PalcoPanel {
                    id: palco
                    objectName: "palcoPanel"
                    x: frame.leftSpan
                    width: parent.width - frame.leftSpan - frame.planSpan
                    planFolded: frame.planCount > 0 && !frame.planDocked
                    height: parent.height
                    vm: root.vm
                    leftHidden: root.leftHidden
                    onToggleLeft: root.toggleLeft()
                    stageContent: root.stageContent
                    agendaSheet: root.agendaSheet
                    permissionsSheet: root.permissionsSheet
                }

                Rectangle {
                    objectName: "planDivider"
                    visible: frame.planReveal > 0 && frame.planDocked
                    x: parent.width - frame.planSpan
                    width: 1
                    height: parent.height
                    opacity: frame.planReveal
                    color: QX.border
                }

                PlanoPanel {
                    objectName: "planoPanel"
                    visible: frame.planReveal > 0 && frame.planDocked
                    x: parent.width - frame.planSpan + 1
                    width: frame.planWidth
                    height: parent.height
                    opacity: frame.planReveal
                    clip: true
                    vm: root.vm
                }
            }
        }
    }
}
