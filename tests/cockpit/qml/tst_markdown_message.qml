import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.TestSupport

// The Markdown message view over the real parser and inline renderer: block looks and gaps,
// renumbered lists, code blocks and their copy button, the link policy through real clicks,
// literal HTML, and not one network request.
TestCase {
    id: testCase
    name: "MarkdownMessage"
    when: windowShown
    visible: true
    width: 640
    height: 900

    Component {
        id: messageComponent
        MarkdownMessage { x: 10; width: 520 }
    }
    Component {
        id: plainLine
        Text { textFormat: Text.PlainText; font.family: Fonts.ui; font.pixelSize: 14; text: "Ág" }
    }
    Component {
        id: monoLine
        Text { textFormat: Text.PlainText; font.family: Fonts.mono; font.pixelSize: 13; text: "x" }
    }
    Component {
        id: remoteImage
        Image { source: "http://127.0.0.1:1/controle.png" }
    }

    function make(text, messageId) {
        const message = createTemporaryObject(messageComponent, testCase, { text: text, messageId: messageId || "" })
        verify(message)
        // Positions and line spacing settle in the frame's polish.
        if (text !== "" && text.trim() !== "")
            waitForRendering(message)
        return message
    }
    function block(message, index) {
        const item = findChild(message, "block" + index)
        verify(item, "block " + index)
        return item
    }
    // Probed on the whole window: a grab of a nested item is not cropped at its scene position.
    function colourAt(item, x, y) {
        const p = item.mapToItem(testCase, x, y)
        return grabImage(testCase).pixel(Math.floor(p.x), Math.floor(p.y))
    }
    function plainText(edit) { return edit.getText(0, edit.length) }
    function bottomOf(item) { return item.mapToItem(testCase, 0, item.height).y }
    function topOf(item) { return item.mapToItem(testCase, 0, 0).y }

    function initTestCase() {
        NetworkGuard.reset()
    }
    function init() {
        QX.appearance = QX.Light
        LinkRecorder.clear()
    }
    // Any request the engine makes on behalf of a text fails the test that caused it.
    function cleanup() {
        compare(NetworkGuard.urls(), [])
    }

    function test_emptyMessageTakesNoHeight_data() {
        return [{ tag: "empty", text: "" }, { tag: "blank lines", text: "  \n\t\n\u00a0\n" }]
    }
    function test_emptyMessageTakesNoHeight(data) {
        const message = make(data.text)
        compare(message.height, 0)
        compare(message.implicitHeight, 0)
    }

    // 20 / 17 / 14 semibold; the gap before a heading is the 8 spacing plus 8, 6 or 4.
    function test_headings() {
        const message = make("Antes\n# Um\nTexto\n## Dois\nTexto\n### Três\nTexto\n#### Quatro")
        const expected = [[1, 20, 16], [3, 17, 14], [5, 14, 12], [7, 14, 12]]
        for (const e of expected) {
            const index = e[0], size = e[1], gap = e[2]
            const heading = findChild(block(message, index), "headingText")
            compare(heading.font.pixelSize, size, "size of block " + index)
            compare(heading.font.weight, Font.DemiBold)
            compare(heading.color, QX.text)
            compare(topOf(heading) - bottomOf(block(message, index - 1)), gap, "gap before block " + index)
        }
        compare(plainText(findChild(block(message, 7), "headingText")), "Quatro")

        // A heading that opens the message keeps its padding above.
        const first = make("# Só")
        compare(topOf(findChild(block(first, 0), "headingText")) - topOf(first), 8)
    }

    // 14 px text, 4 px more between the lines of a paragraph than the font's own spacing.
    function test_paragraphLineSpacing() {
        const message = make("curto\n\n" + "palavra ".repeat(60))
        const oneLine = block(message, 0)
        const wrapped = block(message, 1)
        compare(oneLine.font.pixelSize, 14)
        compare(oneLine.color, QX.text)
        verify(wrapped.lineCount >= 3)
        const line = createTemporaryObject(plainLine, testCase)
        const perLine = (wrapped.height - oneLine.height) / (wrapped.lineCount - 1)
        // Spacing goes between lines only: one line is as tall as the font's line.
        compare(oneLine.height, line.height)
        fuzzyCompare(perLine, line.height + 4, 1)
    }

    function test_bullets() {
        const message = make("- um\n* dois com `código`\n+ três")
        const list = block(message, 0)
        let previous = null
        for (let i = 0; i < 3; ++i) {
            const row = findChild(list, "item" + i)
            const dot = findChild(row, "dot")
            const text = findChild(row, "itemText")
            compare([dot.width, dot.height], [5, 5])
            compare(dot.color, QX.orange)
            // The dot's bottom edge sits on the first baseline; the text starts 8 after it.
            compare(dot.y + dot.height, text.y + text.baselineOffset)
            compare(text.x, 13)
            compare(text.font.pixelSize, 14)
            if (previous)
                compare(topOf(row) - bottomOf(previous), 3)
            previous = row
        }
        compare(plainText(findChild(findChild(list, "item1"), "itemText")), "dois com código")
    }

    function test_numberedRestartsFromOne() {
        const message = make("5. cinco\n9) nove\n\n1. um\n7. sete\n8. oito")
        const numbers = i => {
            const list = block(message, i)
            const result = []
            for (let row = 0; findChild(list, "item" + row); ++row)
                result.push(findChild(findChild(list, "item" + row), "number").text)
            return result
        }
        compare(numbers(0), ["1.", "2."])
        compare(numbers(1), ["1.", "2.", "3."])
        const row = findChild(block(message, 0), "item1")
        const number = findChild(row, "number")
        const text = findChild(row, "itemText")
        compare(number.font.family, Fonts.mono)
        compare(number.font.pixelSize, 13)
        compare(number.font.weight, Font.Medium)
        compare(number.color, QX.muted)
        compare(number.y + number.baselineOffset, text.y + text.baselineOffset)
        compare(text.x, number.implicitWidth + 8)
        compare(plainText(text), "nove")
    }

    function test_quote() {
        const message = make("> primeira linha\n> segunda com [link](https://a.b)")
        const quote = block(message, 0)
        const bar = findChild(quote, "quoteBar")
        const first = findChild(quote, "item0")
        const second = findChild(quote, "item1")
        compare(bar.width, 3)
        compare(bar.radius, 2)
        compare(bar.color, QX.orange)
        compare(bar.height, bottomOf(second) - topOf(first))
        compare(first.mapToItem(quote, 0, 0).x, 13)
        compare(topOf(second) - bottomOf(first), 3)
        compare(first.color, QX.muted)
        compare(first.font.pixelSize, 14)
        // The bar is painted in the accent.
        compare(colourAt(bar, 1, bar.height / 2), QX.orange)
    }

    function test_rule() {
        const message = make("antes\n\n---\n\ndepois")
        const rule = block(message, 1)
        const line = findChild(rule, "ruleLine")
        compare(rule.height, 5)
        compare([line.y, line.height, line.width], [2, 1, rule.width])
        compare(line.color, QX.border)
    }

    // The copy button puts the body and nothing else on the clipboard, then says "Copiado"
    // until its reset (shortened here) brings "Copiar" back.
    function test_closedCodeBlock() {
        const body = "let a = 1\n  b(a) // <b>não</b> é html\n\ttab"
        const message = make("Veja:\n```js\n" + body + "\n```\ndepois")
        const code = block(message, 1)
        compare(findChild(code, "codeLabel").text, "JS")
        const copy = findChild(code, "codeCopy")
        verify(copy)
        compare(copy.text, "Copiar")
        compare(copy.color, QX.muted)
        // What the label showed at each change, so that no check depends on how soon the reset comes.
        const seen = []
        const symbol = findChild(copy, "symbol")
        copy.copiedChanged.connect(() => seen.push([copy.text, symbol.name, String(copy.color)]))
        Clipboard.setText("antes")
        copy.resetDelay = 50
        mouseClick(copy)
        compare(Clipboard.text(), body)
        tryCompare(copy, "copied", false, 5000)
        compare(seen, [["Copiado", "checkmark", String(QX.ok)], ["Copiar", "doc.on.doc", String(QX.muted)]])

        const text = findChild(code, "codeText")
        compare(text.textFormat, TextEdit.PlainText)
        compare(plainText(text), body)
        compare(text.font.family, Fonts.mono)
        compare(text.font.pixelSize, 13)
        compare(text.color, QX.text)
        compare(text.padding, 12)
        verify(text.selectByMouse)
        compare(findChild(code, "codeDivider").color, QX.codeBorder)
        compare(colourAt(code, code.width / 2, code.height - 3), QX.codeBg)
        compare(colourAt(code, code.width / 2, code.height - 1), QX.codeBorder)
    }

    // A long code block shows its beginning and a line with what was left out; its copy button
    // still copies the whole body.
    function test_longCodeBlockCopiesEverything() {
        const body = "linha de código\n".repeat(1000) + "fim"
        const message = make("```\n" + body + "\n```")
        const code = block(message, 0)
        const shown = plainText(findChild(code, "codeText"))
        verify(shown.length <= 8000)
        verify(body.startsWith(shown))
        const notice = findChild(message, "longNotice")
        verify(notice && notice.visible)
        compare(notice.text, LongText.notice(body.length - shown.length - 1))
        compare(notice.textFormat, Text.PlainText)
        Clipboard.setText("antes")
        mouseClick(findChild(code, "codeCopy"))
        compare(Clipboard.text(), body)
    }

    function test_unclosedCodeBlock_data() {
        return [
            { tag: "no language", text: "```\nfoo\n# não é título", index: 0, label: "CÓDIGO", body: "foo\n# não é título" },
            { tag: "language", text: "texto\n\n```Python  \nprint(1)", index: 1, label: "PYTHON", body: "print(1)" },
        ]
    }
    function test_unclosedCodeBlock(data) {
        const code = block(make(data.text), data.index)
        compare(findChild(code, "codeLabel").text, data.label)
        compare(findChild(code, "codeCopy"), null)
        compare(plainText(findChild(code, "codeText")), data.body)
    }

    // A long line scrolls sideways inside the block: no wrapping, no scroll bar, the block as tall
    // as its lines; dragging over the code selects it.
    function test_longCodeLineScrollsSideways() {
        const line = "x".repeat(40) + " " + "y".repeat(200)
        const code = block(make("```\n" + line + "\n2\n```"), 0)
        const scroller = findChild(code, "codeScroller")
        const text = findChild(code, "codeText")
        compare(text.wrapMode, TextEdit.NoWrap)
        compare(text.lineCount, 2)
        compare(scroller.width, code.width)
        verify(scroller.contentWidth > scroller.width + 200)
        compare(scroller.height, text.height)
        // Padded 12 all round, lines 3 apart.
        compare(text.height, 12 + 2 * createTemporaryObject(monoLine, testCase).height + 3 + 12)
        // Header, divider and the lines: no room taken by a scroll bar.
        compare(code.height, findChild(code, "codeHeader").height + 1 + text.height)
        mouseDrag(text, 14, text.height / 4, 120, 0)
        verify(text.selectedText.length > 0)
    }

    // Code spans and links keep their own look inside any block: a code span in a 20 px heading
    // is 13 px monospaced (every glyph as wide as the mono face's), a link in a muted quote line
    // is drawn in the link colour.
    function test_runsKeepTheirOwnLook() {
        const message = make("# Título `iiii` e `mmmm`\n\n> veja [o link](https://a.b) aqui")
        const heading = findChild(block(message, 0), "headingText")
        const shown = plainText(heading)
        const advance = at => heading.positionToRectangle(at + 1).x - heading.positionToRectangle(at).x
        const mono = createTemporaryObject(monoLine, testCase)
        fuzzyCompare(advance(shown.indexOf("iiii")), mono.contentWidth, 0.5)
        fuzzyCompare(advance(shown.indexOf("mmmm")), mono.contentWidth, 0.5)

        const line = findChild(block(message, 1), "item0")
        compare(line.color, QX.muted)
        const start = line.positionToRectangle(plainText(line).indexOf("o link"))
        const end = line.positionToRectangle(plainText(line).indexOf(" aqui"))
        const image = grabImage(testCase)
        let linkPixels = 0
        for (let y = start.y; y < start.y + start.height + 3; ++y) {
            for (let x = start.x; x < end.x; ++x) {
                const p = line.mapToItem(testCase, x, y)
                if (Qt.colorEqual(image.pixel(Math.floor(p.x), Math.floor(p.y)), QX.orangeInk))
                    ++linkPixels
            }
        }
        // At least the underline, drawn solid under the whole link.
        verify(linkPixels >= end.x - start.x - 2, "link-coloured pixels: " + linkPixels)
    }

    Component {
        id: conversation
        Flickable {
            width: 520
            height: 200
            contentHeight: answer.height
            MarkdownMessage {
                id: answer
                width: 520
                text: "```\n" + "linha longa ".repeat(80) + "\n" + "x\n".repeat(40) + "```"
            }
        }
    }

    // The wheel over a code block: sideways it scrolls the code, up and down the conversation.
    function test_wheelOverCode() {
        const list = createTemporaryObject(conversation, testCase)
        waitForRendering(list)
        const scroller = findChild(list, "codeScroller")
        mouseWheel(scroller, 100, 100, 0, -120)
        tryVerify(() => list.contentY > 0, 5000, "the conversation scrolled")
        compare(scroller.contentX, 0)
        mouseWheel(scroller, 100, 100, -120, 0)
        tryVerify(() => scroller.contentX > 0, 5000, "the code scrolled sideways")
    }

    // Click each link where it is drawn: only the absolute http(s) addresses reach the opener.
    function test_linksOpenThroughThePolicy() {
        const targets = ["https://a.b", "HTTP://A.B", "javascript:x", "file:///etc/passwd", "vscode://x", "//host", "relative"]
        const labels = ["um", "dois", "três", "quatro", "cinco", "seis", "sete"]
        const text = labels.map((label, i) => "[" + label + "](" + targets[i] + ")").join(" ")
        const paragraph = block(make(text), 0)
        const shown = plainText(paragraph)
        for (let i = 0; i < labels.length; ++i) {
            const at = shown.indexOf(labels[i])
            verify(at >= 0, labels[i])
            const rect = paragraph.positionToRectangle(at + 1)
            const x = rect.x + 1
            const y = rect.y + rect.height / 2
            if (i < 2)
                compare(paragraph.linkAt(x, y), targets[i])
            mouseClick(paragraph, x, y)
        }
        compare(LinkRecorder.opened(), ["https://a.b", "http://a.b"])

        // The handler the click calls, with every target of the table.
        LinkRecorder.clear()
        compare(targets.map(t => LinkOpener.open(t)), [true, true, false, false, false, false, false])
        compare(LinkRecorder.opened(), ["https://a.b", "http://a.b"])
    }

    // Under the pointer a link shows, as plain text, exactly the address a click opens: encoded,
    // so that no character in it can reorder or hide the rest. A refused target shows with marks.
    function test_hoverShowsTarget_data() {
        return [
            { tag: "encoded", text: "Leia [o manual](https://exemplo.com.br/relatório?a=1&b=2) antes.", label: "manual",
              shown: "Leia o manual antes.", opens: "https://exemplo.com.br/relat%C3%B3rio?a=1&b=2" },
            { tag: "override", text: "[abc\u202Egpj.exe](http://evil.example/\u202Etxt.exe)", label: "abc",
              shown: "abc⟨U+202E⟩gpj.exe", opens: "http://evil.example/%E2%80%AEtxt.exe" },
            { tag: "refused", text: "[não abre](javascript:\u2066y)", label: "abre",
              shown: "não abre", tip: "javascript:⟨U+2066⟩y" },
            { tag: "refused by strict parsing", text: "Leia [o manual](https://exemplo.com.br/manual?a=1&b=<2>) antes.",
              label: "manual", shown: "Leia o manual antes.", tip: "https://exemplo.com.br/manual?a=1&b=<2>" },
        ]
    }
    function test_hoverShowsTarget(data) {
        const paragraph = block(make(data.text), 0)
        compare(plainText(paragraph), data.shown)
        const at = plainText(paragraph).indexOf(data.label)
        const rect = paragraph.positionToRectangle(at + 1)
        mouseMove(paragraph, rect.x + 1, rect.y + rect.height / 2)
        tryVerify(() => paragraph.hoveredLink !== "")
        const tip = findChild(paragraph, "linkTarget")
        tryCompare(tip, "opened", true, 5000)
        compare(tip.text, data.opens ?? data.tip)
        compare(tip.contentItem.textFormat, Text.PlainText)
        LinkRecorder.clear()
        mouseClick(paragraph, rect.x + 1, rect.y + rect.height / 2)
        compare(LinkRecorder.opened(), data.opens ? [data.opens] : [])
        mouseMove(paragraph, paragraph.width - 2, paragraph.height - 2)
        tryCompare(paragraph, "hoveredLink", "")
    }

    // Raw HTML in an answer is text; an image is never fetched. The guard sees what the engine
    // fetches: an image item made afterwards is the first and only request it records (the
    // engine's loader takes requests in order, so one from the message would come before it).
    function test_htmlShowsLiterally() {
        const html = "<img src=\"http://127.0.0.1:1/x.png\"> <b>negrito</b> <a href=\"javascript:x\">a</a>"
        const message = make(html + "\n\n![figura](http://127.0.0.1:1/y.png)\n\n- <img src=\"http://127.0.0.1:1/z.png\">\n\n# <i>t</i>")
        compare(plainText(block(message, 0)), html)
        verify(plainText(block(message, 1)).indexOf("figura") >= 0)
        compare(plainText(findChild(block(message, 2), "itemText")), "<img src=\"http://127.0.0.1:1/z.png\">")
        compare(plainText(findChild(block(message, 3), "headingText")), "<i>t</i>")

        createTemporaryObject(remoteImage, testCase)
        tryVerify(() => NetworkGuard.requests() > 0, 5000)
        compare(NetworkGuard.urls(), ["http://127.0.0.1:1/controle.png"])
        NetworkGuard.reset()
    }

    // A delegate built again for the same message parses nothing; the appearance restyles it.
    function test_rebuiltMessageIsNotParsedAgain() {
        const text = "# Cache\nUm [link](https://a.b) e `código`."
        make(text, "msg-cache").destroy()
        const parses = MarkdownCache.parseCount
        const message = make(text, "msg-cache")
        compare(MarkdownCache.parseCount, parses)
        const paragraph = block(message, 1)
        const lightHtml = paragraph.html
        QX.appearance = QX.Dark
        verify(paragraph.html !== lightHtml)
        compare(MarkdownCache.parseCount, parses)
        make(text, "outra-mensagem")
        compare(MarkdownCache.parseCount, parses + 1)
    }

    // Streaming text goes through the same inline renderer, in the current appearance.
    function test_streamingInline() {
        const light = Markdown.inlineHtml("`x` e [y](https://a.b)", 0, QX.Light)
        const dark = Markdown.inlineHtml("`x` e [y](https://a.b)", 0, QX.Dark)
        verify(light !== dark)
        verify(Markdown.inlineHtml("a", 4, QX.Light).indexOf("line-distance") >= 0)
    }
}
