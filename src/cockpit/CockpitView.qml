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

    readonly property int minimumWidth: 700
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
            readonly property real leftSpan: (root.leftWidth + 8) * leftReveal

            property int planCount: root.vm ? root.vm.plan.rowCount() : 0
            property real planReveal: planCount > 0 ? 1 : 0
            Behavior on planReveal { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            // Ideal 260, bounded 220..320; it gives way to the stage's 360 down to its own minimum.
            readonly property real planWidth: Math.max(220, Math.min(260, columns.width - leftSpan - 360 - 1))
            readonly property real planSpan: (planWidth + 1) * planReveal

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
                    objectName: "conversaPanel"
                    dictation: root.dictation
                    visible: frame.leftReveal > 0
                    x: frame.leftSpan - root.leftWidth - 8
                    width: root.leftWidth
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
                    boundWidth: root.leftWidth
                    minimum: 200
                    maximum: 520
                    onResized: (w) => root.leftWidth = w
                }

                PalcoPanel {
                    objectName: "palcoPanel"
                    x: frame.leftSpan
                    width: Math.max(360, parent.width - frame.leftSpan - frame.planSpan)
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
                    visible: frame.planReveal > 0
                    x: parent.width - frame.planSpan
                    width: 1
                    height: parent.height
                    opacity: frame.planReveal
                    color: QX.border
                }

                PlanoPanel {
                    objectName: "planoPanel"
                    visible: frame.planReveal > 0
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
