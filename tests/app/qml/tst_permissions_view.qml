import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Shell
import PermsFixture 1.0

Item {
    id: top
    width: 600
    height: 700
    visible: true

    Component {
        id: sheetComponent
        PermissionsView {}
    }

    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }

    TestCase {
        name: "PermissionsSheet"
        when: windowShown

        property var view

        readonly property var order: ["screen", "ax", "mic", "speech", "contacts", "calendar", "automation", "disk"]
        readonly property var checks: ["screen", "ax", "mic", "speech", "contacts", "calendar"]

        function init() {
            PermsFixture.answers = {}
            PermsFixture.resetSettings()
            PermsFixture.clearLog()
        }

        function open(props) {
            view = createTemporaryObject(sheetComponent, top, props || {})
            verify(view)
            return view
        }

        function row(id) {
            const r = findChild(view, "row_" + id)
            verify(r, "row " + id)
            return settled(r)
        }

        // Rows are placed by their layouts at the next polish.
        function settled(item) {
            for (let it = item; it && it !== view.parent; it = it.parent)
                tryVerify(() => !isPolishScheduled(it), 5000, "laid out")
            return item
        }

        function part(id, name) {
            return settled(findChild(row(id), name))
        }

        // Nothing is asked before the sheet shows; on showing, each check once in the rows'
        // order and eight rows in order; hidden, the poll stops.
        function test_showBuildsEightRowsInOrder() {
            open({ visible: false })
            compare(view.rowCount, 0)
            compare(PermsFixture.log, [])
            compare(findChild(view, "permissionsTitle").text, "PERMISSÕES DO SISTEMA")
            verify(!view.poll.running)

            view.visible = true
            compare(PermsFixture.log, checks)
            compare(view.rowCount, 8)
            const card = findChild(view, "permissionsCard")
            let lastY = -1
            for (let i = 0; i < order.length; ++i) {
                const r = row(order[i])
                verify(r.y > lastY, order[i] + " below the one before")
                lastY = r.y
            }
            compare(part("contacts", "why").text, "Resolver nomes (ex.: \"Odarina\") no contato certo.")
            compare(view.poll.interval, 2000)
            verify(view.poll.running)
            view.visible = false
            verify(!view.poll.running)
        }

        function test_rowsShowTheirStateAndButtons() {
            PermsFixture.answers = { screen: true, calendar: true }
            open()
            for (const id of order) {
                const granted = id === "screen" || id === "calendar"
                const unknown = id === "automation" || id === "disk"
                const icon = part(id, "statusIcon")
                compare(icon.name, granted ? "checkmark.circle.fill" : unknown ? "questionmark.circle" : "circle", id)
                compare(icon.color, granted ? QX.ok : QX.muted, id)
                compare(part(id, "grantedLabel").visible, granted, id)
                compare(part(id, "grantButton").visible, !granted && !unknown, id)
                compare(part(id, "settingsButton").visible, !granted, id)
            }
            compare(part("screen", "grantedLabel").text, "Concedida")
            compare(part("screen", "grantedLabel").color, QX.ok)

            // "Ajustes" opens the row's page and asks nothing again.
            // The last rows lie below the fold: scroll to the end first.
            const scroller = findChild(view, "scroller")
            verify(scroller.contentHeight > scroller.height)
            scroller.contentY = scroller.contentHeight - scroller.height
            PermsFixture.clearLog()
            mouseClick(part("automation", "settingsButton"))
            mouseClick(part("disk", "settingsButton"))
            mouseClick(part("mic", "settingsButton"))
            compare(PermsFixture.log, ["Privacy_Automation", "Privacy_AllFiles", "Privacy_Microphone"])
        }

        // "Conceder" asks (a re-check for accessibility) and rebuilds the rows at once.
        function test_grantRebuildsAtOnce() {
            open()
            verify(part("ax", "grantButton").visible)
            PermsFixture.answers = { ax: true }
            PermsFixture.clearLog()
            mouseClick(part("ax", "grantButton"))
            compare(PermsFixture.log, ["ax"].concat(checks))
            verify(part("ax", "grantedLabel").visible)
            verify(!part("ax", "grantButton").visible)

            PermsFixture.clearLog()
            mouseClick(part("contacts", "grantButton"))
            compare(PermsFixture.log, checks)
        }

        // "Liberar tudo" with everything granted: the whole sequence, both pages, rows stay granted.
        function test_grantAll() {
            PermsFixture.answers = { screen: true, ax: true, mic: true, speech: true, contacts: true, calendar: true }
            open()
            PermsFixture.clearLog()
            mouseClick(findChild(view, "grantAllButton"))
            compare(PermsFixture.log, ["screen", "ax", "Privacy_Automation", "Privacy_AllFiles"].concat(checks))
            for (const id of checks)
                verify(part(id, "grantedLabel").visible, id)
        }

        // A permission granted, then revoked, outside the sheet shows at the next tick.
        function test_pollPicksUpChanges() {
            open()
            const micRow = row("mic")
            verify(!part("mic", "grantedLabel").visible)
            PermsFixture.answers = { mic: true }
            verify(!part("mic", "grantedLabel").visible)
            view.poll.triggered()
            verify(part("mic", "grantedLabel").visible)
            compare(row("mic"), micRow, "the row is updated in place")
            PermsFixture.answers = {}
            view.poll.triggered()
            verify(part("mic", "grantButton").visible)
        }

        function test_switchesStoreAtOnceAndShowTheirWarnings() {
            open()
            const data = [
                { sw: "autoApproveSwitch", warning: "autoApproveWarning", key: "qx.autoApproveAll",
                  read: () => VuskSettings.autoApproveAll },
                { sw: "takeoverSwitch", warning: "takeoverWarning", key: "qx.takeoverEnabled",
                  read: () => VuskSettings.takeoverEnabled }
            ]
            for (const d of data) {
                const sw = findChild(view, d.sw)
                const warning = findChild(view, d.warning)
                verify(!sw.checked && !warning.visible, d.sw)
                mouseClick(sw)
                verify(d.read(), d.sw)
                compare(String(PermsFixture.stored(d.key)), "true", d.key)
                verify(warning.visible, d.warning)
                mouseClick(sw)
                verify(!d.read(), d.sw)
                compare(String(PermsFixture.stored(d.key)), "false", d.key)
                verify(!warning.visible, d.warning)
            }
            compare(findChild(view, "takeoverWarning").children[1].text,
                    "Ligado: ela CONTROLA seu mouse e teclado quando precisar. Fique de olho na moldura vermelha; aperte Super+Alt+Esc para parar imediatamente.")
            compare(findChild(view, "autoApproveWarning").children[1].color, QX.orangeInk)

            // The switches follow the settings, also changed elsewhere, and a new sheet shows them.
            mouseClick(findChild(view, "takeoverSwitch"))
            VuskSettings.autoApproveAll = true
            verify(findChild(view, "autoApproveSwitch").checked)
            view.destroy()
            open()
            verify(findChild(view, "autoApproveSwitch").checked)
            verify(findChild(view, "takeoverSwitch").checked)
            verify(findChild(view, "takeoverWarning").visible)
        }

        function test_doneAsksToClose() {
            open()
            closeSpy.target = view
            closeSpy.clear()
            PermsFixture.clearLog()
            mouseClick(findChild(view, "doneButton"))
            compare(closeSpy.count, 1)
            compare(PermsFixture.log, [])
        }

        function test_sizeAndCards() {
            open()
            compare(view.implicitWidth, 560)
            compare(view.implicitHeight, 640)
            for (const name of ["autonomyCard", "permissionsCard"]) {
                const card = findChild(view, name)
                compare(card.radius, 12)
                compare(card.color, QX.surface)
                compare(card.border.color, QX.border)
            }
            const autonomy = findChild(view, "autonomyCard")
            const perms = findChild(view, "permissionsCard")
            compare(autonomy.mapToItem(view, 0, 0).x, 20)
            compare(perms.y - (autonomy.y + autonomy.height), 16)
        }
    }
}
