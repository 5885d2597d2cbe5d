import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Feed
import Vusk.Fixtures
import Vusk.TestSupport

// The terminal, web-search and application-operation cards over plain step objects (and, last,
// over the real stage model): the shared header and chrome, what each card shows in each state,
// the palettes by pixel, plain text that loads nothing, and what can be selected.
TestCase {
    id: testCase
    name: "FeedCards"
    when: windowShown
    visible: true
    width: 960
    height: 900

    readonly property real now: 1767268800000

    Component { id: terminalCard; TerminalCard {} }
    Component { id: webSearchCard; WebSearchCard {} }
    Component { id: appOpCard; AppOpCard {} }
    Component {
        id: remoteImage
        Image { source: "http://127.0.0.1:1/controle.png" }
    }
    Component {
        id: scriptComponent
        ChatScript {}
    }
    Component {
        id: stageCards
        Column {
            property var script
            property alias cards: repeater
            width: 640
            spacing: 12
            Repeater {
                id: repeater
                model: script ? script.vm.stage : null
                delegate: Loader {
                    id: slot
                    required property var model
                    width: 640
                    sourceComponent: model.kind === "webSearch" ? webSearchCard : terminalCard
                    onLoaded: item.step = Qt.binding(() => slot.model)
                }
            }
        }
    }

    function initTestCase() {
        CardClock.setNow(now)
        NetworkGuard.reset()
    }
    function init() {
        QX.appearance = QX.Light
        QX.reduceMotion = false
    }
    // Any request the engine makes on behalf of a card fails the test that caused it.
    function cleanup() {
        compare(NetworkGuard.urls(), [])
    }

    function step(fields) {
        const s = { stepId: "s1", kind: "shell", title: "Terminal", output: "", status: "ok",
                    startedAt: new Date(now - 75000), hasArtifact: false }
        for (const key in fields)
            s[key] = fields[key]
        return s
    }
    function make(component, fields, width) {
        const card = createTemporaryObject(component, testCase, { x: 20, y: 20, width: width || 600, step: step(fields) })
        verify(card !== null)
        // Rows and columns place their items in the frame's polish.
        waitForRendering(card)
        return card
    }
    function child(item, name) {
        const found = findChild(item, name)
        verify(found !== null, name)
        return found
    }
    function lines(n) {
        let out = []
        for (let i = 1; i <= n; ++i)
            out.push("linha " + i)
        return out.join("\n")
    }
    function near(actual, expected, what) {
        fuzzyCompare(actual.r, expected.r, 0.02, what + " red")
        fuzzyCompare(actual.g, expected.g, 0.02, what + " green")
        fuzzyCompare(actual.b, expected.b, 0.02, what + " blue")
    }
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02 && Math.abs(a.b - b.b) < 0.02
    }
    function rectIn(item, ref) {
        const p = item.mapToItem(ref, 0, 0)
        return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height,
                 middle: p.y + item.height / 2 }
    }

    // Every card's header: the elapsed time (advancing by itself) and the running glyph while the
    // step runs, only the final mark once it ends, at the row's trailing end.
    function test_headerStatus_data() {
        let rows = []
        for (const card of [["terminal", terminalCard, "shell"], ["web search", webSearchCard, "webSearch"],
                            ["app operation", appOpCard, "appOp"]]) {
            for (const status of ["running", "ok", "error"])
                rows.push({ tag: card[0] + " " + status, component: card[1], kind: card[2], status: status })
        }
        return rows
    }
    function test_headerStatus(data) {
        const card = make(data.component, { kind: data.kind, status: data.status, command: "x" })
        const header = child(card, "header")
        const elapsed = child(header, "elapsed")
        const glyph = child(header, "statusGlyph")
        const running = child(glyph, "runningGlyph")
        const mark = child(glyph, "statusSymbol")
        fuzzyCompare(rectIn(glyph, header).right, header.width - 12, 1)
        if (data.status === "running") {
            verify(elapsed.visible && running.visible && !mark.visible)
            compare(elapsed.text, "1:15")
            compare(elapsed.font.pixelSize, 11)
            near(elapsed.color, QX.muted, "elapsed")
            fuzzyCompare(rectIn(elapsed, header).right + 6, rectIn(glyph, header).x, 1)
            CardClock.setNow(now + 1000)
            compare(elapsed.text, "1:16")
            CardClock.setNow(now)
        } else {
            verify(!elapsed.visible && !running.visible && mark.visible)
            compare(mark.name, data.status === "ok" ? "checkmark.circle.fill" : "xmark.octagon.fill")
            near(mark.color, data.status === "ok" ? QX.ok : QX.red, "mark")
            compare(mark.size, 12)
        }
    }

    // A long title wraps beside the symbol and the status, which stay on the row, centred; a short
    // one stays on one line.
    function test_headerTitleWraps() {
        const card = make(terminalCard, { title: "Um título bem comprido que não cabe numa linha só ".repeat(3),
                                          status: "running" }, 320)
        const header = child(card, "header")
        const title = child(header, "title")
        const symbol = rectIn(child(header, "headerSymbol"), header)
        const status = rectIn(child(header, "status"), header)
        verify(title.lineCount > 1, "lines: " + title.lineCount)
        compare(header.height, title.height + 16)
        fuzzyCompare(status.right, 320 - 12, 1)
        verify(rectIn(title, header).right + 16 <= status.x + 0.5)
        fuzzyCompare(symbol.middle, header.height / 2, 1)
        fuzzyCompare(status.middle, header.height / 2, 1)
        compare(rectIn(title, header).x, 12 + 12 + 8)

        const brief = make(appOpCard, { kind: "appOp", title: "Terminal" }, 320)
        compare(child(brief, "title").lineCount, 1)
        compare(child(brief, "header").height, child(brief, "title").height + 16)
    }

    // The chrome: at most 640 wide at the leading edge; a 1-px border; rounded corners that the
    // content does not fill; a shadow below.
    function test_frame() {
        const wide = make(terminalCard, { command: "ls", output: "a" }, 680)
        compare(child(wide, "cardFrame").width, 640)
        compare(child(wide, "cardFrame").x, 0)
        const narrow = make(appOpCard, { kind: "appOp" }, 300)
        compare(child(narrow, "cardFrame").width, 300)
        wide.destroy()
        narrow.destroy()

        QX.appearance = QX.Dark
        const card = make(terminalCard, { command: "ls", output: "a\nb\nc" }, 300)
        const image = grabImage(testCase)
        const left = 20, top = 20, right = 20 + 299, bottom = 20 + card.height - 1
        const middle = 20 + Math.round(card.height / 2)
        near(image.pixel(left, middle), QX.border, "left border")
        near(image.pixel(right, middle), QX.border, "right border")
        near(image.pixel(left + 150, top), QX.border, "top border")
        near(image.pixel(left + 150, bottom), QX.border, "bottom border")
        near(image.pixel(left + 150, top + 3), QX.surface, "header")
        near(image.pixel(right - 4, bottom - 4), QX.consoleBg, "console")
        verify(!sameColour(image.pixel(left + 1, top + 1), QX.surface), "top corner is clipped")
        verify(!sameColour(image.pixel(right - 1, bottom - 1), QX.consoleBg), "bottom corner is clipped")
        // The shadow darkens the window's white just under the card.
        verify(image.pixel(left + 150, bottom + 5).r < 0.97, "shadow")
    }

    // The console: prompt line only for a present command (an empty one shows the sign alone),
    // the first 16 lines with the footer, "rodando…" only while running, and an empty strip of
    // its padding when there is nothing at all.
    function test_terminalConsole_data() {
        return [
            { tag: "absent command, running", fields: { status: "running" }, prompt: false, body: "running" },
            { tag: "empty command, finished", fields: { command: "" }, prompt: true, body: "" },
            { tag: "nothing at all", fields: {}, prompt: false, body: "" },
            { tag: "40 lines", fields: { command: "seq 40", output: lines(40) }, prompt: true, body: "output",
              footer: "\u2026 mais 24 linhas" },
            { tag: "16 lines and a line feed, failed", fields: { command: "x", output: lines(16) + "\n", status: "error" },
              prompt: true, body: "output", footer: "\u2026 mais 1 linhas" },
            { tag: "5 lines and a line feed", fields: { command: "x", output: lines(5) + "\n" }, prompt: true,
              body: "output" }
        ]
    }
    function test_terminalConsole(data) {
        const card = make(terminalCard, data.fields)
        const strip = child(card, "console")
        const promptLine = child(card, "promptLine")
        const output = child(card, "output")
        const footer = child(card, "footer")
        const running = child(card, "running")
        compare(promptLine.visible, data.prompt)
        if (data.prompt) {
            compare(child(card, "promptSign").text, "$")
            compare(child(card, "command").text, data.fields.command)
        }
        compare(running.visible, data.body === "running")
        compare(output.visible, data.body === "output")
        compare(footer.visible, data.footer !== undefined)
        if (!data.prompt && data.body === "")
            compare(strip.height, 24)
        if (data.body === "output") {
            const shown = data.fields.output.split("\n").slice(0, 16).join("\n")
            compare(output.text, shown)
            compare(output.lineCount, shown.split("\n").length)
            near(output.color, data.fields.status === "error" ? QX.red : QX.muted, "output")
            compare(output.font.family, Fonts.mono)
            compare(output.font.pixelSize, 12)
        }
        if (data.footer !== undefined) {
            compare(footer.text, data.footer)
            near(footer.color, QX.muted, "footer")
            compare(footer.font.pixelSize, 10)
            compare(footer.y, output.y + output.height + 5)
        }
        // The console ends its padding under its last line.
        const last = footer.visible ? footer : output.visible ? output : running.visible ? running
                   : promptLine.visible ? promptLine : null
        if (last)
            fuzzyCompare(rectIn(last, strip).bottom + 12, strip.height, 0.5)
    }

    // The PowerShell palette against the shell's, in both appearances: the console background by
    // pixel, the prompt, command and output inks, the header's symbol and tint.
    function test_palettes_data() {
        return [
            { tag: "shell light", kind: "shell", dark: false },
            { tag: "shell dark", kind: "shell", dark: true },
            { tag: "powershell light", kind: "powershell", dark: false },
            { tag: "powershell dark", kind: "powershell", dark: true }
        ]
    }
    function test_palettes(data) {
        QX.appearance = data.dark ? QX.Dark : QX.Light
        const ps = data.kind === "powershell"
        const card = make(terminalCard, { kind: data.kind, title: ps ? "PowerShell" : "Terminal",
                                          command: "Get-Date", output: "hoje" })
        const strip = child(card, "console")
        const image = grabImage(card)
        const at = rectIn(strip, card)
        near(image.pixel(at.right - 6, at.y + 6), ps ? QX.psBg : QX.consoleBg, "console background")
        near(image.pixel(at.right - 6, at.bottom - 14), ps ? QX.psBg : QX.consoleBg, "console background")
        compare(child(card, "promptSign").text, ps ? "PS>" : "$")
        near(child(card, "promptSign").color, ps ? QX.psPrompt : QX.orangeInk, "prompt")
        compare(child(card, "promptSign").font.bold, true)
        near(child(card, "command").color, ps ? QX.psInk : QX.text, "command")
        const output = child(card, "output").color
        near(output, ps ? QX.psInk : QX.muted, "output")
        fuzzyCompare(output.a, ps ? 0.85 : 1, 0.01)
        const symbol = child(child(card, "header"), "headerSymbol")
        compare(symbol.name, ps ? "terminal.fill" : "terminal")
        near(symbol.color, ps ? QX.psPrompt : QX.orange, "header symbol")
    }

    // Titles, addresses, snippets, queries and raw output that look like markup are shown as their
    // characters, and nothing in them is fetched. The guard sees what the engine fetches: an image
    // made afterwards is the first and only request it records.
    function test_webSearchTextIsPlain() {
        const markup = "<b>x</b><img src=http://127.0.0.1:1/x.png>"
        const results = make(webSearchCard, {
            kind: "webSearch", title: "Busca na web", command: markup,
            searchResults: [{ resultId: "1", title: markup, url: "<img src=http://127.0.0.1:1/u.png>",
                              snippet: "*a* [b](http://127.0.0.1:1/s) \\c " + markup }]
        })
        const failed = make(webSearchCard, { kind: "webSearch", command: "q", status: "error",
                                             output: "<img src=\"http://127.0.0.1:1/o.png\"> **erro**" })
        const row = child(results, "result0")
        compare(child(row, "resultTitle").text, markup)
        compare(child(row, "resultUrl").text, "<img src=http://127.0.0.1:1/u.png>")
        compare(child(row, "resultSnippet").text, "*a* [b](http://127.0.0.1:1/s) \\c " + markup)
        compare(child(results, "query").text, "\u201C" + markup + "\u201D")
        compare(child(failed, "shownText").text, "<img src=\"http://127.0.0.1:1/o.png\"> **erro**")
        for (const item of [child(row, "resultTitle"), child(row, "resultUrl"), child(row, "resultSnippet"),
                            child(results, "query"), child(failed, "shownText")])
            compare(item.textFormat, Text.PlainText)
        // A rich-text title would draw an image, not 42 characters on two rows at most.
        verify(child(row, "resultTitle").contentWidth > 100)

        createTemporaryObject(remoteImage, testCase)
        tryVerify(() => NetworkGuard.requests() > 0, 5000)
        compare(NetworkGuard.urls(), ["http://127.0.0.1:1/controle.png"])
        NetworkGuard.reset()
    }

    // The body's four modes: results win over the running status; an empty list is no list; the
    // raw output shows once the step is done, in muted ink even when it failed.
    function test_webSearchModes_data() {
        const two = [{ resultId: "1", title: "A", url: "https://a", snippet: "trecho a" },
                     { resultId: "2", title: "B", url: "https://b", snippet: "trecho b" }]
        return [
            { tag: "running", fields: { status: "running" }, mode: "busy" },
            { tag: "running, empty list", fields: { status: "running", searchResults: [] }, mode: "busy" },
            { tag: "results while running", fields: { status: "running", searchResults: two }, mode: "results" },
            { tag: "empty list with output", fields: { searchResults: [], output: "bruto" }, mode: "output" },
            { tag: "failure with output", fields: { status: "error", output: "Erro: tempo esgotado" }, mode: "output" },
            { tag: "finished with nothing", fields: { searchResults: [] }, mode: "" }
        ]
    }
    function test_webSearchModes(data) {
        let fields = { kind: "webSearch", command: "consulta" }
        for (const key in data.fields)
            fields[key] = data.fields[key]
        const card = make(webSearchCard, fields)
        const body = child(card, "body")
        const query = child(card, "query")
        compare(query.text, "\u201Cconsulta\u201D")
        compare(query.font.pixelSize, 13)
        compare(query.font.weight, Font.Medium)
        compare(child(card, "busy").visible, data.mode === "busy")
        compare(child(card, "rawOutput").visible, data.mode === "output")
        compare(child(card, "results").count, data.mode === "results" ? 2 : 0)
        if (data.mode === "busy") {
            verify(child(card, "dots").visible)
            tryVerify(() => child(card, "dots").animating)
        }
        if (data.mode === "output") {
            const raw = child(card, "shownText")
            compare(raw.text, data.fields.output)
            near(raw.color, QX.muted, "raw output")
            compare(raw.maximumLineCount, 8)
        }
        if (data.mode === "results") {
            const first = rectIn(child(card, "result0"), body)
            const second = rectIn(child(card, "result1"), body)
            compare(second.y, first.bottom + 8)
            compare(first.y, rectIn(query, body).bottom + 8)
        }
        if (data.mode === "")
            compare(body.height, query.height + 24)
    }

    // A result row leaves out an empty address or snippet; the title keeps to two rows, the
    // address to one, the snippet to three, each cut with an ellipsis.
    function test_webSearchRows() {
        const longText = "palavra ".repeat(80)
        const card = make(webSearchCard, {
            kind: "webSearch", command: "q",
            searchResults: [{ resultId: "1", title: "Sem endereço", url: "", snippet: "trecho" },
                            { resultId: "2", title: "Sem trecho", url: "https://b", snippet: "" },
                            { resultId: "3", title: "Só título", url: "", snippet: "" },
                            { resultId: "4", title: longText, url: "https://x/" + "a".repeat(300), snippet: longText }]
        }, 360)
        const noUrl = child(card, "result0"), noSnippet = child(card, "result1")
        const bare = child(card, "result2"), longRow = child(card, "result3")
        verify(!child(noUrl, "resultUrl").visible)
        compare(child(noUrl, "resultSnippet").y, child(noUrl, "resultTitle").height + 2)
        verify(!child(noSnippet, "resultSnippet").visible)
        compare(child(noSnippet, "resultUrl").y, child(noSnippet, "resultTitle").height + 2)
        near(child(noSnippet, "resultUrl").color, QX.orangeInk, "address")
        compare(bare.height, child(bare, "resultTitle").height)
        const caps = [["resultTitle", 2], ["resultUrl", 1], ["resultSnippet", 3]]
        for (const cap of caps) {
            const text = child(longRow, cap[0])
            compare(text.lineCount, cap[1], cap[0])
            verify(text.truncated, cap[0])
        }
    }

    // The operation's block: the command (5 rows at most) when present and not empty; the output
    // (6 rows at most) unless it is exactly "()", red when the step failed; an empty block of its
    // padding when neither shows.
    function test_appOpBlock_data() {
        return [
            { tag: "()", fields: { command: "activate", output: "()" }, command: true, output: false },
            { tag: "blank before", fields: { command: "activate", output: " ()" }, command: true, output: true },
            { tag: "line feed after", fields: { output: "()\n" }, command: false, output: true },
            { tag: "doubled", fields: { command: "", output: "()()" }, command: false, output: true },
            { tag: "running", fields: { command: "activate", status: "running" }, command: true, output: false },
            { tag: "failed", fields: { command: "activate", output: "erro -1712", status: "error" }, command: true,
              output: true },
            { tag: "nothing", fields: { output: "()" }, command: false, output: false },
            { tag: "long", fields: { command: lines(20), output: lines(10) }, command: true, output: true }
        ]
    }
    function test_appOpBlock(data) {
        let fields = { kind: "appOp", title: "Operando Calculadora" }
        for (const key in data.fields)
            fields[key] = data.fields[key]
        const card = make(appOpCard, fields)
        const body = child(card, "body")
        const command = child(card, "command")
        const output = child(card, "output")
        compare(command.visible, data.command)
        compare(output.visible, data.output)
        if (!data.command && !data.output)
            compare(body.height, 24)
        if (data.output) {
            compare(output.text, data.fields.output)
            near(output.color, data.fields.status === "error" ? QX.red : QX.muted, "output")
            compare(rectIn(output, body).y, data.command ? rectIn(command, body).bottom + 6 : 12)
            compare(output.lineCount, Math.min(6, data.fields.output.split("\n").length))
            compare(output.font.family, Fonts.ui)
        }
        if (data.command) {
            const shown = child(command, "shownText")
            compare(shown.font.family, Fonts.mono)
            compare(shown.lineCount, Math.min(5, data.fields.command.split("\n").length))
            compare(shown.truncated, data.fields.command.split("\n").length > 5)
            compare(command.height, shown.height)
        }
    }

    // What the user may copy can be selected with the pointer: the terminal's command and output,
    // the operation's command (over its cut text), the search's raw output.
    function test_selection_data() {
        return [
            { tag: "terminal command", component: terminalCard, fields: { command: "echo olá mundo", output: "olá" },
              path: ["command"] },
            { tag: "terminal output", component: terminalCard, fields: { command: "x", output: "olá mundo lindo" },
              path: ["output"] },
            { tag: "operation command", component: appOpCard,
              fields: { kind: "appOp", command: "tell application \"X\" to activate\n" + lines(8) },
              path: ["command", "selection"] },
            { tag: "search output", component: webSearchCard,
              fields: { kind: "webSearch", command: "q", output: "texto bruto da busca" },
              path: ["rawOutput", "selection"] }
        ]
    }
    function test_selection(data) {
        const card = make(data.component, data.fields)
        let edit = card
        for (const name of data.path)
            edit = child(edit, name)
        verify(edit.visible)
        mouseDrag(edit, 1, 4, 80, 0)
        verify(edit.selectedText.length > 0, "selected: " + edit.selectedText)
        compare(edit.readOnly, true)
        verify(data.fields.command.indexOf(edit.selectedText) >= 0 || data.fields.output.indexOf(edit.selectedText) >= 0)
    }

    // Over the real stage model: the delegate's model object drives each card as the step runs and
    // ends; an absent command stays absent; parsed search results are listed.
    function test_overStageModel() {
        const script = createTemporaryObject(scriptComponent, testCase)
        const view = createTemporaryObject(stageCards, testCase, { x: 20, y: 20, script: script })
        verify(view !== null)
        const card = i => view.cards.itemAt(i).item
        const toolUse = (id, name, input) => JSON.stringify({ type: "assistant", message: { content: [
            { type: "tool_use", id: id, name: name, input: input }] } })
        const result = (id, text, error) => JSON.stringify({ type: "user", message: { content: [
            { type: "tool_result", tool_use_id: id, is_error: error, content: text }] } })

        script.feed(toolUse("t1", "Bash", { command: "cat nada.txt" }))
        compare(view.cards.count, 1)
        const elapsed = Math.floor((now - script.now) / 1000)
        const header = child(card(0), "header")
        compare(child(header, "elapsed").text, Math.floor(elapsed / 60) + ":" + String(elapsed % 60).padStart(2, "0"))
        compare(child(card(0), "command").text, "cat nada.txt")
        verify(child(card(0), "running").visible)

        script.feed(result("t1", "cat: nada.txt: No such file or directory", true))
        compare(child(header, "statusSymbol").name, "xmark.octagon.fill")
        verify(!child(header, "elapsed").visible)
        compare(child(card(0), "output").text, "cat: nada.txt: No such file or directory")
        near(child(card(0), "output").color, QX.red, "failed output")

        script.feed(toolUse("t2", "Bash", {}))
        compare(view.cards.count, 2)
        verify(!child(card(1), "promptLine").visible)
        verify(child(card(1), "running").visible)

        script.feed(toolUse("t3", "WebSearch", { query: "clima hoje" }))
        compare(view.cards.count, 3)
        verify(child(card(2), "busy").visible)
        script.feed(result("t3", "Clima hoje em São Paulo - https://tempo.example/sp\nSol e nuvens.", false))
        compare(child(card(2), "query").text, "\u201Cclima hoje\u201D")
        compare(child(card(2), "results").count, 1)
        verify(!child(card(2), "busy").visible)
        compare(child(child(card(2), "result0"), "resultUrl").text, "https://tempo.example/sp")
    }
}
