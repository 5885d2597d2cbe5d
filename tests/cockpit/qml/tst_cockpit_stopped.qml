import QtQuick
import QtQuick.Window
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A turn under way, stopped in each way the user or the engine stops it, leaves a window that
// draws nothing.
IdleCockpitCase {
    id: testCase
    name: "CockpitStopped"

    // A turn under way, then stopped in each way the user or the engine stops it: once the
    // transcript has said so, the window draws nothing more (no step card's glyph or timer, no
    // caret, no sweep).
    function test_stoppedTurnDrawsNoFrames_data() {
        return [
            { tag: "Parar", approval: false, stop: page => page.script.vm.stop() },
            { tag: "Parar during an approval", approval: true, stop: page => page.script.vm.stop() },
            { tag: "panic key", approval: true, stop: page => page.script.pressPanicKey() },
            { tag: "engine exit", approval: false, stop: page => page.script.endEngine(false) },
            { tag: "sign-out", approval: true, stop: page => page.script.vm.signOut() },
        ]
    }

    function test_stoppedTurnDrawsNoFrames(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        page.script.signInNow()
        page.script.vm.input = "organize minhas contas"
        page.script.vm.send()
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Vou listar a pasta."},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"sudo rm -rf /tmp/velho"}}]}}\n')
        if (data.approval) {
            page.script.feed('{"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"t1","input":{"command":"sudo rm -rf /tmp/velho"}}}\n')
            tryVerify(() => findChild(page.view, "allowButton") !== null)
        } else {
            page.script.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Listando"}}}\n')
            tryVerify(() => findChild(page.view, "caret") !== null)
        }
        page.script.vm.input = "e depois some"
        page.script.vm.send()
        tryVerify(() => findChild(page.view, "runningGlyph") !== null)
        const busyFrames = frames
        tryVerify(() => frames > busyFrames + 3)

        data.stop(page)
        tryCompare(page.script.vm.activity, "phaseName", "idle")
        const texts = page.script.messageTexts()
        const stopped = data.tag === "engine exit" ? "O engine encerrou; a execução foi interrompida."
                                                    : "Execução interrompida."
        compare(texts.filter(t => t === stopped).length, 1)
        compare(texts.filter(t => t === "1 pedido na fila foi descartado").length, 1)
        waitForRendering(page.view)
        settle()
        frames = 0
        wait(1000)
        compare(frames, 0, "frames drawn after the turn was stopped")
    }
}
