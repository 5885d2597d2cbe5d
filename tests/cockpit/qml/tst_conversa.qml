import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0
import Vusk.TestSupport 1.0

// The conversation and plan columns over the real conversation model, fed recorded engine lines.
Item {
    id: top
    width: 420
    height: 640
    visible: true

    Component {
        id: scene
        Item {
            property alias script: script
            property alias panel: panel
            property alias plan: plan
            property alias dictation: dictation
            anchors.fill: parent
            ChatScript { id: script }
            ScriptedDictation { id: dictation }
            ConversaPanel {
                id: panel
                width: 300
                height: parent.height
                vm: script.vm
                dictation: dictation
            }
            PlanoPanel {
                id: plan
                x: 300
                width: 120
                height: parent.height
                vm: script.vm
            }
        }
    }
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: scene
    }

    SignalSpy {
        id: changes
        signalName: "dataChanged"
    }

    TestCase {
        id: tc
        name: "Conversa"
        when: windowShown

        property var s
        property var vm
        property var list
        property var composer

        function fixture(name) {
            return Qt.resolvedUrl("../fixtures/" + name).toString().replace("file://", "")
        }

        function init() {
            loader.active = false
            loader.active = true
            s = loader.item.script
            vm = s.vm
            list = findChild(loader.item.panel, "messageList")
            composer = findChild(loader.item.panel, "composer")
            s.signInNow()
        }

        // The row of the n-th message of the list (0 is the sign-in notice).
        function message(n) {
            return findChild(list, "message" + n)
        }
        function trailing() {
            return findChild(list, "trailingRow")
        }
        function scrolling() {
            return findChild(list, "scrollAnimation").running
        }
        function type(text) {
            composer.forceActiveFocus()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_wholeTurn() {
            type("Liste")
            keyClick(Qt.Key_Return)
            compare(s.userMessages, ["Liste"])
            compare(vm.input, "")
            compare(composer.text, "")
            tryVerify(() => message(1) !== null)
            compare(findChild(message(1), "promptText").text, "Liste")

            // Busy with nothing streamed: the working row.
            const working = findChild(trailing(), "thinkingBubble")
            tryCompare(working, "opacity", 1)
            compare(findChild(working, "phaseText").text, "Pensando…")

            verify(s.feedFile(fixture("turn_markdown.jsonl")))
            // Streamed text: inline rich text with the caret, no working row, no copy button.
            tryVerify(() => message(2) !== null)
            const streaming = findChild(message(2), "streamingText")
            verify(streaming !== null)
            // One text per paragraph.
            const shown = () => {
                let all = ""
                for (let i = 0; i < streaming.children.length; ++i) {
                    const chunk = streaming.children[i]
                    if (chunk.objectName === "streamingChunk")
                        all += chunk.getText(0, chunk.length) + "\n"
                }
                return all
            }
            tryVerify(() => shown().indexOf("Encontrei um arquivo:") >= 0)
            verify(shown().indexOf("## Arquivos") >= 0)
            verify(findChild(message(2), "caret").visible)
            verify(findChild(message(2), "copyButton") === null)
            tryCompare(working, "opacity", 0)

            s.advance(42000)
            verify(s.feedFile(fixture("turn_markdown_end.jsonl")))
            // Finished: the Markdown view and the copy button, then the summary row.
            tryVerify(() => findChild(message(2), "finishedAnswer") !== null)
            const answer = findChild(message(2), "markdownMessage")
            verify(answer !== null)
            tryCompare(answer, "text", "## Arquivos\n\nEncontrei **um** arquivo:\n\n- `relatorio.pdf`")
            verify(findChild(message(2), "caret") === null)
            // The copy puts the Markdown source on the clipboard, markers included.
            const copy = findChild(message(2), "copyButton")
            compare(copy.help, "Copiar texto")
            mouseClick(copy)
            compare(Clipboard.text(), "## Arquivos\n\nEncontrei **um** arquivo:\n\n- `relatorio.pdf`")
            compare(copy.text, "Copiado")
            const summary = findChild(trailing(), "runSummaryRow")
            tryCompare(summary, "opacity", 1)
            compare(findChild(summary, "summaryText").text, "Concluída · 1 ação · 42s")
        }

        function test_workingRowByPhase() {
            type("Apague")
            keyClick(Qt.Key_Return)
            const working = findChild(trailing(), "thinkingBubble")
            tryCompare(working, "opacity", 1)
            const text = findChild(working, "phaseText")
            const fill = findChild(working, "bubble")
            verify(findChild(working, "dots").visible)
            compare(text.color, QX.orangeInk)
            compare(fill.color, QX.orangeBg)

            // A tool step with a label too long for the row: one line, elided in the middle.
            s.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"computer","input":{"action":"type","text":"Prezados, segue em anexo o relatório mensal das contas da casa"}}]}}')
            tryCompare(working, "phase", "acting")
            compare(text.text, 'Trabalhando — computer.type "Prezados, segue em anexo o relatório mensal das contas da casa"')
            verify(findChild(working, "liveDot").visible)
            compare(text.lineCount, 1)
            verify(text.truncated)
            verify(working.width >= fill.width)

            // Waiting for an approval is busy: the row stays, in blue, with the shield.
            verify(s.feedFile(fixture("../../conversation/fixtures/turn_approval.jsonl")))
            tryCompare(working, "phase", "waiting")
            compare(working.opacity, 1)
            compare(text.text, "Aguardando sua confirmação")
            compare(text.color, QX.blue)
            compare(fill.color, QX.blueBg)
            verify(findChild(working, "shield").visible)
            verify(!findChild(working, "liveDot").visible)

            // In a narrow column the text wraps inside the row: the bubble never passes its edge.
            loader.item.panel.width = 180
            verify(text.lineCount > 1)
            verify(fill.width <= working.width, fill.width + " > " + working.width)
        }

        function test_aStreamedMessageStillEmptyShowsTheCaretAndTheWorkingRow() {
            type("Oi")
            keyClick(Qt.Key_Return)
            s.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":""}}}')
            const working = findChild(trailing(), "thinkingBubble")
            tryCompare(working, "opacity", 1)
            if (message(2) !== null) {
                verify(findChild(message(2), "caret") !== null)
                verify(!findChild(message(2), "streamingText").visible)
            }
        }

        function test_keys() {
            // Shift+Return adds a line; Ctrl+Return sends.
            type("um")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            type("dois")
            compare(vm.input, "um\ndois")
            compare(s.userMessages, [])
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(s.userMessages, ["um\ndois"])
            tryVerify(() => message(1) !== null)
            // The prompt keeps its line breaks and shows markup as typed.
            compare(findChild(message(1), "promptText").text, "um\ndois")

            // Blanks only: the button is disabled and Return sends nothing.
            const send = findChild(loader.item.panel, "sendButton")
            type("  ")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            verify(!send.enabled)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(s.userMessages, ["um\ndois"])
            compare(vm.input, "  \n")

            // Busy does not disable the button; its help says the prompt goes to the queue.
            compare(send.help, "Adicionar à fila")
            type("x")
            verify(send.enabled)
            mouseClick(send)
            compare(vm.pendingQueue.length, 1)
        }

        function test_anyModifierButShiftSends_data() {
            return [{ tag: "Ctrl", mod: Qt.ControlModifier }, { tag: "Alt", mod: Qt.AltModifier },
                    { tag: "Super", mod: Qt.MetaModifier }, { tag: "keypad Enter", mod: Qt.NoModifier, key: Qt.Key_Enter }]
        }
        function test_anyModifierButShiftSends(data) {
            type("oi")
            keyClick(data.key !== undefined ? data.key : Qt.Key_Return, data.mod)
            compare(s.userMessages, ["oi"])
            compare(composer.text, "")
        }

        function test_theFieldGrowsToEightLinesThenScrolls() {
            const field = findChild(loader.item.panel, "composerScroll")
            compare(field.height, 52)
            type("1")
            for (let i = 2; i <= 8; ++i) {
                keyClick(Qt.Key_Return, Qt.ShiftModifier)
                type(String(i))
            }
            const eight = field.height
            verify(eight > 52)
            compare(field.contentHeight, eight)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            type("9")
            compare(field.height, eight)
            verify(field.contentHeight > field.height)
            // The cursor's line is kept in view.
            tryVerify(() => field.contentY > 0)
        }

        function test_markupInAPromptIsShownLiterally() {
            type("<b>oi</b> **x**")
            keyClick(Qt.Key_Return)
            tryVerify(() => message(1) !== null)
            const prompt = findChild(message(1), "promptText")
            compare(prompt.textFormat, TextEdit.PlainText)
            compare(prompt.getText(0, prompt.length), "<b>oi</b> **x**")
        }

        // A huge prompt shows its beginning, with a line that says how much is left out inside the
        // bubble; "Copiar" copies all of it.
        function test_aHugePromptIsBounded() {
            const prompt = "x".repeat(30000)
            vm.input = prompt
            vm.send()
            tryVerify(() => message(1) !== null)
            const shown = findChild(message(1), "promptText")
            compare(shown.length, 20000)
            const notice = findChild(message(1), "promptNotice")
            verify(notice.visible)
            compare(notice.text, "… 10.000 caracteres não mostrados")
            verify(notice.mapToItem(null, 0, notice.height).y <= findChild(message(1), "bubbleFill").mapToItem(null, 0, 0).y
                   + findChild(message(1), "bubbleFill").height)
            tryVerify(() => !scrolling())
            list.positionViewAtEnd()
            Clipboard.setText("antes")
            mouseClick(findChild(message(1), "copyButton"))
            tryVerify(() => Clipboard.text() === prompt)
        }

        function test_queueNote() {
            const note = findChild(loader.item.panel, "queueNote")
            verify(!note.visible)
            type("primeiro")
            keyClick(Qt.Key_Return)
            compare(findChild(loader.item.panel, "sendButton").help, "Adicionar à fila")
            type("segundo")
            keyClick(Qt.Key_Return)
            verify(note.visible)
            compare(findChild(note, "queueText").text, "1 na fila — atendo assim que terminar a atual")
            type("terceiro")
            keyClick(Qt.Key_Return)
            compare(findChild(note, "queueText").text, "2 na fila — atendo assim que terminar a atual")
            vm.stop()
            verify(!note.visible)
        }

        function test_planFollowsTheModel() {
            const rows = findChild(loader.item.plan, "planRows")
            compare(findChild(loader.item.plan, "headerTitle").text, "PLANO")
            compare(findChild(loader.item.panel, "headerTitle").text, "CONVERSA")
            type("Organize")
            keyClick(Qt.Key_Return)
            s.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar","status":"completed"},{"content":"Ler os boletos","status":"in_progress"},{"content":"Criar a planilha","status":"pending"}]}}]}}')
            tryCompare(rows, "count", 3)
            // The list builds its rows when it lays itself out.
            tryVerify(() => findChild(loader.item.plan, "planRow2") !== null)
            const done = findChild(loader.item.plan, "planRow0")
            const active = findChild(loader.item.plan, "planRow1")
            const pending = findChild(loader.item.plan, "planRow2")
            verify(findChild(done, "markDone").visible)
            verify(findChild(done, "planText").font.strikeout)
            compare(findChild(done, "planText").color, QX.muted)
            verify(findChild(active, "markActive").visible)
            compare(findChild(active, "planText").font.weight, Font.DemiBold)
            // The number is the position in the whole list.
            compare(findChild(pending, "markNumber").text, "3")
            compare(findChild(pending, "planText").color, QX.text)

            // A new write changes rows in place.
            s.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"TodoWrite","input":{"todos":[{"content":"Listar","status":"completed"},{"content":"Ler os boletos","status":"completed"}]}}]}}')
            tryCompare(rows, "count", 2)
            verify(findChild(loader.item.plan, "planRow1") === active)
            tryVerify(() => findChild(active, "markDone").visible && !findChild(active, "markActive").visible)

            // A new turn empties the plan.
            s.feed('{"type":"result","subtype":"success","is_error":false}')
            s.advance(3000)
            type("Outra")
            keyClick(Qt.Key_Return)
            tryCompare(rows, "count", 0)
        }

        // A huge answer shows its beginning and the line that says how much was left out, while it
        // streams and once finished; "Copiar" still copies all of it.
        function test_aHugeAnswerIsBounded() {
            type("Escreva muito")
            keyClick(Qt.Key_Return)
            const huge = "a".repeat(30000)
            s.feed(JSON.stringify({type: "stream_event", event: {type: "content_block_delta",
                                   delta: {type: "text_delta", text: huge}}}))
            tryVerify(() => message(2) !== null && findChild(message(2), "streamingNotice") !== null)
            const streamed = findChild(message(2), "streamingNotice")
            // One paragraph: 4,000 characters shown of it.
            tryCompare(streamed, "text", "Resposta longa: 26.000 caracteres não mostrados — use Copiar para ver tudo")
            verify(streamed.visible)

            const text = huge + "\n\n" + "b".repeat(500000)
            s.feed(JSON.stringify({type: "assistant", message: {content: [{type: "text", text: text}]}}))
            s.feed('{"type":"result","subtype":"success","is_error":false}')
            tryVerify(() => findChild(message(2), "finishedAnswer") !== null)
            const answer = findChild(message(2), "markdownMessage")
            // The view is handed only the beginning, never the whole text.
            tryCompare(answer, "text", huge.slice(0, 20000))
            tryCompare(answer, "textOmitted", 510002)
            // The answer's end in sight (only the blocks in sight are built).
            tryVerify(() => !scrolling())
            list.positionViewAtEnd()
            const blocks = findChild(answer, "blocks")
            const notices = () => {
                const texts = []
                for (let i = 0; i < blocks.count; ++i) {
                    const block = blocks.itemAt(i).block
                    if (block && block.objectName === "longNotice")
                        texts.push(block.text)
                }
                return texts
            }
            // The paragraph cut to 4,000, then the whole message cut at 20,000.
            tryVerify(() => notices().length === 2)
            compare(notices(), ["Resposta longa: 16.000 caracteres não mostrados — use Copiar para ver tudo",
                                "Resposta longa: 510.002 caracteres não mostrados — use Copiar para ver tudo"])
            // Clicked where it is once the answer's end has its measured height.
            const copy = findChild(message(2), "copyButton")
            tryVerify(() => {
                list.positionViewAtEnd()
                const y = copy.mapToItem(list, 0, 0).y
                return y >= 0 && y + copy.height <= list.height
            })
            Clipboard.setText("antes")
            mouseClick(copy)
            tryVerify(() => Clipboard.text() === text)
        }

        // The blocks of the answer in sight, in the answer's coordinates, and whether they cover
        // all of it that is in sight without a gap or an overlap.
        function blocksInSight(answer) {
            const blocks = findChild(answer, "blocks")
            const at = answer.mapToItem(list, 0, 0).y
            const from = Math.max(0, -at)
            const to = Math.min(answer.height, list.height - at)
            const built = []
            for (let i = 0; i < blocks.count; ++i) {
                const block = blocks.itemAt(i).block
                if (block)
                    built.push({index: i, top: block.mapToItem(answer, 0, 0).y, bottom: block.mapToItem(answer, 0, block.height).y})
            }
            built.sort((a, b) => a.top - b.top)
            let covered = from
            let ok = to <= from
            for (let k = 0; k < built.length && !ok; ++k) {
                const b = built[k]
                if (k > 0 && (b.index !== built[k - 1].index + 1 || Math.abs(b.top - built[k - 1].bottom - 8) > 1))
                    return {ok: false, built: built.length, why: "blocks " + built[k - 1].index + " and " + b.index + " are not 8 apart"}
                if (b.bottom < covered)
                    continue
                if (b.top > covered + 9)
                    return {ok: false, built: built.length, why: "nothing at " + covered}
                covered = b.bottom
                ok = covered >= to - 1
            }
            return {ok: ok, built: built.length, why: ok ? "" : "covered up to " + covered + " of " + to,
                    first: built.length > 0 ? built[0] : null, last: built.length > 0 ? built[built.length - 1] : null}
        }

        // Of a long answer only the blocks in sight are built, wherever the conversation is
        // scrolled to, step by step or at a jump; they sit 8 apart from the answer's top to its end.
        function test_aLongAnswerBuildsOnlyTheBlocksInSight() {
            type("Escreva muito")
            keyClick(Qt.Key_Return)
            let text = ""
            let kinds = 0
            for (let i = 0; text.length < 17000; ++i, ++kinds) {
                if (i % 9 === 4)
                    text += "```\nlinha " + i + "\noutra\n```\n\n"
                else if (i % 9 === 7)
                    text += "- item " + i + "\n- mais um\n\n"
                else
                    text += "Parágrafo " + i + " " + "palavra ".repeat((i * 7) % 40) + "\n\n"
            }
            s.feed(JSON.stringify({type: "assistant", message: {content: [{type: "text", text: text}]}}))
            s.feed('{"type":"result","subtype":"success","is_error":false}')
            tryVerify(() => findChild(message(2), "finishedAnswer") !== null)
            const answer = findChild(message(2), "markdownMessage")
            const blocks = findChild(answer, "blocks")
            compare(blocks.count, kinds)
            tryVerify(() => !scrolling())

            // The blocks in sight once the view has settled, with `also` true of them.
            const check = (also) => {
                let sight
                tryVerify(() => (sight = blocksInSight(answer)).ok && (!also || also(sight)), 5000,
                          JSON.stringify(blocksInSight(answer)))
                verify(sight.built < 40, "built " + sight.built + " of " + kinds)
                return sight
            }
            const atEnd = sight => sight.last.index === kinds - 1 && Math.abs(sight.last.bottom - answer.height) <= 1
            const atTop = sight => sight.first.index === 0 && Math.abs(sight.first.top) <= 1
            // The glide lands on the answer's end, and stays there while the blocks it built there
            // replace their estimated heights: the last block closes the answer.
            check(atEnd)
            // Sent to the end from elsewhere (asked again while the heights above are still
            // estimates), the same.
            const toEnd = () => check(sight => {
                list.positionViewAtEnd()
                return atEnd(sight)
            })

            // Upwards a half screen at a time, to the top; then down again.
            for (let step = 0; step < 100 && list.contentY > list.originY - list.topMargin; ++step) {
                list.contentY = Math.max(list.originY - list.topMargin, list.contentY - list.height / 2)
                check()
            }
            check(atTop)
            for (let step = 0; step < 6; ++step) {
                list.contentY += list.height / 2
                check()
            }
            // Jumps to the end and back to the top.
            toEnd()
            check(sight => {
                list.positionViewAtBeginning()
                return atTop(sight)
            })
        }

        // The plan shows its first items with a line for the rest, each text cut to its bound;
        // only the rows in sight are built.
        function test_aHugePlanIsBoundedAndVirtualised() {
            type("Planeje")
            keyClick(Qt.Key_Return)
            const todos = [{content: "x".repeat(200000), status: "in_progress"}]
            for (let i = 1; i < 10001; ++i)
                todos.push({content: "Tarefa " + i, status: "pending"})
            s.feed(JSON.stringify({type: "assistant", message: {content: [{type: "tool_use", id: "t0",
                                   name: "TodoWrite", input: {todos: todos}}]}}))
            const rows = findChild(loader.item.plan, "planRows")
            tryCompare(rows, "count", LongText.planItems)
            compare(findChild(loader.item.plan, "planHidden").text, "… 9.501 itens não mostrados")
            tryVerify(() => findChild(loader.item.plan, "planRow0") !== null)
            const first = findChild(loader.item.plan, "planRow0")
            compare(findChild(first, "planText").text, "x".repeat(LongText.planItemChars))
            compare(findChild(first, "planOmitted").text, "… 199.500 caracteres não mostrados")
            let built = 0
            for (let i = 0; i < LongText.planItems; ++i)
                if (findChild(rows, "planRow" + i) !== null)
                    ++built
            verify(built > 0 && built < 60, "rows built: " + built)
        }

        function test_scrollRule() {
            // Enough queued prompts to overflow the list; each new one scrolls to the end.
            type("primeiro pedido")
            keyClick(Qt.Key_Return)
            for (let i = 0; i < 12; ++i) {
                type("pedido " + i)
                keyClick(Qt.Key_Return)
            }
            // The newest message's bottom edge at the bottom of the visible area.
            const atEnd = n => !scrolling() && message(n) !== null
                        && Math.abs(message(n).mapToItem(list, 0, message(n).height).y - list.height) < 1
            verify(list.contentHeight > list.height)
            tryVerify(() => atEnd(13))

            // A message growing does not scroll.
            list.contentY = list.originY - list.topMargin
            const y0 = list.contentY
            vm.stop()
            s.advance(3000)
            const count = list.count
            type("agora")
            keyClick(Qt.Key_Return)
            tryVerify(() => list.count === count + 1)
            tryVerify(() => atEnd(count))
            const y1 = list.contentY
            verify(y1 > y0)
            // The answer's first piece is a new message (it scrolls); the next pieces only grow it.
            s.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"início\\n"}}}')
            tryVerify(() => list.count === count + 2 && atEnd(count + 1))
            list.contentY = y0
            changes.target = findChild(loader.item.panel, "messageModel")
            changes.clear()
            for (let i = 0; i < 20; ++i)
                s.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"linha ' + i + '\\n"}}}')
            // The growth reaches the list as one change, and leaves the scroll position.
            changes.wait()
            wait(50)
            compare(changes.count, 1)
            compare(list.contentY, y0)
        }

        // A finished turn: the prompt, a long answer (taller than the column) and the result.
        function finishedTurn(n) {
            vm.input = "pergunta " + n
            vm.send()
            let answer = "Resposta " + n + ":"
            for (let i = 0; i < 40; ++i)
                answer += "\\n\\n- linha " + i + " da resposta"
            s.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"' + answer + '"}]}}')
            s.feed('{"type":"result","subtype":"success","is_error":false}')
            s.advance(3000)
        }

        // Following the newest message builds only the new rows: the rows already in view are
        // neither rebuilt nor built twice on the way, however long the conversation is.
        function test_aTurnBuildsOnlyItsOwnRows() {
            const atEnd = () => !scrolling() && message(list.count - 1) !== null
                        && Math.abs(message(list.count - 1).mapToItem(list, 0, message(list.count - 1).height).y - list.height) < 1
            for (let i = 0; i < 6; ++i)
                finishedTurn(i)
            tryVerify(() => list.count === 13 && atEnd())
            for (let turn = 6; turn < 9; ++turn) {
                const before = list.rowsMade
                finishedTurn(turn)
                tryVerify(() => list.count === 2 * turn + 3 && atEnd())
                compare(list.rowsMade - before, 2, "turn " + turn)
            }
        }

        function test_aColumnBuiltOverALongConversationStartsAtTheTop() {
            for (let i = 0; i < 14; ++i) {
                type("pedido " + i)
                keyClick(Qt.Key_Return)
            }
            const other = createTemporaryQmlObject('import Vusk.Cockpit; ConversaPanel { width: 300; height: 400 }', top)
            other.vm = vm
            const otherList = findChild(other, "messageList")
            verify(otherList.contentHeight > otherList.height)
            wait(50)
            verify(!findChild(other, "scrollAnimation").running)
            compare(otherList.contentY, otherList.originY - otherList.topMargin)
        }

        function test_dictation() {
            const d = loader.item.dictation
            const mic = findChild(loader.item.panel, "micButton")
            compare(mic.help, "Ditar por voz")
            type("Abra")
            mouseClick(mic)
            verify(d.isRecording)
            compare(mic.help, "Parar ditado")
            compare(mic.symbol, "mic.fill")
            d.hear("o terminal")
            compare(vm.input, "Abra o terminal")
            d.hear("o terminal agora")
            compare(vm.input, "Abra o terminal agora")
            // Return stops the dictation and sends what was gathered; a later result writes nothing.
            composer.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!d.isRecording)
            compare(s.userMessages, ["Abra o terminal agora"])
            d.hear("mais")
            compare(vm.input, "")

            // From an empty composer: the transcript alone.
            mouseClick(mic)
            compare(composer.placeholderText, "Ouvindo… fale seu pedido")
            d.hear("oi")
            compare(vm.input, "oi")
            mouseClick(mic)
            verify(!d.isRecording)
            compare(vm.input, "oi")
        }

        function test_theDefaultDictationNeverRecords() {
            const bar = Qt.createQmlObject('import Vusk.Cockpit; UnavailableDictation {}', top)
            verify(!bar.available)
            bar.toggle()
            verify(!bar.isRecording)
            bar.destroy()
        }
    }
}
