import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vusk.Ui
import Vusk.Stage
import Vusk.Cockpit

// The middle column: a header with the window's controls, a rule, and the stage (the simulated
// desktop with the step feed on it), over which the approval banner rises while a tool call
// waits for the user.
Rectangle {
    id: panel

    property var vm
    property bool leftHidden: false
    signal toggleLeft()
    // The stage's content (the step feed) and the two sheets' contents; the content gets `vm`
    // when it has that property. A sheet's content closes it with a `closeRequested` signal.
    property Component stageContent
    property Component agendaSheet
    property Component permissionsSheet
    property bool showAgenda: false
    property bool showPermissions: false
    // The plan has items but no room beside the stage: it folds behind a header button that opens
    // it over the stage's right side.
    property bool planFolded: false
    property bool planOpen: false
    onPlanFoldedChanged: if (!planFolded) planOpen = false

    // The narrowest header in which every control is whole (the title gives way first), without
    // the plan button, and what that button adds while it shows.
    readonly property real controlsWidth: 28 + toggle.implicitWidth + title.Layout.leftMargin
                                          + pill.Layout.leftMargin + pill.reservedWidth
                                          + stopSlot.Layout.leftMargin + stopSlot.Layout.preferredWidth
                                          + agenda.Layout.leftMargin + agenda.implicitWidth
                                          + permissions.Layout.leftMargin + permissions.implicitWidth
                                          + account.Layout.leftMargin + account.implicitWidth
    readonly property real planButtonWidth: planButton.Layout.leftMargin + planButton.implicitWidth

    readonly property bool busy: !!vm && vm.activity.isBusy
    readonly property var pending: vm ? vm.pending : undefined
    readonly property string pendingId: pending !== undefined && pending !== null ? pending.approvalId : ""
    // The banner on screen for the current request, if any.
    property Item currentBanner: null

    color: QX.surface
    clip: true

    onShowAgendaChanged: if (showAgenda && !agendaSheet) showAgenda = false
    onShowPermissionsChanged: if (showPermissions && !permissionsSheet) showPermissions = false

    // Stop button's arrival and departure, and its neighbours' shift.
    property real stopReveal: busy ? 1 : 0
    Behavior on stopReveal { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    RowLayout {
        id: header
        objectName: "header"
        x: 14
        width: parent.width - 28
        height: implicitHeight + 20
        spacing: 0

        SymbolButton {
            id: toggle
            objectName: "toggleConversation"
            symbol: panel.leftHidden ? "sidebar.left" : "sidebar.squares.left"
            pixelSize: 13
            color: QX.muted
            help: panel.leftHidden ? "Mostrar conversa" : "Ocultar conversa"
            onClicked: panel.toggleLeft()
        }
        Text {
            id: title
            objectName: "title"
            Layout.leftMargin: 10
            text: "O que está acontecendo"
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 0.6
            font.capitalization: Font.AllUppercase
            color: QX.muted
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        StatePill {
            id: pill
            objectName: "statePill"
            Layout.leftMargin: 10
            // A long error message wraps in the pill rather than push the controls out of the bar;
            // the step count and the elapsed time stay whole.
            Layout.minimumWidth: minimumWidth
            Layout.maximumWidth: Math.max(minimumWidth, header.width + 28 - panel.controlsWidth + reservedWidth
                                          - (planButton.visible ? panel.planButtonWidth : 0))
            activity: panel.vm.activity
        }
        Item {
            id: stopSlot
            objectName: "stopSlot"
            visible: panel.stopReveal > 0
            Layout.leftMargin: 10 * panel.stopReveal
            Layout.preferredWidth: stop.implicitWidth * panel.stopReveal
            Layout.preferredHeight: stop.implicitHeight
            SymbolButton {
                id: stop
                objectName: "stopButton"
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                opacity: panel.stopReveal
                enabled: panel.busy
                symbol: "stop.fill"
                text: "Parar"
                pixelSize: 11
                weight: Font.Bold
                color: QX.red
                fill: QX.redBg
                leftPadding: 9
                rightPadding: 9
                topPadding: 4
                bottomPadding: 4
                help: "Parar a ação (Super+Alt+Esc)"
                Accessible.name: "Parar"
                onClicked: panel.vm.stop()
            }
        }
        SymbolButton {
            id: planButton
            objectName: "planButton"
            visible: panel.planFolded
            Layout.leftMargin: 10
            symbol: "checklist"
            pixelSize: 14
            color: panel.planOpen ? QX.orange : QX.muted
            help: "Plano"
            onClicked: panel.planOpen = !panel.planOpen
        }
        SymbolButton {
            id: agenda
            objectName: "agendaButton"
            Layout.leftMargin: 10
            symbol: "calendar.badge.clock"
            pixelSize: 14
            color: QX.muted
            help: "Agenda"
            onClicked: panel.showAgenda = true
        }
        SymbolButton {
            id: permissions
            objectName: "permissionsButton"
            Layout.leftMargin: 10
            symbol: "lock.shield"
            pixelSize: 14
            color: QX.muted
            help: "Permissões e segurança"
            onClicked: panel.showPermissions = true
        }
        AccountMenu {
            id: account
            Layout.leftMargin: 10
            vm: panel.vm
        }
    }

    Rectangle {
        id: rule
        objectName: "headerRule"
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: QX.border
    }

    Item {
        id: stage
        objectName: "stage"
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        WallpaperStage {
            anchors.fill: parent
            Loader {
                objectName: "stageContent"
                anchors.fill: parent
                sourceComponent: panel.stageContent
                onLoaded: if ("vm" in item) item.vm = Qt.binding(() => panel.vm)
            }
        }

        // The folded plan, opened from its header button over the stage's right side, under the
        // approval banner.
        Loader {
            objectName: "planOverlay"
            active: panel.planFolded && panel.planOpen
            anchors.right: parent.right
            width: Math.min(260, parent.width - 40)
            height: parent.height
            sourceComponent: Item {
                // Clicks and the wheel on the panel stay on it, off the feed under it.
                MouseArea {
                    objectName: "foldedPlanArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    Accessible.ignored: true
                    Accessible.name: "Plano"
                    onWheel: (wheel) => { wheel.accepted = true }
                }
                Rectangle {
                    width: 1
                    height: parent.height
                    color: QX.border
                }
                PlanoPanel {
                    objectName: "foldedPlan"
                    x: 1
                    width: parent.width - 1
                    height: parent.height
                    vm: panel.vm
                }
            }
        }
    }

    // One banner per request: each rises and fades in when its request is held, and sinks and
    // fades out when it is answered, so a request replaced by the next animates both ways.
    onPendingIdChanged: syncBanner()
    Component.onCompleted: syncBanner()

    function syncBanner() {
        if (currentBanner && currentBanner.p.approvalId === pendingId)
            return
        if (currentBanner) {
            currentBanner.leave()
            currentBanner = null
        }
        if (pendingId !== "")
            currentBanner = bannerComponent.createObject(stage, { vm: panel.vm, p: panel.pending })
    }

    Component {
        id: bannerComponent
        ApprovalBanner {
            id: banner
            objectName: "approvalBanner"
            property real t: 0
            width: Math.min(460, stage.width - 32)
            // It grows upwards from 16 above the stage's bottom and stops 16 below its top.
            maxHeight: stage.height - 32
            x: (stage.width - width) / 2
            y: stage.height - 16 - height + (1 - t) * (height + 16)
            opacity: t

            NumberAnimation on t { id: arrive; from: 0; to: 1; duration: 250; easing.type: Easing.InOutQuad }
            NumberAnimation {
                id: depart
                target: banner
                property: "t"
                to: 0
                duration: 250
                easing.type: Easing.InOutQuad
                onFinished: banner.destroy()
            }
            function leave() {
                objectName = "leavingBanner"
                enabled = false
                arrive.stop()
                depart.start()
            }
        }
    }

    Sheet {
        objectName: "agendaSheet"
        shown: panel.showAgenda
        content: panel.agendaSheet
        vm: panel.vm
        onDismissed: panel.showAgenda = false
    }
    Sheet {
        objectName: "permissionsSheet"
        shown: panel.showPermissions
        content: panel.permissionsSheet
        vm: panel.vm
        onDismissed: panel.showPermissions = false
    }

    // A modal sheet over the window, sized by its content.
    component Sheet: T.Popup {
        id: sheet
        property bool shown: false
        property Component content
        property var vm
        signal dismissed()

        onShownChanged: shown && content ? sheet.open() : sheet.close()
        parent: T.Overlay.overlay
        modal: true
        closePolicy: T.Popup.CloseOnEscape
        focus: true
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        padding: 0
        implicitWidth: contentLoader.implicitWidth
        implicitHeight: contentLoader.implicitHeight
        onClosed: dismissed()

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(QX.scrim.r, QX.scrim.g, QX.scrim.b, QX.scrim.a * 0.5)
        }
        background: Item {
            Shadow {
                anchors.fill: parent
                radius: 10
                blur: 20
                offsetY: 8
                color: QX.scrim
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: QX.surface
                border.width: 1
                border.color: QX.border
            }
        }
        contentItem: Loader {
            id: contentLoader
            active: sheet.visible
            sourceComponent: sheet.content
            onLoaded: {
                if ("vm" in item)
                    item.vm = Qt.binding(() => sheet.vm)
                if (typeof item.closeRequested === "function")
                    item.closeRequested.connect(() => sheet.close())
            }
        }
    }
}
