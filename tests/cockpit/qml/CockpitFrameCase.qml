import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// What the cockpit frame's tests share: the cockpit over the real conversation model driven by
// recorded engine lines, its parts found by name, and the window put back after each test.
TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 1200
    height: 700

    readonly property string approvalLine: '{"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"tu-1","input":{"command":"sudo rm -rf /tmp/velho"}}}'
    readonly property string planLine: '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar","status":"in_progress"}]}}]}}'

    Component {
        id: pageComponent
        Item {
            property alias script: script
            property alias view: view
            width: testCase.width
            height: testCase.height
            ChatScript { id: script }
            CockpitView {
                id: view
                anchors.fill: parent
                vm: script.vm
            }
        }
    }

    function makePage(signedIn) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        if (signedIn)
            page.script.signInNow()
        waitForRendering(page)
        return page
    }
    function part(page, name) {
        return findChild(page.view, name)
    }
    function say(page, text) {
        page.script.vm.input = text
        page.script.vm.send()
    }
    function clickItem(item) {
        verify(item, "item to click")
        verify(item.visible)
        mouseClick(item)
    }

    // The stage's feed and its card for step `index`, built and laid out.
    function feedOf(page) {
        return findChild(part(page, "stage"), "stageContent").item
    }
    function cardAt(page, index) {
        const feed = feedOf(page)
        feed.list.positionViewAtIndex(index, ListView.Beginning)
        tryVerify(() => feed.list.itemAtIndex(index) !== null, 2000, "no card " + index)
        return findChild(feed.list.itemAtIndex(index), "stepCard")
    }
    function use(id, name, input) {
        return JSON.stringify({ type: "assistant", message: { content: [{ type: "tool_use", id: id, name: name, input: input }] } })
    }
    function result(id, text) {
        return JSON.stringify({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: id, content: text }] } })
    }

    readonly property var folderEntries: [
        { name: "Comprovantes de pagamento de anos anteriores", folder: true },
        { name: "Declaração de imposto de renda 2024 — versão final revisada pelo contador.pdf", bytes: 70 },
        { name: "Orçamento familiar de 2025 com as contas da casa e do carro.xlsx", bytes: 2048 },
        { name: "a.md", bytes: 5 },
    ]

    function cleanup() {
        QX.reduceMotion = false
        QX.appearance = QX.Light
        testCase.width = 1200
        testCase.height = 700
        testCase.Window.window.width = 1200
        testCase.Window.window.height = 700
    }
}
