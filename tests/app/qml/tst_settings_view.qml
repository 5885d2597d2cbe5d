import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Shell

// The settings window's content: four tabs in their order with their symbols, the first chosen
// when the view is made, one form line per tab, a frame that stays 520 × 380 whatever tab is
// chosen or however large the host is, and tabs reachable by mouse and keyboard.
TestCase {
    id: testCase
    name: "SettingsView"
    when: windowShown
    visible: true
    width: 700
    height: 500

    Component { id: settings; SettingsView {} }
    Component {
        id: hosted
        Item {
            property alias view: view
            width: 520
            height: 420
            Item { objectName: "before"; width: 10; height: 10; activeFocusOnTab: true }
            SettingsView { id: view; y: 40 }
        }
    }

    readonly property var expected: [
        { name: "accountSettings", label: "Conta", symbol: "person.circle", text: "Conta e modelos — TODO(F6)" },
        { name: "policySettings", label: "Segurança", symbol: "lock.shield", text: "Política de segurança — TODO(F5)" },
        { name: "hotkeySettings", label: "Atalhos", symbol: "keyboard", text: "Atalhos — TODO(F1)" },
        { name: "updateSettings", label: "Atualizações", symbol: "arrow.triangle.2.circlepath",
          text: "Atualizações — TODO(F8)" },
    ]

    function init() {
        QX.appearance = QX.Light
    }

    function tab(view, i) {
        return findChild(view, "tab_" + expected[i].name)
    }

    // Exactly the chosen tab's form shows, with its line; the frame keeps its size.
    function verifyShowing(view, i) {
        compare(view.currentIndex, i)
        for (let k = 0; k < expected.length; ++k) {
            const form = findChild(view, expected[k].name)
            compare(form.visible, k === i, expected[k].name + " visible")
            compare(tab(view, k).selected, k === i, expected[k].label + " selected")
            compare(tab(view, k).Accessible.selected, k === i, expected[k].label + " selected for assistive technology")
        }
        const text = findChild(findChild(view, expected[i].name), "formText")
        compare(text.text, expected[i].text)
        compare(text.textFormat, Text.PlainText)
        compare(findChild(view, expected[i].name).Accessible.name, expected[i].label)
        // Centred in the space under the toolbar.
        const form = findChild(view, expected[i].name)
        fuzzyCompare(text.x + text.width / 2, form.width / 2, 1, "centred across")
        fuzzyCompare(text.y + text.height / 2, form.height / 2, 1, "centred down")
        const frame = findChild(view, "frame")
        compare(frame.width, 520)
        compare(frame.height, 380)
    }

    function test_firstShow() {
        const view = createTemporaryObject(settings, testCase)
        compare(view.implicitWidth, 520)
        compare(view.implicitHeight, 380)
        compare(view.width, 520)
        compare(view.height, 380)
        for (let i = 0; i < expected.length; ++i) {
            const t = tab(view, i)
            compare(t.text, expected[i].label)
            compare(findChild(t, "symbol").name, expected[i].symbol)
            compare(findChild(t, "symbol").kind, "glyph", expected[i].symbol + " has a glyph")
            compare(t.Accessible.role, Accessible.PageTab)
            compare(t.Accessible.name, expected[i].label)
            if (i > 0)
                verify(t.x > tab(view, i - 1).x, "tabs in order")
        }
        compare(findChild(view, "tabBar").Accessible.role, Accessible.PageTabList)
        verifyShowing(view, 0)
        compare(tab(view, 0).ink, QX.orange)
        compare(tab(view, 1).ink, QX.muted)
    }

    function test_clickChoosesTab_data() {
        return [0, 1, 2, 3].map(i => ({ tag: expected[i].label, index: i }))
    }
    function test_clickChoosesTab(data) {
        const view = createTemporaryObject(settings, testCase)
        // Start away from the tab under test so that every click changes something.
        mouseClick(tab(view, (data.index + 1) % expected.length))
        mouseClick(tab(view, data.index))
        verifyShowing(view, data.index)
        // A view made anew starts again at the first tab: the choice belongs to the view alone.
        const fresh = createTemporaryObject(settings, testCase)
        verifyShowing(fresh, 0)
    }

    function test_largerHostKeepsTheFrameCentred() {
        const view = createTemporaryObject(settings, testCase, { width: 700, height: 500 })
        const frame = findChild(view, "frame")
        compare(frame.width, 520)
        compare(frame.height, 380)
        compare(frame.x, 90)
        compare(frame.y, 60)
        mouseClick(tab(view, 3))
        verifyShowing(view, 3)
    }

    function test_keyboard() {
        const host = createTemporaryObject(hosted, testCase)
        const view = host.view
        findChild(host, "before").forceActiveFocus()
        // The chosen tab is the bar's one stop in the focus chain, with its focus ring.
        keyClick(Qt.Key_Tab)
        verify(tab(view, 0).activeFocus, "the chosen tab has the focus")
        verify(tab(view, 0).visualFocus, "the focus ring shows")
        const steps = [
            [Qt.Key_Right, 1], [Qt.Key_Right, 2], [Qt.Key_Right, 3], [Qt.Key_Right, 3],
            [Qt.Key_Left, 2], [Qt.Key_Home, 0], [Qt.Key_Left, 0], [Qt.Key_End, 3],
        ]
        for (const [key, index] of steps) {
            keyClick(key)
            verifyShowing(view, index)
            verify(tab(view, index).activeFocus, "the focus follows the chosen tab")
        }
        // Space on the focused tab keeps it chosen; a click moves the focus with the choice.
        keyClick(Qt.Key_Space)
        verifyShowing(view, 3)
        mouseClick(tab(view, 1))
        verifyShowing(view, 1)
        verify(tab(view, 1).activeFocus)
        // Back-tab leaves the bar in one step.
        keyClick(Qt.Key_Backtab)
        verify(findChild(host, "before").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(tab(view, 1).activeFocus, "the focus comes back to the chosen tab")
    }
}
