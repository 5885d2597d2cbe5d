import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Shell

// The approval card: its three texts shown as typed (plain text, "Motivo: " before the rule even
// when it is empty), each answer emitting its own signal once, Return and Enter approving and
// Escape denying, and the answers laid out whole inside a card 420 wide.
TestCase {
    id: testCase
    name: "ApprovalCard"
    when: windowShown
    visible: true
    width: 500
    height: 400

    Component {
        id: cardComponent
        ApprovalCardView {
            property string t: "Executar comando no terminal"
            property string c: "Apaga a pasta ~/antigos."
            property string r: "comandos que apagam arquivos"
            request.id: "req-1"
            request.title: t
            request.consequence: c
            request.rule: r
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    FontMetrics { id: headline; font.family: Fonts.ui; font.pixelSize: 13; font.weight: Font.Bold }

    readonly property var answers: [
        { button: "denyButton", signal: "deny", label: "Negar" },
        { button: "takeoverButton", signal: "takeover", label: "Assumir controle" },
        { button: "approveSessionButton", signal: "approveSession", label: "Aprovar tudo nesta sessão" },
        { button: "approveButton", signal: "approve", label: "Aprovar" },
    ]

    function init() {
        QX.appearance = QX.Light
        // Each test starts with nothing holding the window's keyboard.
        testCase.focus = false
    }

    function makeCard(props) {
        const card = createTemporaryObject(cardComponent, testCase, props || {})
        const spies = {}
        for (const a of answers)
            spies[a.signal] = createTemporaryObject(spyComponent, testCase, { target: card, signalName: a.signal })
        return { card: card, spies: spies }
    }

    function counts(spies) {
        const out = {}
        for (const a of answers)
            out[a.signal] = spies[a.signal].count
        return out
    }
    function only(signal) {
        const out = {}
        for (const a of answers)
            out[a.signal] = a.signal === signal ? 1 : 0
        return out
    }

    function test_texts_data() {
        return [
            { tag: "plain", t: "Executar comando", c: "Apaga a pasta.", r: "comandos perigosos",
              rule: "Motivo: comandos perigosos" },
            { tag: "empty rule", t: "Abrir o Calendário", c: "Vem para a frente.", r: "", rule: "Motivo: " },
            { tag: "markup as typed", t: "<b>rm</b> &amp; <img src=\"http://127.0.0.1:9/x.png\">",
              c: "<i>tudo</i>", r: "<a href=\"http://x\">regra</a>",
              rule: "Motivo: <a href=\"http://x\">regra</a>" },
        ]
    }
    function test_texts(data) {
        const card = makeCard({ t: data.t, c: data.c, r: data.r }).card
        compare(card.request.id, "req-1")
        const title = findChild(card, "title")
        const consequence = findChild(card, "consequence")
        const rule = findChild(card, "rule")
        compare(title.text, data.t)
        compare(consequence.text, data.c)
        compare(rule.text, data.rule)
        for (const text of [title, consequence, rule])
            compare(text.textFormat, Text.PlainText)
        // Drawn as the characters typed, tags included, not as markup.
        fuzzyCompare(title.contentWidth, headline.advanceWidth(data.t), 1, "title drawn as typed")
        // Rows top to bottom, 12 apart, inside the default padding.
        compare(title.mapToItem(card, 0, 0).x, 16)
        compare(title.mapToItem(card, 0, 0).y, 16)
        compare(consequence.y, title.y + title.height + 12)
        compare(rule.y, consequence.y + consequence.height + 12)
        compare(rule.font.pixelSize, 10)
        compare(consequence.font.pixelSize, 11)
        compare(consequence.color, QX.muted)
        compare(rule.color, QX.muted)
        compare(title.color, QX.text)
    }

    function test_requestChangesShowAtOnce() {
        const card = makeCard().card
        card.request.rule = ""
        compare(findChild(card, "rule").text, "Motivo: ")
        card.request.title = "Outra ação"
        compare(findChild(card, "title").text, "Outra ação")
        compare(card.Accessible.name, "Outra ação")
    }

    function test_eachAnswerCallsItsOwn_data() {
        return answers.map(a => ({ tag: a.label, button: a.button, signal: a.signal, label: a.label }))
    }
    function test_eachAnswerCallsItsOwn(data) {
        const made = makeCard()
        const button = findChild(made.card, data.button)
        compare(button.text, data.label)
        compare(button.Accessible.role, Accessible.Button)
        compare(button.Accessible.name, data.label)
        mouseClick(button)
        compare(counts(made.spies), only(data.signal))
        // The card keeps no state: the same answer can be given again, and nothing closed it.
        mouseClick(button)
        compare(made.spies[data.signal].count, 2)
        verify(made.card.visible)
    }

    function test_keys_data() {
        return [
            { tag: "Return on the card", focus: "", key: Qt.Key_Return, signal: "approve" },
            { tag: "Enter on the card", focus: "", key: Qt.Key_Enter, signal: "approve" },
            { tag: "Escape on the card", focus: "", key: Qt.Key_Escape, signal: "deny" },
            { tag: "Return on a focused answer", focus: "takeoverButton", key: Qt.Key_Return, signal: "approve" },
            { tag: "Return on the focused cancel", focus: "denyButton", key: Qt.Key_Return, signal: "approve" },
            { tag: "Space on a focused answer", focus: "takeoverButton", key: Qt.Key_Space, signal: "takeover" },
            { tag: "Space on the focused session answer", focus: "approveSessionButton", key: Qt.Key_Space,
              signal: "approveSession" },
        ]
    }
    function test_keys(data) {
        const made = makeCard()
        if (data.focus === "")
            made.card.forceActiveFocus()
        else
            findChild(made.card, data.focus).forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(counts(made.spies), only(data.signal))
    }

    function test_returnAnswersOnceTheWindowHasTheKeyboard() {
        const made = makeCard()
        tryVerify(() => made.card.activeFocus, 5000, "the card takes the keyboard of its window")
        keyClick(Qt.Key_Return)
        compare(counts(made.spies), only("approve"))
    }

    function test_keysNeedTheFocus() {
        const made = makeCard()
        testCase.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Escape)
        compare(counts(made.spies), only(""))
    }

    function test_answersFitWhole_data() {
        return [
            { tag: "short texts", t: "Abrir", c: "Nada muda." },
            { tag: "long texts", t: "Executar ".repeat(30), c: "Apaga tudo. ".repeat(40) },
        ]
    }
    function test_answersFitWhole(data) {
        const card = makeCard({ t: data.t, c: data.c }).card
        compare(card.width, 420)
        const buttons = answers.map(a => findChild(card, a.button))
        const boxes = buttons.map(b => {
            const p = b.mapToItem(card, 0, 0)
            return { x: p.x, y: p.y, right: p.x + b.width, bottom: p.y + b.height }
        })
        for (let i = 0; i < buttons.length; ++i) {
            // Whole labels: no answer is squeezed below its own width.
            compare(buttons[i].width, buttons[i].implicitWidth, answers[i].label + " whole")
            verify(boxes[i].x >= 16 && boxes[i].right <= 420 - 16, answers[i].label + " inside the padding")
            verify(boxes[i].bottom <= card.height - 16 + 0.5, answers[i].label + " above the bottom padding")
            for (let k = 0; k < i; ++k) {
                const apart = boxes[i].x >= boxes[k].right || boxes[k].x >= boxes[i].right
                              || boxes[i].y >= boxes[k].bottom || boxes[k].y >= boxes[i].bottom
                verify(apart, answers[i].label + " clear of " + answers[k].label)
            }
        }
        // "Negar" starts the first line at the leading edge; "Aprovar" holds the trailing corner.
        compare(boxes[0].x, 16)
        compare(boxes[3].right, 420 - 16)
        verify(boxes.every(b => b.y <= boxes[3].y), "the default answer is on the last line")
        verify(boxes.every(b => b.y >= boxes[0].y), "the cancel answer is on the first line")
        // Read in order: line by line, leading to trailing.
        const order = [0, 1, 2, 3].sort((a, b) => boxes[a].y - boxes[b].y || boxes[a].x - boxes[b].x)
        compare(order, [0, 1, 2, 3])
        // The texts wrap inside the card rather than widening it.
        const title = findChild(card, "title")
        verify(title.width <= 420 - 32)
        compare(findChild(card, "consequence").width, 420 - 32)
        verify(card.implicitHeight >= title.height + 32)
    }
}
