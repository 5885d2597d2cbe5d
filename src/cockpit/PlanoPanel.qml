import QtQuick
import QtQuick.Controls
import Vusk.Ui
import Vusk.Cockpit
import "internal"

// Not a bound component file: the list builds its footer outside this file's context.

// The plan column: the agent's to-do list, one numbered row per item with its status mark.
Rectangle {
    id: root

    property var vm

    objectName: "planoPanel"
    color: QX.surface
    implicitWidth: 260

    // The model replaces the whole plan at each write; the rows are kept by position and take
    // the new text and status in place, so that a change animates instead of rebuilding the list.
    Connections {
        target: root.vm ? root.vm.plan : null
        function onModelReset() { root.syncRows() }
        function onRowsInserted() { root.syncRows() }
        function onRowsRemoved() { root.syncRows() }
        function onDataChanged() { root.syncRows() }
    }
    onVmChanged: syncRows()
    Component.onCompleted: syncRows()
    ListModel { id: rows }

    // The rows past the bound, told in a line after the last one.
    property real hiddenItems: 0

    function syncRows() {
        const plan = ConversationRules.planRows(root.vm ? root.vm.plan : null)
        const items = plan.rows
        const n = items.length
        const added = []
        for (let i = 0; i < n; ++i) {
            const row = { itemText: items[i].text, itemStatus: items[i].status, itemOmitted: items[i].omitted }
            if (i < rows.count)
                rows.set(i, row)
            else
                added.push(row)
        }
        if (added.length > 0)
            rows.append(added)
        if (rows.count > n)
            rows.remove(n, rows.count - n)
        hiddenItems = plan.hidden
    }

    PanelHeader {
        id: header
        objectName: "planHeader"
        width: parent.width
        title: "Plano"
        Symbol {
            objectName: "planSymbol"
            name: "checklist"
            size: 13
            color: QX.orange
        }
    }
    Rectangle {
        id: rule
        objectName: "planRule"
        y: header.height
        width: parent.width
        height: 1
        color: QX.border
    }

    // Only the rows in sight are built.
    ListView {
        id: list
        objectName: "planRows"
        y: rule.y + rule.height
        width: parent.width
        height: parent.height - y
        clip: true
        topMargin: 14
        bottomMargin: 14
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: rows
        Accessible.role: Accessible.List
        Accessible.name: "Plano"
        ScrollBar.vertical: ScrollBar {
            objectName: "planScrollBar"
            Accessible.name: "Rolar o plano"
        }
        // A row added at the end fades in.
        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.InOutQuad }
        }

        delegate: Item {
            id: slot
            required property int index
            required property string itemText
            required property string itemStatus
            required property real itemOmitted
            width: list.width
            height: planRow.implicitHeight
            PlanRow {
                id: planRow
                objectName: "planRow" + slot.index
                x: 14
                width: slot.width - 28
                index: slot.index + 1
                text: slot.itemText
                status: slot.itemStatus
                omitted: slot.itemOmitted
            }
        }

        footer: Item {
            width: list.width
            height: root.hiddenItems > 0 ? more.implicitHeight + 12 : 0
            Text {
                id: more
                objectName: "planHidden"
                x: 14
                y: 12
                width: parent.width - 28
                visible: root.hiddenItems > 0
                text: visible ? LongText.itemsNotice(root.hiddenItems) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.muted
            }
        }
    }
}
