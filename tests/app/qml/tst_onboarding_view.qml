import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Shell
import PermsFixture 1.0

Item {
    id: top
    width: 520
    height: 460
    visible: true

    Component {
        id: onboardingComponent
        OnboardingView {}
    }

    TestCase {
        name: "Onboarding"
        when: windowShown

        property var view

        function init() {
            PermsFixture.answers = {}
            PermsFixture.clearLog()
        }

        function open() {
            view = createTemporaryObject(onboardingComponent, top)
            verify(view)
            return view
        }

        // Rows are placed by their layouts at the next polish.
        function settled(item) {
            for (let it = item; it && it !== view.parent; it = it.parent)
                tryVerify(() => !isPolishScheduled(it), 5000, "laid out")
            return item
        }

        function part(id, name) {
            const r = findChild(view, "row_" + id)
            verify(r, "row " + id)
            return settled(findChild(r, name))
        }

        function test_rowsShowTheRealChecks() {
            PermsFixture.answers = { screen: true }
            open()
            compare(PermsFixture.log, ["screen", "ax"])
            const expected = [
                ["screen", "Gravação de Tela", "Ver a tela para tirar screenshots e ler janelas.", "checkmark.circle.fill"],
                ["ax", "Acessibilidade", "Mover o mouse/teclar e ler a árvore de acessibilidade dos apps.", "circle"],
                ["automation", "Automação (sob demanda)", "Operar apps scriptáveis via AppleScript quando necessário.",
                 "circle"]
            ]
            let lastY = -1
            for (const [id, label, why, icon] of expected) {
                compare(part(id, "label").text, label)
                compare(part(id, "why").text, why)
                compare(part(id, "statusIcon").name, icon, id)
                compare(part(id, "grantButton").visible, id !== "screen", id)
                const y = settled(findChild(view, "row_" + id)).y
                verify(y > lastY, id)
                lastY = y
            }
            compare(part("automation", "statusIcon").color, part("ax", "statusIcon").color)
            verify(part("screen", "statusIcon").color !== part("ax", "statusIcon").color)
        }

        // "Conceder" asks, opens the row's page, then shows what holds now.
        function test_grantActs() {
            open()
            PermsFixture.answers = { ax: true }
            PermsFixture.clearLog()
            mouseClick(part("ax", "grantButton"))
            compare(PermsFixture.log, ["ax", "Privacy_Accessibility", "screen", "ax"])
            compare(part("ax", "statusIcon").name, "checkmark.circle.fill")
            verify(!part("ax", "grantButton").visible)

            PermsFixture.clearLog()
            mouseClick(part("automation", "grantButton"))
            compare(PermsFixture.log, ["Privacy_Automation", "screen", "ax"])
            verify(part("automation", "grantButton").visible)
        }

        function test_pollFollowsTheSession() {
            PermsFixture.answers = { screen: true, ax: true }
            open()
            compare(view.poll.interval, 2000)
            verify(view.poll.running)
            PermsFixture.answers = { ax: true }
            view.poll.triggered()
            compare(part("screen", "statusIcon").name, "circle")
            verify(part("screen", "grantButton").visible)
        }

        // The fixed frame: text wraps inside it and the footnote sits on the padded bottom edge.
        function test_layout() {
            open()
            compare(view.width, 480)
            compare(view.height, 420)
            const explanation = settled(findChild(view, "explanation"))
            verify(explanation.lineCount > 1)
            verify(explanation.width <= 432)
            compare(explanation.mapToItem(view, 0, 0).x, 24)
            const footnote = settled(findChild(view, "footnote"))
            compare(footnote.mapToItem(view, 0, 0).y + footnote.height, 420 - 24)
            compare(findChild(view, "title").text, "Permita que a Vandrelis opere o seu computador")
        }
    }
}
