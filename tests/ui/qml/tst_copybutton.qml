import QtQuick
import QtTest
import Vusk.Ui

// The copy button: the exact text reaches the clipboard, "Copiado" shows until the earliest
// pending reset, and the two variants differ only by capsule and help text.
TestCase {
    id: testCase
    name: "CopyButton"
    when: windowShown
    visible: true
    width: 300
    height: 120

    Component { id: buttonComponent; CopyButton {} }

    function init() {
        QX.appearance = QX.Light
        Clipboard.setText("antes")
    }

    function test_copiesExactTextThenReverts_data() {
        return [
            { tag: "capsule", capsule: true, text: "Olá — *negrito*\n```python\nprint('x')\n```\n" },
            { tag: "plain", capsule: false, text: "linha 1\n\tlinha 2 com espaços   \n<b>não é html</b>" },
            { tag: "empty", capsule: true, text: "" },
        ]
    }

    function test_copiesExactTextThenReverts(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { copyText: data.text, capsule: data.capsule, resetDelay: 100 })
        const title = findChild(button, "title")
        const symbol = findChild(button, "symbol")
        // What the label showed at each change, so that no check depends on how soon the reset comes.
        const seen = []
        const record = () => seen.push([button.copied, title.text, symbol.name, String(title.color), String(symbol.color)])
        button.copiedChanged.connect(record)
        record()

        mouseClick(button)
        compare(Clipboard.text(), data.text)
        tryCompare(button, "copied", false, 5000)
        compare(Clipboard.text(), data.text)
        const copiar = [false, "Copiar", "doc.on.doc", String(QX.muted), String(QX.muted)]
        compare(seen, [copiar, [true, "Copiado", "checkmark", String(QX.ok), String(QX.ok)], copiar])
    }

    // Each press has its own reset and none is cancelled or moved: the first press's reset ends
    // the confirmation although the second press's reset is still far off...
    function test_firstPendingResetWins() {
        const button = createTemporaryObject(buttonComponent, testCase, { copyText: "a", resetDelay: 2000 })
        mouseClick(button)
        button.resetDelay = 600000
        button.copyText = "b"
        mouseClick(button)
        compare(Clipboard.text(), "b")
        tryCompare(button, "copied", false, 10000)
    }

    // ...and a later press with a short reset does not wait for an earlier, longer one.
    function test_laterShortResetIsItsOwn() {
        const button = createTemporaryObject(buttonComponent, testCase, { copyText: "a", resetDelay: 600000 })
        mouseClick(button)
        verify(button.copied)
        button.resetDelay = 50
        mouseClick(button)
        tryCompare(button, "copied", false, 5000)
    }

    function test_variants() {
        const capsule = createTemporaryObject(buttonComponent, testCase, { copyText: "x" })
        const plain = createTemporaryObject(buttonComponent, testCase, { copyText: "x", capsule: false, y: 40 })
        compare(capsule.resetDelay, 1400)
        compare(capsule.objectName, "copyButton")
        compare(findChild(capsule, "help").text, "Copiar texto")
        compare(findChild(plain, "help").text, "")
        // 11 px medium label; the capsule pads it 7 and 3 on a half-tinted fill.
        const title = findChild(capsule, "title")
        compare(title.font.pixelSize, 11)
        compare(title.font.weight, Font.Medium)
        compare(capsule.leftPadding, 7)
        compare(capsule.rightPadding, 7)
        compare(capsule.topPadding, 3)
        compare(capsule.bottomPadding, 3)
        compare(plain.leftPadding, 0)
        compare(plain.topPadding, 0)
        compare(capsule.implicitWidth, plain.implicitWidth + 14)
        compare(capsule.implicitHeight, plain.implicitHeight + 6)
        verify(capsule.background.visible)
        fuzzyCompare(capsule.background.color.a, 0.5, 0.01)
        verify(Qt.colorEqual(Qt.rgba(capsule.background.color.r, capsule.background.color.g,
                                     capsule.background.color.b, 1), QX.tint))
        verify(!plain.background.visible)
        // The capsule's ends are round.
        compare(capsule.background.radius, capsule.height / 2)
        compare(capsule.Accessible.role, Accessible.Button)
        compare(capsule.Accessible.name, "Copiar")
    }

    // The help text shows after the pointer rests over the capsule variant.
    function test_helpTextOnHover() {
        const button = createTemporaryObject(buttonComponent, testCase, { copyText: "x", x: 20, y: 20 })
        const help = findChild(button, "help")
        verify(!help.visible)
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => help.visible, 5000)
        compare(help.text, "Copiar texto")
        mouseMove(testCase, 290, 110)
        tryVerify(() => !help.visible, 5000)
    }
}
