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

    function cleanup() {
        QX.reduceMotion = false
        QX.appearance = QX.Light
        testCase.width = 1200
        testCase.height = 700
        testCase.Window.window.width = 1200
        testCase.Window.window.height = 700
    }
}
