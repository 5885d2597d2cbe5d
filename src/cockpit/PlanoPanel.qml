pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vusk.Ui
import Vusk.Cockpit
import "internal"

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

    function syncRows() {
        const items = ConversationRules.rowsOf(root.vm ? root.vm.plan : null)
        const n = items.length
        for (let i = 0; i < n; ++i) {
            const row = { itemText: String(items[i].text), itemStatus: String(items[i].status) }
            if (i < rows.count)
                rows.set(i, row)
            else
                rows.append(row)
        }
        if (rows.count > n)
            rows.remove(n, rows.count - n)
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

    Flickable {
        id: scroller
        objectName: "planList"
        y: rule.y + rule.height
        width: parent.width
        height: parent.height - y
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 28
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Plano"
        ScrollBar.vertical: ScrollBar {
            objectName: "planScrollBar"
            Accessible.name: "Rolar o plano"
        }

        Column {
            id: list
            x: 14
            y: 14
            width: scroller.width - 28
            spacing: 12

            Repeater {
                objectName: "planRows"
                model: rows
                delegate: Item {
                    id: slot
                    required property int index
                    required property string itemText
                    required property string itemStatus
                    width: list.width
                    height: planRow.implicitHeight
                    // A row added at the end fades in.
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                    PlanRow {
                        id: planRow
                        objectName: "planRow" + slot.index
                        width: slot.width
                        index: slot.index + 1
                        text: slot.itemText
                        status: slot.itemStatus
                    }
                }
            }
        }
    }
}
