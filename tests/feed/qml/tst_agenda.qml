import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Feed
import Vusk.AgendaTest

Item {
    id: top
    width: 600
    height: 600
    visible: true

    Component {
        id: agendaComponent
        AgendaView {}
    }
    Component {
        id: activityComponent
        ActivityView {}
    }

    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }

    TestCase {
        name: "Agenda"
        when: windowShown

        property var view

        function init() {
            AgendaFixture.reset()
        }

        function open() {
            view = createTemporaryObject(agendaComponent, top, { width: 560, height: 560 })
            verify(view)
            return view
        }

        function card(id) {
            return findChild(view, "taskCard-" + id)
        }

        // The list makes its cards on its next polish.
        function part(id, name) {
            tryVerify(() => card(id) !== null, 5000, "card " + id)
            const c = card(id)
            return findChild(c, name)
        }

        function interval(id, extra) {
            const t = { id: id, title: "Monitorar " + id, kind: "interval", intervalSeconds: 600 }
            for (const k in extra)
                t[k] = extra[k]
            verify(AgendaFixture.addTask(t))
        }

        // Empty store: the empty state and the footer; the errors label only above zero, in red.
        function test_emptyAndCounters() {
            open()
            verify(findChild(view, "agendaEmpty").visible)
            verify(!findChild(view, "agendaList").visible)
            compare(findChild(view, "callsLabelText").text, "0 ações")
            compare(findChild(view, "screenshotsLabelText").text, "0 telas")
            verify(!findChild(view, "errorsLabel").visible)

            AgendaFixture.recordCall("computer.screenshot", true)
            compare(findChild(view, "callsLabelText").text, "1 ação")
            compare(findChild(view, "screenshotsLabelText").text, "1 tela")
            verify(!findChild(view, "errorsLabel").visible)

            AgendaFixture.recordCall("shell.run", false)
            const errors = findChild(view, "errorsLabelText")
            verify(findChild(view, "errorsLabel").visible)
            compare(errors.text, "1 erro")
            compare(errors.color, QX.red)
            verify(!findChild(view, "notSavedMessage").visible)
        }

        // Turning the switch writes the file once, and the switch shows what the store holds.
        function test_toggleWritesOnce() {
            interval("a")
            open()
            const s = part("a", "enabledSwitch")
            verify(s.checked)
            const before = AgendaFixture.writes
            mouseClick(s)
            compare(AgendaFixture.writes, before + 1)
            compare(AgendaFixture.storedTask("a").enabled, false)
            verify(!s.checked)
            verify(!findChild(view, "notSavedMessage").visible)
            mouseClick(s)
            compare(AgendaFixture.writes, before + 2)
            compare(AgendaFixture.storedTask("a").enabled, true)

            // Bound to the store again: a change made elsewhere shows on the switch.
            view.agenda.setEnabled("a", false)
            verify(!s.checked)
        }

        function test_screenGateOnlyOnIntervalTasks() {
            verify(AgendaFixture.addTask({ id: "once", title: "Uma vez", kind: "once",
                                           fireDate: "2026-03-12T12:00:00Z" }))
            verify(AgendaFixture.addTask({ id: "daily", title: "Todo dia", kind: "dailyAt", timeOfDay: "12:00" }))
            interval("every")
            open()
            compare(findChild(part("once", "screenGate"), "screenGateSwitch"), null)
            compare(findChild(part("daily", "screenGate"), "screenGateSwitch"), null)
            verify(!part("once", "screenGate").visible)
            const gate = findChild(part("every", "screenGate"), "screenGateSwitch")
            verify(gate)
            verify(!gate.checked) // absent shows off
            const before = AgendaFixture.writes
            mouseClick(gate)
            compare(AgendaFixture.writes, before + 1)
            compare(AgendaFixture.storedTask("every").screenGated, true)
            mouseClick(gate)
            compare(AgendaFixture.storedTask("every").screenGated, false)
            verify(!gate.checked)
        }

        function test_cardTexts() {
            interval("r", { intervalSeconds: 90, lastResult: "executando…",
                            lastRun: "2026-03-10T15:15:00Z" })
            verify(AgendaFixture.addTask({ id: "off", title: "Desligada", kind: "once", enabled: false,
                                           fireDate: "2026-03-12T12:00:00Z" }))
            open()
            AgendaFixture.pinClock(view.agenda, "2026-03-10T15:16:00Z")
            compare(part("r", "subtitle").text, "a cada 1 min 30 s")
            compare(part("r", "nextRunText").text, "10/03 15:16")
            verify(part("r", "nextRun").visible)
            compare(part("r", "lastResult").text, "Última: executando…")
            verify(part("r", "lastResult").visible)
            compare(part("r", "kindSymbol").name, "arrow.triangle.2.circlepath")
            compare(part("off", "kindSymbol").name, "1.circle")
            verify(!part("off", "nextRun").visible)
            verify(!part("off", "lastResult").visible)
            verify(!part("off", "enabledSwitch").checked)
            // Switched on, the card shows its next run.
            mouseClick(part("off", "enabledSwitch"))
            verify(part("off", "nextRun").visible)
            compare(part("off", "nextRunText").text, "12/03 12:00")
        }

        function test_trashRemovesTheTask() {
            interval("a")
            interval("b")
            open()
            const trash = part("a", "deleteButton")
            compare(trash.help, "Cancelar")
            mouseClick(trash)
            tryVerify(() => card("a") === null)
            verify(card("b"))
            compare(view.agenda.count, 1)
            compare(Object.keys(AgendaFixture.storedTask("a")).length, 0)
            mouseClick(part("b", "deleteButton"))
            tryVerify(() => findChild(view, "agendaEmpty").visible)
        }

        // A change the file did not take is told, and the switch shows the store's value.
        function test_failedWriteIsTold() {
            interval("a")
            open()
            const s = part("a", "enabledSwitch")
            AgendaFixture.breakFile()
            const before = AgendaFixture.writes
            mouseClick(s)
            compare(AgendaFixture.writes, before)
            const message = findChild(view, "notSavedMessage")
            verify(message.visible)
            compare(findChild(view, "notSavedMessageText").text, "Não foi possível salvar a alteração.")
            // The store keeps the change in memory: the switch shows it, with the message.
            compare(card("a").taskEnabled, false)
            compare(s.checked, false)
            view.agenda.setEnabled("a", true)
            verify(s.checked)
        }

        function test_doneClosesTheSheet() {
            open()
            closeSpy.target = view
            closeSpy.clear()
            mouseClick(findChild(view, "doneButton"))
            compare(closeSpy.count, 1)
        }
    }

    TestCase {
        name: "Activity"
        when: windowShown

        function test_emptyList() {
            const v = createTemporaryObject(activityComponent, top)
            verify(v)
            compare(findChild(v, "activityTitle").text, "Atividade")
            compare(findChild(v, "activityList").count, 0)
            verify(findChild(v, "exportButton"))
            mouseClick(findChild(v, "exportButton")) // does nothing
        }

        function test_detailLine() {
            const v = createTemporaryObject(activityComponent, top, {
                entries: [
                    { id: "1", action: "shell.run ls", decision: "permitido", app: "Terminal" },
                    { id: "2", action: "computer.click", decision: "negado" },
                    { id: "3", action: "files.read", decision: "permitido", app: null },
                ]
            })
            verify(v)
            tryCompare(findChild(v, "activityList"), "count", 3)
            tryVerify(() => findChild(v, "activityRow2") !== null) // laid out on the next polish
            compare(findChild(findChild(v, "activityRow0"), "detail").text, "permitido · Terminal")
            compare(findChild(findChild(v, "activityRow1"), "detail").text, "negado · —")
            compare(findChild(findChild(v, "activityRow2"), "detail").text, "permitido · —")
            compare(findChild(findChild(v, "activityRow0"), "action").font.family, Fonts.mono)
        }
    }
}
