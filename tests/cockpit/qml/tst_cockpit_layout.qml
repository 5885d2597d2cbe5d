import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The cockpit's frame in windows of every size: long errors and the pill, controls kept in
// reach, columns giving way in order, reduced motion, the menu bar, the narrowest stage and
// conversation.
CockpitFrameCase {
    id: testCase
    name: "CockpitLayout"

    // The error's whole message: given less than its width, the pill wraps it; in the header the
    // pill never pushes the controls after it out of the bar.
    Component {
        id: narrowPill
        Item {
            property alias script: script
            property alias pill: pill
            ChatScript { id: script }
            StatePill {
                id: pill
                width: 120
                activity: script.vm.activity
            }
        }
    }
    function test_longErrorWraps() {
        const holder = createTemporaryObject(narrowPill, testCase)
        holder.script.engineStarts = false
        holder.script.signInNow()
        holder.script.vm.input = "faça"
        holder.script.vm.send()
        compare(holder.script.vm.activity.phaseName, "error")
        const label = findChild(holder.pill, "label")
        compare(label.text, "o engine de teste não inicia")
        verify(label.lineCount > 1)
        verify(label.x + label.width <= holder.pill.width - 10)
        verify(holder.pill.height > 2 * label.font.pixelSize)

        const page = makePage(true)
        page.width = 700
        page.script.engineStarts = false
        say(page, "faça")
        const header = part(page, "header")
        compare(findChild(part(page, "statePill"), "label").text, "o engine de teste não inicia")
        waitForRendering(page)
        for (const name of ["statePill", "agendaButton", "permissionsButton", "accountMenu"]) {
            const item = part(page, name)
            tryVerify(() => item.mapToItem(header, item.width, 0).x <= header.width + 0.5,
                      1000, name + " ends at " + item.mapToItem(header, item.width, 0).x + " of " + header.width)
        }
    }

    // Narrow windows: the header's controls and the input bar stay whole and clickable, the plan
    // column narrows, then folds behind a header button, then the conversation narrows.
    readonly property string fourItemPlan: '{"type":"assistant","message":{"content":[{"type":"text","text":"Vou organizar."},{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta","status":"completed"},{"content":"Criar a planilha","status":"in_progress"},{"content":"Conferir os valores","status":"pending"},{"content":"Enviar o resumo","status":"pending"}]}}]}}'
    function steps(count) {
        const uses = []
        for (let i = 1; i <= count; ++i)
            uses.push({ type: "tool_use", id: "b" + i, name: "Bash", input: { command: "echo passo " + i } })
        return JSON.stringify({ type: "assistant", message: { content: uses } })
    }
    // The window at this size, with the page filling it.
    function resize(page, w, h) {
        const window = testCase.Window.window
        testCase.width = w
        testCase.height = h
        window.width = w
        window.height = h
        tryCompare(window, "width", w)
        tryCompare(window, "height", h)
        page.width = w
        page.height = h
        waitForItemPolished(part(page, "header"))
        // The page follows the window's size, so its frame may already be drawn: ask for one more
        // rather than wait for a frame that never comes.
        window.update()
        waitForRendering(page)
    }
    // The deepest item under a point of the window.
    function itemAt(sx, sy) {
        let item = testCase.Window.contentItem
        for (;;) {
            const p = item.mapFromItem(null, sx, sy)
            const child = item.childAt(p.x, p.y)
            if (!child)
                return item
            item = child
        }
    }
    function owns(control, item) {
        for (; item; item = item.parent)
            if (item === control)
                return true
        return false
    }
    // Whole inside the window and its panel, and found by a hit test at its centre and its ends.
    function inReach(page, control, panel, name) {
        verify(control && control.visible, name + " shows")
        const r = control.mapToItem(null, 0, 0, control.width, control.height)
        const window = testCase.Window.window
        verify(r.x >= 0 && r.y >= 0 && r.x + r.width <= window.width && r.y + r.height <= window.height,
               name + " at " + r + " lies outside the window " + window.width + "x" + window.height)
        const q = control.mapToItem(panel, 0, 0, control.width, control.height)
        verify(q.x >= 0 && q.x + q.width <= panel.width + 0.5 && q.y >= 0 && q.y + q.height <= panel.height,
               name + " at " + q + " is cut by its column of width " + panel.width)
        for (const fx of [0.5, 0.1, 0.9]) {
            const hit = itemAt(r.x + r.width * fx, r.y + r.height / 2)
            verify(owns(control, hit), name + " is covered by " + hit + " " + (hit ? hit.objectName : ""))
        }
    }
    function checkReach(page, folded) {
        waitForItemPolished(part(page, "header"))
        const palco = part(page, "palcoPanel")
        const names = ["toggleConversation", "statePill", "agendaButton", "permissionsButton", "accountMenu"]
        if (page.script.vm.activity.isBusy)
            names.push("stopButton")
        if (folded)
            names.push("planButton")
        for (const name of names)
            inReach(page, part(page, name), palco, name)
        verify(!part(page, "planButton").visible || folded, "plan button while the plan is docked")
        // The pill's label never runs into its step count or its time.
        const pill = part(page, "statePill")
        const label = findChild(pill, "label")
        const stepText = findChild(pill, "stepText")
        if (stepText.visible) {
            verify(label.x + label.width <= stepText.x, "label over the step count")
            verify(stepText.mapToItem(pill, stepText.width, 0).x <= pill.width - 10 + 0.5, "step count out of the pill")
        }
        // The conversation's input bar is whole, its buttons in reach.
        const conversa = part(page, "conversaPanel")
        inReach(page, part(page, "inputBar"), conversa, "inputBar")
        for (const name of ["micButton", "sendButton", "composerScroll"])
            inReach(page, part(page, name), conversa, name)
        // The columns tile the width, none over another.
        const plano = part(page, "planoPanel")
        const right = plano.visible ? plano.x - 1 : page.width
        compare(palco.x + palco.width, right)
        compare(part(page, "resizeHandle").x + 8, palco.x)
        verify(palco.width >= 360)
    }

    function test_narrowWindowKeepsTheControlsInReach_data() {
        return [
            { tag: "720x460", w: 720, h: 460 },
            { tag: "900x600", w: 900, h: 600 },
        ]
    }
    function test_narrowWindowKeepsTheControlsInReach(data) {
        const page = makePage(true)
        resize(page, data.w, data.h)
        say(page, "organize minhas contas")
        page.script.feed(fourItemPlan + "\n" + steps(12))
        page.script.advance(83000)
        compare(page.script.vm.plan.rowCount(), 4)
        compare(findChild(part(page, "statePill"), "stepText").text, "· passo 12 de 12")
        tryCompare(part(page, "stopButton"), "opacity", 1)
        waitForItemPolished(part(page, "header"))
        const button = part(page, "planButton")
        verify(button.visible, "the plan folds at " + data.tag)
        verify(!part(page, "planoPanel").visible)
        checkReach(page, true)
        // Folded, it opens over the stage's right side under the header, and closes again.
        compare(button.help, "Plano")
        mouseClick(button)
        const overlay = findChild(part(page, "stage"), "foldedPlan")
        verify(overlay && overlay.visible)
        compare(findChild(overlay, "planRows").count, 4)
        const stage = part(page, "stage")
        const o = overlay.mapToItem(stage, 0, 0, overlay.width, overlay.height)
        verify(o.y >= 0 && o.x + o.width <= stage.width + 0.5)
        checkReach(page, true)
        // A request that waits for the user rises over the open plan, its answers in reach; the
        // columns hold still through the turn's phases (the plan stays folded and open).
        page.script.feed(approvalLine)
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        compare(page.script.vm.activity.phaseName, "waiting")
        const banner = findChild(stage, "approvalBanner")
        tryCompare(banner, "t", 1)
        inReach(page, findChild(banner, "allowButton"), stage, "allowButton")
        inReach(page, findChild(banner, "denyButton"), stage, "denyButton")
        checkReach(page, true)
        verify(findChild(stage, "foldedPlan") === overlay)
        mouseClick(findChild(banner, "allowButton"))
        compare(page.script.responses, ["req-1/tu-1/allow"])
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Pensando no próximo passo."}]}}')
        checkReach(page, true)
        verify(findChild(stage, "foldedPlan") === overlay)
        mouseClick(button)
        tryVerify(() => findChild(part(page, "stage"), "foldedPlan") === null)

        // Wide again, the plan column comes back beside the stage; narrow, it folds again.
        resize(page, 1280, 720)
        tryCompare(part(page, "planoPanel"), "opacity", 1)
        verify(part(page, "planoPanel").visible)
        verify(!part(page, "planButton").visible)
        compare(part(page, "planoPanel").width, 260)
        compare(part(page, "conversaPanel").width, 260)
        checkReach(page, false)
        resize(page, data.w, data.h)
        verify(part(page, "planButton").visible)
        checkReach(page, true)
        mouseClick(part(page, "stopButton"))
        compare(page.script.panics, ["user_pressed_stop"])
    }

    // Every width from the smallest up, idle after a turn (the plan stays) and during one: the
    // plan narrows before it folds, and the conversation narrows only once the plan has folded.
    function test_columnsGiveWayInOrder_data() {
        return [
            { tag: "idle", busy: false },
            { tag: "busy", busy: true },
        ]
    }
    function test_columnsGiveWayInOrder(data) {
        const page = makePage(true)
        page.view.leftWidth = 420
        say(page, "organize")
        page.script.feed(fourItemPlan + "\n" + steps(12))
        page.script.advance(83000)
        if (!data.busy)
            page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        tryCompare(part(page, "stopSlot"), "visible", data.busy)
        tryCompare(part(page, "stopButton"), "opacity", data.busy ? 1 : 0)
        let lastPlan = 0, lastLeft = 0
        for (let w = 720; w <= 1280; w += 40) {
            resize(page, w, 600)
            const plano = part(page, "planoPanel")
            const conversa = part(page, "conversaPanel")
            const folded = part(page, "planButton").visible
            checkReach(page, folded)
            if (folded) {
                verify(lastPlan === 0, "the plan folded again at " + w + " after it was docked")
                verify(conversa.width >= 200 && conversa.width <= 420, "conversation at " + conversa.width)
                verify(conversa.width >= lastLeft)
                lastLeft = conversa.width
            } else {
                verify(plano.visible)
                verify(plano.width >= 220 && plano.width <= 260)
                verify(plano.width >= lastPlan)
                lastPlan = plano.width
                // While the plan is docked the conversation keeps the width it was given.
                compare(conversa.width, 420)
            }
        }
        verify(!part(page, "planButton").visible, "docked at 1280")
    }

    // Given less than its width, an acting pill shortens its label and keeps its step count and
    // time whole; its minimum is its whole width (a long error's is not).
    function test_squeezedPillKeepsItsCount() {
        const holder = createTemporaryObject(narrowPill, testCase)
        holder.script.signInNow()
        holder.script.vm.input = "faça"
        holder.script.vm.send()
        holder.script.feed(steps(12))
        holder.script.advance(83000)
        const pill = holder.pill
        const label = findChild(pill, "label")
        const stepText = findChild(pill, "stepText")
        compare(pill.minimumWidth, pill.implicitWidth)
        pill.width = pill.implicitWidth - 30
        waitForRendering(pill)
        verify(label.truncated)
        compare(label.lineCount, 1)
        verify(label.x + label.width <= stepText.x)
        compare(stepText.text, "· passo 12 de 12")
        const elapsed = findChild(pill, "elapsed").parent
        verify(elapsed.visible)
        verify(elapsed.x + elapsed.width <= pill.width - 10 + 0.5)

        holder.script.engineStarts = false
        holder.script.pressPanicKey()
        holder.script.vm.input = "de novo"
        holder.script.vm.send()
        compare(holder.script.vm.activity.phaseName, "error")
        verify(pill.minimumWidth < pill.implicitWidth)
    }

    function test_reduceMotionShowsAStillSegment() {
        QX.reduceMotion = true
        const page = makePage(true)
        const bar = part(page, "activityBar")
        say(page, "faça")
        tryCompare(bar, "height", 2.5)
        verify(!bar.sweeping)
        const still = findChild(bar, "staticSegment")
        verify(still.visible)
        compare(still.width, bar.width * 0.4)
        verify(!findChild(bar, "segment").visible)
        // Turned off later, no sweep starts for this bar.
        QX.reduceMotion = false
        verify(!bar.sweeping)
    }

    TextMetrics { id: shownText; elide: Text.ElideRight }
    // What a one-line text elided at its end draws, and where that lies in the text.
    function drawn(text) {
        shownText.font = text.font
        shownText.text = text.text
        shownText.elideWidth = text.width - text.leftPadding - text.rightPadding
        const width = Math.min(text.implicitWidth - text.leftPadding - text.rightPadding, shownText.elideWidth)
        const left = text.horizontalAlignment === Text.AlignRight ? text.width - text.rightPadding - width
                                                                   : text.leftPadding
        return { text: shownText.elidedText, left: left, right: left + width }
    }
    // Readable: drawn whole or cut at its end with an ellipsis, some of its letters left, and
    // inside its own cell.
    function readable(text, what) {
        verify(text.visible, what + " shows")
        const d = drawn(text)
        verify(text.text.length > 0 && d.text.length > 0, what + " is empty")
        if (text.truncated) {
            verify(d.text.endsWith("…"), what + " is cut without a mark: " + d.text)
            verify(d.text.length >= 6, what + " keeps only " + d.text)
        } else {
            compare(d.text, text.text, what)
        }
        verify(d.left >= -0.5 && d.right <= text.width + 0.5, what + " leaves its cell")
        return d
    }

    // In the narrowest stage the cockpit gives (the smallest window, the conversation as wide as
    // it may be), the folder card keeps every file name readable and no two columns touch.
    function test_narrowestStageKeepsTheFileNames() {
        const page = makePage(true)
        resize(page, 720, 460)
        page.view.leftWidth = 520
        const folder = page.script.makeFolder("Contas", folderEntries)
        verify(folder !== "")
        say(page, "liste minhas contas")
        page.script.feed(use("ls", "Bash", { command: "ls " + folder }) + "\n" + result("ls", "a\nb"))
        const card = cardAt(page, 0)
        tryCompare(card, "cardKind", "finder")
        const finder = card.view
        tryCompare(finder.listing, "totalCount", folderEntries.length)
        waitForRendering(page)
        // The stage is as narrow as the cockpit lets it be: any narrower and its header's controls
        // would not fit.
        const frame = findChild(page.view, "cockpitLoader").item
        compare(part(page, "palcoPanel").width, frame.stageNeed)
        verify(finder.width < 640, "card " + finder.width)
        checkFileColumns(finder, folderEntries.length)
        // The kind gives way first.
        verify(!findChild(finder, "headerKind").visible)
    }
    function checkFileColumns(finder, rows) {
        const cells = ["name", "modified", "size", "kindLabel"]
        for (let i = 0; i < rows; ++i) {
            const row = findChild(finder, "fileRow" + i)
            const name = findChild(row, "name")
            const d = readable(name, "name " + i)
            const glyph = findChild(row, "glyph")
            verify(glyph.mapToItem(row, glyph.width, 0).x <= name.mapToItem(row, d.left, 0).x, "the icon runs into name " + i)
            let right = name.mapToItem(row, d.right, 0).x
            for (let c = 1; c < cells.length; ++c) {
                const cell = findChild(row, cells[c])
                if (!cell.visible)
                    continue
                const e = readable(cell, cells[c] + " " + i)
                const left = cell.mapToItem(row, e.left, 0).x
                verify(left - right >= 4, cells[c] + " " + i + " touches the column before it (" + (left - right) + ")")
                right = cell.mapToItem(row, e.right, 0).x
            }
            verify(right <= row.width - 12 + 0.5, "row " + i + " runs out of the card")
        }
    }

    // The queue note in the narrowest conversation the cockpit gives (the smallest window, the
    // plan folded, the column dragged to its least): cut at its end with an ellipsis, inside the
    // column.
    function test_queueNoteInTheNarrowestConversation() {
        const page = makePage(true)
        resize(page, 720, 460)
        page.view.leftWidth = 200
        say(page, "organize minhas contas")
        page.script.feed(fourItemPlan)
        say(page, "e mande o resumo")
        const conversa = part(page, "conversaPanel")
        tryVerify(() => part(page, "planButton").visible)
        const note = part(page, "queueNote")
        verify(note.visible)
        const text = findChild(note, "queueText")
        verify(text.truncated, "the note fits in " + conversa.width)
        const d = readable(text, "queue note")
        verify(d.text.startsWith("1 na fila"))
        verify(text.mapToItem(conversa, text.width, 0).x <= conversa.width - 10 + 0.5, "the note leaves the column")
        // Wide again, the note is whole.
        resize(page, 1200, 700)
        page.view.leftWidth = 420
        tryVerify(() => !text.truncated)
        compare(readable(text, "queue note").text, "1 na fila — atendo assim que terminar a atual")
    }
}
