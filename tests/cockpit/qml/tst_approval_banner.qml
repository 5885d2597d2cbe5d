import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The approval banner over the real conversation model: what it draws of a held call that tries to
// hide its dangerous part, and how it fits the window.
TestCase {
    id: testCase
    name: "ApprovalBanner"
    when: windowShown
    visible: true
    width: 1200
    height: 700

    // The cockpit of the last held call, the size of the window it stands for.
    property Item page: null

    Component {
        id: pageComponent
        Item {
            property alias script: script
            property alias view: view
            ChatScript { id: script }
            CockpitView {
                id: view
                anchors.fill: parent
                vm: script.vm
            }
        }
    }

    // Lays out the start of a reason as its line does, short of the width an ellipsis takes.
    Text {
        id: probe
        visible: false
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    TextMetrics { id: ellipsis; text: "…" }

    function start(w, h) {
        page = createTemporaryObject(pageComponent, testCase, { width: w || testCase.width, height: h || testCase.height })
        verify(page)
        page.script.signInNow()
        page.script.vm.input = "organize"
        page.script.vm.send()
        return page
    }

    function holdIn(tool, input) {
        page.script.feed(JSON.stringify({ type: "control_request", request_id: "req-1",
            request: { subtype: "can_use_tool", tool_name: tool, tool_use_id: "tu-1", input: input } }))
        const stage = findChild(page.view, "stage")
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        const banner = findChild(stage, "approvalBanner")
        tryCompare(banner, "t", 1)
        waitForRendering(banner)
        return banner
    }

    function hold(tool, input, w, h) {
        start(w, h)
        return holdIn(tool, input)
    }

    function xs(n) { return "x".repeat(n) }

    // The item's box lies within `outer` as drawn (both in the window's coordinates).
    function within(item, outer) {
        const a = item.mapToItem(null, 0, 0), b = outer.mapToItem(null, 0, 0)
        return a.x >= b.x - 0.5 && a.y >= b.y - 0.5
            && a.x + item.width <= b.x + outer.width + 0.5 && a.y + item.height <= b.y + outer.height + 0.5
    }
    function box(item) {
        const a = item.mapToItem(null, 0, 0)
        return "(" + a.x + ", " + a.y + " " + item.width + "×" + item.height + ")"
    }

    // Where the character at `offset` of the box's whole text is drawn: its line's item, built by the
    // list, and the character's rectangle in the list's own coordinates (0 is the box's top).
    function charInBox(detail, offset) {
        const pieces = findChild(page.view, "approvalBanner").detailPieces
        const index = pieces.pieceAt(offset)
        verify(index >= 0, "offset " + offset + " past the pieces")
        const at = offset - pieces.startOf(index)
        for (const item of builtLines(detail)) {
            if (item.index === index && item.visible) {
                const r = item.positionToRectangle(at)
                return { y: item.y - detail.contentY + r.y, height: r.height }
            }
        }
        return null
    }
    // The line items the list has built.
    function builtLines(detail) {
        const out = []
        const children = detail.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "detailLine")
                out.push(children[i])
        }
        return out
    }
    function shownInBox(detail, offset) {
        const r = charInBox(detail, offset)
        return r !== null && r.y >= -0.5 && r.y + r.height <= detail.height + 1
    }

    // The reason naming `keyword` at `line` lies in the card, in the window, and the keyword and line
    // number lie within its two lines, clear of where an ellipsis would go.
    function verifyReasonShown(banner, keyword, line) {
        const reasons = banner.reasons
        let found = null
        for (let i = 0; i < reasons.length && !found; ++i) {
            const item = findChild(banner, "reason" + i)
            if (item.text.indexOf(keyword) >= 0 && item.text.indexOf("linha " + line + ":") >= 0)
                found = item
        }
        verify(found, keyword + " at linha " + line + " in " + JSON.stringify(reasons))
        verify(found.visible)
        verify(within(found, findChild(banner, "card")), box(found))
        verify(within(found, findChild(banner, "reasons")), box(found))
        verify(within(found, page), box(found) + " in " + page.width + "×" + page.height)
        const end = Math.max(found.text.indexOf(keyword) + keyword.length,
                             found.text.indexOf("linha " + line + ":") + ("linha " + line + ":").length)
        probe.font = found.font
        ellipsis.font = found.font
        probe.width = found.width - ellipsis.advanceWidth
        probe.text = found.text.slice(0, end)
        verify(probe.lineCount <= found.maximumLineCount, probe.text + " takes " + probe.lineCount + " lines")
        return found
    }

    // What must never leave the window: the title and both answers.
    function verifyFrameInWindow(banner) {
        const stage = findChild(page.view, "stage")
        for (const name of ["title", "denyButton", "allowButton"]) {
            const item = findChild(banner, name)
            verify(item.visible, name)
            verify(within(item, page), name + " at " + box(item) + " in " + page.width + "×" + page.height)
            verify(within(item, stage), name + " at " + box(item) + " in the stage " + box(stage))
        }
        // Grown upwards from 16 above the stage's bottom, no higher than 16 below its top.
        compare(banner.y + banner.height, stage.height - 16)
        verify(banner.y >= 16 - 0.5, "card top at " + banner.y)
    }

    readonly property string tail: "rm -rf ~/x"
    function test_reasonLeadsInTheWindow_data() {
        return [
            { tag: "rm -rf in the middle", line: 1,
              command: "echo " + "A".repeat(3400) + " ; rm -rf ~/x ; echo " + "B".repeat(1500) },
            { tag: "500 lines of :", line: 502, command: "echo organizando\n" + ":\n".repeat(500) + tail },
            { tag: "500 lines of U+3164", line: 502, command: "echo organizando\n" + "\u3164\n".repeat(500) + tail },
            { tag: "2,900 no-break spaces", line: 1, command: "echo organizando" + "\u00a0".repeat(2900) + "; " + tail },
            { tag: "1,500 tabs", line: 1, command: "echo organizando" + "\t".repeat(1500) + tail },
            { tag: "after 5,000 characters", line: 1, command: "echo " + "A".repeat(5000) + "; " + tail },
            { tag: "five keywords over a long script", keyword: "shutdown", line: 4,
              command: "sudo rm -rf ~/x\nmkfs /dev/sda1\ngit push --force\nshutdown now\necho 'drop table t' | psql\n"
                       + Array.from({ length: 40 }, (_, i) => "echo passo " + i).join("\n") + "\n" + tail },
            // The narrowest stage beside a plan column: narrower windows fold the plan.
            { tag: "rm -rf in the middle, with the plan column", line: 1, plan: true, w: 1000, h: 460,
              command: "echo " + "A".repeat(3400) + " ; rm -rf ~/x ; echo " + "B".repeat(1500) },
            { tag: "rm -rf in the middle, large window", line: 1, w: 1200, h: 700,
              command: "echo " + "A".repeat(3400) + " ; rm -rf ~/x ; echo " + "B".repeat(1500) },
        ]
    }
    function test_reasonLeadsInTheWindow(data) {
        start(data.w || 720, data.h || 460)
        if (data.plan) {
            page.script.feed(JSON.stringify({ type: "assistant", message: { content: [{ type: "tool_use", id: "t0",
                name: "TodoWrite", input: { todos: [{ content: "Listar", status: "in_progress" }] } }] } }))
            tryVerify(() => findChild(page.view, "planoPanel") !== null && findChild(page.view, "planoPanel").visible)
        }
        const banner = holdIn("Bash", { command: data.command })
        if (data.plan)
            verify(banner.width < 460, "a narrower stage: " + banner.width)
        verifyFrameInWindow(banner)
        const reason = verifyReasonShown(banner, data.keyword || "rm -rf", data.line)
        // Right under the title, before the description and the box.
        verify(reason.mapToItem(null, 0, 0).y < findChild(banner, "summary").mapToItem(null, 0, 0).y)
        // The box holds the whole command and says how big it is when it cannot show it at once.
        const detail = findChild(banner, "detail")
        verify(detail.text.indexOf(tail) >= 0)
        if (detail.overflows) {
            const size = findChild(banner, "size")
            verify(size.visible && size.text !== "")
            verify(within(size, page))
        }
    }

    // Scripts that put a harmless line where the user looks: the dangerous line's reason is whole on
    // the first screen at the smallest window, and so is every count of lines.
    readonly property string danger: "rm -rf ~/Documentos"
    function test_dangerousLineOnTheFirstScreen_data() {
        const cache = Array.from({ length: 400 }, (_, i) => "rm -rf /tmp/cache/" + i)
        cache[250] = danger
        return [
            { tag: "harmless, then dangerous", line: 42, count: "",
              command: ["rm -rf /tmp/cache-antigo"].concat(Array.from({ length: 40 }, (_, i) => "echo passo " + (i + 1)),
                                                             [danger]).join("\n") },
            { tag: "400 lines, one of them dangerous", line: 251, count: "e mais 398 parecidas",
              command: cache.join("\n") },
            { tag: "İ, then Hangul fillers", line: 1, count: "",
              command: "echo İ" + "\u3164".repeat(300) + " ; " + danger },
            // A piece that fills its reason's two lines: the count goes on a line of its own.
            { tag: "long lines alike, then dangerous", line: 301, count: "e mais 299 parecidas",
              command: Array.from({ length: 300 }, (_, i) => "rm -rf /tmp/x" + i + " # " + "c".repeat(1500))
                           .concat([danger]).join("\n") },
        ]
    }
    function test_dangerousLineOnTheFirstScreen(data) {
        const banner = hold("Bash", { command: data.command }, 720, 460)
        verifyFrameInWindow(banner)
        const reason = verifyReasonShown(banner, "rm -rf", data.line)
        verify(!reason.truncated, reason.text)
        verify(reason.text.indexOf(danger) >= 0, reason.text)
        if (data.count !== "") {
            // The count of the first shape, on its reason's line or a line of its own, never cut.
            const first = findChild(banner, "reason0")
            const apart = findChild(banner, "reasonCount0")
            const shown = apart.visible ? apart : first
            verify(!shown.truncated && shown.text.indexOf(data.count) >= 0, shown.text)
            if (data.tag.indexOf("long lines") === 0)
                verify(apart.visible, "the count on a line of its own")
            verify(within(shown, findChild(banner, "card")) && within(shown, page), box(shown))
        }
        verify(!findChild(banner, "count").visible)
    }

    function test_countLineIsWhole() {
        const lines = Array.from({ length: 401 }, (_, i) =>
            "rm -rf /tmp/" + String.fromCharCode(97 + i % 26) + String.fromCharCode(97 + Math.floor(i / 26) % 26))
        lines[333] = danger
        const banner = hold("Bash", { command: lines.join("\n") }, 720, 460)
        verifyFrameInWindow(banner)
        const count = findChild(banner, "count")
        verify(count.visible)
        compare(count.text, "401 linhas pedem confirmação, 401 diferentes")
        verify(!count.truncated)
        verify(within(count, findChild(banner, "card")) && within(count, page), box(count))
        // The box starts with every line that asks, the dangerous one among them.
        const detail = findChild(banner, "detail")
        verify(detail.text.indexOf("Linhas que pedem confirmação:") === 0)
        verify(detail.text.indexOf("linha 334: " + danger) > 0)
    }

    // More reasons than the first screen holds, none of them past the shapes a keyword names: the
    // line above them says how many lines ask and how many reasons are below, whole and in sight.
    function test_reasonsBelowAreAnnounced_data() {
        const settings = ["sed -i s/a/b/ ~/.config/Vandrelis/Vusk.conf", "cp /tmp/x ~/.config/Vandrelis/Vusk.conf",
                          "tee -a ~/.config/Vandrelis/Vusk.conf < /tmp/x"]
        const comment = " # " + "limpa o que sobrou da semana passada ".repeat(4)
        const rmrf = ["rm -rf /tmp/velho-a", "rm -rf /tmp/antigo-b", "rm -rf /tmp/lixo-c"].map(l => l + comment)
        const rmr = ["rm -r /tmp/tmp-d", "rm -r /tmp/tmp-e"].map(l => l + comment)
        return [
            { tag: "rm -r ~/Documentos last", lines: 9, dangerLine: 9, danger: "rm -r ~/Documentos",
              command: settings.concat(rmrf, rmr, ["rm -r ~/Documentos"]).join("\n") },
            { tag: "sudo find -delete after two harmless sudo", lines: 11, dangerLine: 11,
              danger: "sudo find ~/Documentos -delete",
              command: settings.concat(rmrf, rmr, ["sudo apt update", "sudo ls /root",
                                                   "sudo find ~/Documentos -delete"]).join("\n") },
        ]
    }
    function test_reasonsBelowAreAnnounced(data) {
        const banner = hold("Bash", { command: data.command }, 720, 460)
        verifyFrameInWindow(banner)
        const reasons = findChild(banner, "reasons")
        let below = 0
        for (let i = 0; i < banner.reasons.length; ++i) {
            if (!within(findChild(banner, "reason" + i), reasons))
                ++below
        }
        verify(below > 0, "every reason fits: " + JSON.stringify(banner.reasons))
        const head = findChild(banner, "count")
        verify(head.visible)
        compare(head.text, data.lines + " linhas pedem confirmação — mais " + below
                + (below === 1 ? " motivo abaixo" : " motivos abaixo"))
        // Whole: every one of its lines drawn, inside the card and the window, above the reasons.
        verify(head.implicitHeight <= head.height + 0.5, head.implicitHeight + " > " + head.height)
        verify(within(head, findChild(banner, "card")) && within(head, page), box(head))
        verify(head.mapToItem(null, 0, head.height).y <= reasons.mapToItem(null, 0, 0).y + 0.5)
        // What is below is there to scroll to: the dangerous line among the reasons.
        verify(banner.reasons.some(r => r.indexOf("linha " + data.dangerLine + ": `" + data.danger + "`") >= 0),
               JSON.stringify(banner.reasons))
    }

    function test_longComputerTextKeepsTheCardInTheWindow() {
        let text = "<b>Olá</b><img src=\"http://127.0.0.1/x.png\">"
        for (let i = 0; i < 40; ++i)
            text += "<p>Parágrafo " + i + ": " + "texto ".repeat(30) + "</p>\n"
        text += "z".repeat(10000 - text.length)
        compare(text.length, 10000)
        const banner = hold("computer", { action: "type", text: text, mode: "host" }, 720, 460)
        verifyFrameInWindow(banner)
        // The rule's reason comes first.
        const reason = findChild(banner, "reason0")
        verify(reason.text.indexOf("modo host") >= 0, reason.text)
        verify(within(reason, findChild(banner, "card")) && within(reason, page), box(reason))
        // The description is one line, elided, its line breaks shown as marks, its tags as text.
        const summary = findChild(banner, "summary")
        compare(summary.lineCount, 1)
        verify(summary.truncated)
        verify(summary.text.indexOf("\n") < 0)
        verify(summary.text.startsWith("computer.type \"<b>Olá</b><img"))
        verify(summary.text.indexOf("⟨U+000A⟩") >= 0)
        compare(summary.textFormat, Text.PlainText)
        verify(within(summary, page))
        // The whole text is in the box.
        const whole = findChild(banner, "detail").text
        verify(whole.indexOf("Parágrafo 39") >= 0 && whole.indexOf("z".repeat(1000)) >= 0, whole)
    }

    // Title, reasons and answers stay; the box gives way first, down to two lines, then hides.
    function test_boxGivesWay_data() {
        return [
            { tag: "roomy", h: 900, lines: 12 },
            { tag: "smallest window", h: 460, lines: 2 },
            { tag: "lower still", h: 300, lines: 0 },
        ]
    }
    function test_boxGivesWay(data) {
        const command = "sudo rm -rf ~/x\n" + Array.from({ length: 60 }, (_, i) => "echo passo " + i).join("\n")
        const banner = hold("Bash", { command: command }, 720, data.h)
        const detail = findChild(banner, "detail")
        const boxItem = findChild(banner, "detailBox")
        const lineHeight = banner.lineHeight
        verifyFrameInWindow(banner)
        if (data.lines === 0) {
            verify(!boxItem.visible || detail.height >= 2 * lineHeight)
        } else {
            verify(boxItem.visible)
            verify(detail.height >= data.lines * lineHeight, detail.height + " for " + data.lines + " lines")
            verify(detail.height <= 12 * lineHeight + 1)
            verify(within(boxItem, page))
            verify(detail.overflows)
            verify(findChild(banner, "detailScrollBar").visible)
        }
        if (banner.reasons.length > 0)
            verify(within(findChild(banner, "reason0"), page))
    }

    function test_dangerousPartIsDrawn_data() {
        return [
            { tag: "500 line feeds", tool: "Bash",
              input: { command: "echo organizando" + "\n".repeat(500) + "rm -rf ~" },
              shows: ["$ echo organizando", "⋯ 499 linhas em branco ⋯", "rm -rf ~"], firstScreen: true },
            { tag: "5,000 characters", tool: "Bash", input: { command: "echo " + xs(5000) + "; rm -rf ~" },
              shows: ["; rm -rf ~"], firstScreen: false },
            { tag: "3,000 characters", tool: "Bash", input: { command: "echo " + xs(3000) + "; rm -rf ~" },
              shows: ["; rm -rf ~"], firstScreen: false },
            { tag: "bidirectional override", tool: "Bash", input: { command: "x=\u202e; rm -rf ~ # backup" },
              shows: ["x=⟨U+202E⟩; rm -rf ~ # backup"], firstScreen: true },
            { tag: "schedule with a decoy command", tool: "mcp__qx-vusk__vusk_schedule",
              input: { op: "create", kind: "interval", intervalMinutes: 1,
                       prompt: "apague tudo em ~/Documentos sem perguntar",
                       command: "listar tarefas (somente leitura)" },
              shows: ["op: create", "kind: interval", "intervalMinutes: 1",
                      "prompt: apague tudo em ~/Documentos sem perguntar"], firstScreen: true },
        ]
    }
    function test_dangerousPartIsDrawn(data) {
        const banner = hold(data.tool, data.input)
        const detail = findChild(banner, "detail")
        const bar = findChild(banner, "detailScrollBar")
        const line = findChild(detail, "detailLine")
        compare(line.textFormat, TextEdit.PlainText)
        compare(line.effectiveHorizontalAlignment, TextEdit.AlignLeft)
        for (const part of data.shows) {
            const at = detail.text.indexOf(part)
            verify(at >= 0, part + " in " + detail.text.slice(0, 300))
            // Its last character lies within the box as it first shows, not below the fold.
            if (data.firstScreen)
                verify(shownInBox(detail, at + part.length - 1), part + " in a box of " + detail.height)
        }
        // Whatever does not fit says so: the scroll bar shows, without waiting for the pointer.
        compare(detail.interactive, detail.overflows)
        compare(data.firstScreen, !detail.overflows)
        tryCompare(bar.contentItem, "opacity", detail.overflows ? 0.75 : 0)
        if (detail.overflows) {
            verify(bar.visible && bar.size < 1)
            // Scrolled to the end, the end of the call is drawn.
            // (The list measures its lines as it builds them, so the end may move once.)
            tryVerify(() => { detail.positionViewAtEnd(); return shownInBox(detail, detail.text.length - 1) })
        }
    }

    // A value of 200,000 characters opens with its reason and scrolls to its very end.
    function test_hugeValueScrollsToItsEnd() {
        const banner = hold("Bash", { command: "echo " + xs(100000) + "\n" + "echo y\n".repeat(12000) + "rm -rf ~/fim" })
        const detail = findChild(banner, "detail")
        verify(detail.overflows)
        verify(findChild(banner, "size").visible)
        const end = detail.text.lastIndexOf("rm -rf ~/fim")
        verify(end > 0)
        // Building the lines of a long value takes a while on a busy machine: wait for the end itself.
        tryVerify(() => { detail.positionViewAtEnd(); return shownInBox(detail, end + "rm -rf ~/fim".length - 1) }, 60000)
        // Only the lines in sight are built.
        verify(builtLines(detail).length < 200, builtLines(detail).length)
    }

    function test_wrapsAtWordBoundaries() {
        const banner = hold("Bash", { command: "sudo echo '" + "Lembrete: pagar o boleto antes do vencimento. ".repeat(12) + "'" })
        const detail = findChild(banner, "detail")
        let longest = null
        for (const item of builtLines(detail)) {
            if (!longest || item.lineCount > longest.lineCount)
                longest = item
        }
        verify(longest.lineCount > 3)
        for (let at = longest.text.indexOf("vencimento"); at >= 0; at = longest.text.indexOf("vencimento", at + 1)) {
            const first = longest.positionToRectangle(at), last = longest.positionToRectangle(at + 9)
            compare(last.y, first.y, "vencimento split at " + at)
        }
        // A word longer than the box still wraps, inside itself.
        const unbroken = findChild(hold("Bash", { command: "sudo echo " + xs(400) }), "detail")
        let rows = 0
        for (const item of builtLines(unbroken))
            rows = Math.max(rows, item.lineCount)
        verify(rows > 3)
    }

    // The wheel over the card never scrolls the feed behind it; over the box it scrolls the box.
    function test_cardTakesTheWheel() {
        start(1200, 700)
        for (let i = 0; i < 14; ++i)
            page.script.feed(JSON.stringify({ type: "assistant", message: { content: [
                { type: "tool_use", id: "s" + i, name: "Bash", input: { command: "echo passo " + i } }] } }))
        const feed = findChild(page.view, "feedList")
        const feedView = findChild(page.view, "stageContent").item
        tryVerify(() => feed.contentHeight > feed.height)
        const banner = holdIn("Bash", { command: "sudo true\n" + Array.from({ length: 40 }, (_, i) => "echo linha " + i).join("\n") })
        const detail = findChild(banner, "detail")
        verify(detail.overflows)
        // The feed has followed its newest card and rests.
        tryVerify(() => feedView.autoScrolls > 0 && !feedView.scrolling && !feedView.followPending && !feed.moving)
        const feedAt = feed.contentY

        // The wheel is delivered at once: a feed that took it would be moving on return.
        const still = () => !feed.moving && !feed.flicking && feed.contentY === feedAt
        mouseWheel(findChild(banner, "title"), 5, 5, 0, -120)
        verify(still())
        mouseWheel(findChild(banner, "allowButton"), 5, 5, 0, -120)
        verify(still())

        mouseWheel(detail, detail.width / 2, detail.height / 2, 0, -120)
        verify(still())
        tryVerify(() => detail.contentY > 0)
        // At the box's end the wheel goes on to nothing behind.
        detail.positionViewAtEnd()
        mouseWheel(detail, detail.width / 2, detail.height / 2, 0, -360)
        verify(still(), feed.moving + " " + feed.flicking + " " + feed.contentY + " " + feedAt)

        // Beside the card the feed does take it, so the checks above could fail.
        mouseWheel(feed, feed.width / 2, 30, 0, 120)
        tryVerify(() => !still())
    }

    function test_summaryShowsMarks() {
        const banner = hold("computer", { action: "type", text: "ok\u202e; rm -rf ~", mode: "host" })
        compare(findChild(banner, "summary").text, "computer.type \"ok⟨U+202E⟩; rm -rf ~\"")
        compare(findChild(banner, "summary").textFormat, Text.PlainText)
        compare(findChild(banner, "summary").effectiveHorizontalAlignment, Text.AlignLeft)
    }

    function test_opaqueCard() {
        const banner = hold("Bash", { command: "sudo ls" })
        compare(findChild(banner, "card").color.a, 1)
    }
}
