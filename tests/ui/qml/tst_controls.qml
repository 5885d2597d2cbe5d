import QtQuick
import QtTest
import Vusk.Ui

// The styled controls: their fills come from the theme, clicks reach their handlers only while
// enabled, the switch toggles, the pull-down menu opens under its label and runs its entry, and the
// spinner turns only while shown. Each names itself to assistive technology.
TestCase {
    id: testCase
    name: "Controls"
    when: windowShown
    visible: true
    width: 400
    height: 260

    Component { id: prominent; ProminentButton { text: "Concluir" } }
    Component { id: bordered; BorderedButton { text: "Ajustes" } }
    Component { id: toggle; ToggleSwitch {} }
    Component { id: symbolButton; SymbolButton { symbol: "calendar.badge.clock"; help: "Agenda" } }
    Component { id: spinner; BusySpinner {} }
    Component {
        id: pullDown
        PullDownMenu {
            id: menuButton
            property int signedOut: 0
            symbol: "person.crop.circle"
            pixelSize: 15
            help: "Conta"
            MenuEntry {
                objectName: "signOut"
                text: "Sair da conta"
                symbol: "rectangle.portrait.and.arrow.right"
                destructive: true
                onTriggered: menuButton.signedOut++
            }
        }
    }

    function init() {
        QX.appearance = QX.Light
        QX.reduceMotion = false
    }

    function colourAt(item, x, y) {
        return grabImage(item).pixel(x, y)
    }
    function near(a, b, what) {
        fuzzyCompare(a.r, b.r, 0.02, what + " red")
        fuzzyCompare(a.g, b.g, 0.02, what + " green")
        fuzzyCompare(a.b, b.b, 0.02, what + " blue")
    }

    function test_prominentIsFilledWithItsTint_data() {
        return [
            { tag: "orange light", dark: false, tint: "orange" },
            { tag: "orange dark", dark: true, tint: "orange" },
            { tag: "excel green", dark: false, tint: "excelGreen" },
        ]
    }
    function test_prominentIsFilledWithItsTint(data) {
        QX.appearance = data.dark ? QX.Dark : QX.Light
        const button = createTemporaryObject(prominent, testCase, { tint: Qt.binding(() => QX[data.tint]) })
        compare(button.height, 22)
        compare(button.font.pixelSize, 13)
        near(colourAt(button, 4, button.height / 2), QX[data.tint], "fill")
        // The label is drawn in the contrasting colour.
        compare(button.labelColor, QX.onColor)
        // It follows the appearance at once.
        QX.appearance = data.dark ? QX.Light : QX.Dark
        near(colourAt(button, 4, button.height / 2), QX[data.tint], "fill after the switch")
    }

    function test_clicksOnlyWhileEnabled_data() {
        return [ { tag: "prominent", c: prominent }, { tag: "bordered", c: bordered },
                 { tag: "symbol", c: symbolButton } ]
    }
    function test_clicksOnlyWhileEnabled(data) {
        const button = createTemporaryObject(data.c, testCase)
        const clicks = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        mouseClick(button)
        compare(clicks.count, 1)
        button.enabled = false
        mouseClick(button)
        compare(clicks.count, 1)
        compare(button.Accessible.role, Accessible.Button)
        verify(button.Accessible.name !== "")
    }

    Component { id: spyComponent; SignalSpy {} }

    function test_sizes() {
        const cases = [
            [prominent, "regular", 22, 13], [prominent, "small", 18, 11],
            [bordered, "regular", 22, 13], [bordered, "small", 18, 11], [bordered, "mini", 15, 9],
        ]
        for (const [c, size, h, font] of cases) {
            const b = createTemporaryObject(c, testCase, { controlSize: size })
            compare(b.height, h, size)
            compare(b.font.pixelSize, font, size)
        }
        const wide = createTemporaryObject(prominent, testCase, { text: "Entrar", width: 200 })
        compare(wide.width, 200)
    }

    function test_switchToggles() {
        QX.reduceMotion = true // the knob jumps, so the probe beside it sees only the track
        const s = createTemporaryObject(toggle, testCase, { tint: QX.red })
        compare(s.Accessible.role, Accessible.CheckBox)
        verify(!s.checked)
        compare(s.indicator.color, QX.track)
        mouseClick(s)
        verify(s.checked)
        compare(s.indicator.color, QX.red)
        near(colourAt(s, 3, s.height / 2), QX.red, "on track")
        mouseClick(s)
        verify(!s.checked)
        s.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(s.checked)
        keyClick(Qt.Key_Space)
        verify(!s.checked)
        s.enabled = false
        mouseClick(s)
        verify(!s.checked)
    }

    function test_symbolButtonShowsItsHelp() {
        const b = createTemporaryObject(symbolButton, testCase, { x: 50, y: 50 })
        const help = findChild(b, "help")
        verify(!help.visible)
        mouseMove(b, b.width / 2, b.height / 2)
        tryVerify(() => help.visible, 5000)
        compare(help.text, "Agenda")
        compare(b.Accessible.name, "Agenda")
    }

    function test_pullDownMenu() {
        const m = createTemporaryObject(pullDown, testCase, { x: 20, y: 20 })
        compare(m.Accessible.role, Accessible.ButtonMenu)
        verify(!m.menu.visible)
        mouseClick(m)
        tryVerify(() => m.menu.opened, 5000)
        // Under its label, at its leading edge.
        const origin = m.menu.contentItem.mapToItem(testCase, 0, 0)
        verify(origin.y >= m.y + m.height, "below the label")
        compare(m.menu.count, 1)
        const entry = m.menu.itemAt(0)
        compare(entry.text, "Sair da conta")
        compare(entry.Accessible.role, Accessible.MenuItem)
        compare(entry.ink, QX.red)
        mouseClick(entry)
        compare(m.signedOut, 1)
        tryVerify(() => !m.menu.visible, 5000)
    }

    function test_spinnerTurnsOnlyWhileShown() {
        const s = createTemporaryObject(spinner, testCase)
        compare(s.width, 16)
        verify(s.animating)
        s.visible = false
        verify(!s.animating)
        s.visible = true
        verify(s.animating)
        const big = createTemporaryObject(spinner, testCase, { controlSize: "regular" })
        compare(big.width, 32)
    }
}
