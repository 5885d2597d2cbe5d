import QtQuick
import QtQuick.Window
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A signed-in cockpit after a finished turn, with its steps on the stage and its plan shown,
// draws no frame once its transitions have ended: nothing animates on an idle window.
IdleCockpitCase {
    id: testCase
    name: "CockpitIdle"

    function finishedTurn(narrow) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        if (narrow)
            page.width = 720
        page.script.signInNow()
        page.script.vm.input = "organize minhas contas"
        page.script.vm.send()
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Vou listar a pasta."},{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta","status":"completed"},{"content":"Somar os valores","status":"completed"}]}},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"sudo rm -rf /tmp/velho"}}]}}\n'
                         + '{"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"t1","input":{"command":"sudo rm -rf /tmp/velho"}}}\n')
        // The counter sees the busy bar's sweep.
        const busyFrames = frames
        tryVerify(() => frames > busyFrames + 3)
        tryVerify(() => findChild(page.view, "allowButton") !== null)
        mouseClick(findChild(page.view, "allowButton"))
        page.script.feed('{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"luz.pdf\\nagua.pdf"}]}}\n'
                         + '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Pronto: **duas**"}}}\n')
        tryVerify(() => findChild(page.view, "caret") !== null)
        page.script.advance(3000)
        page.script.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":" contas."}}}\n'
                         + '{"type":"stream_event","event":{"type":"message_stop"}}\n'
                         + '{"type":"assistant","message":{"content":[{"type":"text","text":"Pronto: **duas** contas."}]}}\n'
                         + '{"type":"result","subtype":"success","is_error":false}\n')
        tryCompare(page.script.vm.activity, "phaseName", "done")
        verify(page.script.vm.lastRunSummary !== undefined)
        tryVerify(() => findChild(page.view, "runSummaryRow") !== null
                        && findChild(page.view, "runSummaryRow").visible)
        if (narrow) {
            // Too narrow for the plan column: the plan is folded, and opened over the stage.
            const button = findChild(page.view, "planButton")
            tryVerify(() => button.visible)
            mouseClick(button)
            tryVerify(() => findChild(page.view, "foldedPlan") !== null)
            return page
        }
        tryVerify(() => findChild(page.view, "planoPanel") !== null
                        && findChild(page.view, "planoPanel").visible)
        return page
    }

    function test_idleCockpitDrawsNoFrames_data() {
        return [
            { tag: "light", appearance: QX.Light },
            { tag: "dark", appearance: QX.Dark },
            { tag: "narrow, plan folded and open", appearance: QX.Light, narrow: true },
        ]
    }

    function test_idleCockpitDrawsNoFrames(data) {
        QX.appearance = data.appearance
        const page = finishedTurn(!!data.narrow)
        waitForRendering(page.view)
        settle()
        frames = 0
        wait(1000)
        compare(frames, 0, "frames drawn by an idle cockpit")
        QX.appearance = QX.Light
    }

    // Many screens of conversation, scrolled to the newest message: the rows far above are let go
    // (the first one too), and once its transitions end the window draws nothing.
    function test_longConversationLetsGoAndSettles() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        page.script.signInNow()
        const paragraph = "Uma frase comprida o bastante para ocupar boa parte da largura da coluna. ".repeat(10)
        const answer = JSON.stringify({ type: "assistant", message: { content: [
            { type: "text", text: (paragraph + "\n\n").repeat(5) } ] } })
        for (let i = 0; i < 10; ++i) {
            page.script.vm.input = "pergunta " + i
            page.script.vm.send()
            page.script.feed(answer + "\n" + '{"type":"result","subtype":"success","is_error":false}\n')
            tryCompare(page.script.vm.activity, "phaseName", "done")
            page.script.advance(3000)
            waitForRendering(page.view)
        }
        const list = findChild(page.view, "messageList")
        const last = list.count - 1
        tryVerify(() => findChild(list, "message" + last) !== null)
        settle()
        verify(list.contentHeight > 10 * list.height, "the conversation spans many screens")
        compare(findChild(list, "message0"), null, "the first message's row is still built")
        frames = 0
        wait(1000)
        compare(frames, 0, "frames drawn after a long conversation settled")
    }

    // A long answer of blocks of every height, of which only those in sight are built: wherever
    // the conversation rests, the window settles and draws nothing (building the blocks at the
    // edge of the sight must not change what is in sight).
    function test_longAnswerSettlesWhereverItRests() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        page.script.signInNow()
        const markers = ["> ", "- ", "* ", "1. ", "+ "]
        let text = ""
        for (let i = 0; text.length < 19000; ++i) {
            for (let d = 0; d <= i % 24; ++d)
                text += markers[(i + d) % 5]
            text += "item " + i + (i % 7 === 0 ? " " + "palavra ".repeat(30) : "") + "\n"
        }
        page.script.vm.input = "liste tudo"
        page.script.vm.send()
        page.script.feed(JSON.stringify({ type: "assistant", message: { content: [{ type: "text", text: text }] } })
                         + "\n" + '{"type":"result","subtype":"success","is_error":false}\n')
        tryCompare(page.script.vm.activity, "phaseName", "done")
        page.script.advance(3000)
        const list = findChild(page.view, "messageList")
        tryVerify(() => findChild(page.view, "blocks") !== null)
        verify(findChild(page.view, "blocks").count > 100)
        for (let stop = 0; stop <= 4; stop += 2) {
            if (stop > 0)
                list.contentY = list.originY + (list.contentHeight - list.height) * (4 - stop) / 4
            settle()
            frames = 0
            wait(1000)
            compare(frames, 0, "frames drawn with the conversation resting at " + list.contentY)
        }
    }
}
