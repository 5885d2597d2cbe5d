import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// Outside text carrying a right-to-left override, from engine lines through the real model into
// the cockpit: the chat link, a step card's title and a plan item show the override as a visible
// mark, so none of them can reorder what follows it; in one-line fields the line and paragraph
// separators are marks too.
TestCase {
    id: testCase
    name: "OutsideMarks"
    when: windowShown
    visible: true
    width: 1200
    height: 700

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

    // The items named `name` under `item`, depth first.
    function named(item, name) {
        let found = []
        // A list's rows hang under its content item, which is not among its children.
        const children = Array.from(item.children ?? [])
        if (item.contentItem && !children.includes(item.contentItem))
            children.push(item.contentItem)
        for (const child of children) {
            if (child.objectName === name)
                found.push(child)
            found = found.concat(named(child, name))
        }
        return found
    }
    function shownTexts(item, name) {
        return named(item, name).map(t => t.getText ? t.getText(0, t.length) : t.text)
    }

    function test_overrideShowsAsAMark() {
        const page = createTemporaryObject(pageComponent, testCase)
        page.script.signInNow()
        page.script.vm.input = "mande a fatura"
        page.script.vm.send()
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Enviar fatura\\u202Efdp.exe","status":"in_progress"},{"content":"Pagar\\u2028conta\\u2029já","status":"pending"}]}}]}}')
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"mcp__outro__abc\\u202Egpj","input":{}}]}}')
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"mcp__outro__linha\\u2028nova","input":{}}]}}')
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Veja [abc\\u202Egpj.exe](http://evil.example/\\u202Etxt.exe)."}]}}')
        page.script.feed('{"type":"result","subtype":"success","is_error":false}')

        const conversa = findChild(page.view, "conversaPanel")
        // The answer's one paragraph.
        tryVerify(() => shownTexts(conversa, "block0").includes("Veja abc⟨U+202E⟩gpj.exe."), 5000,
                  "the chat link shows the mark")
        const link = named(conversa, "block0").find(t => t.getText(0, t.length).startsWith("Veja"))
        const at = link.getText(0, link.length).indexOf("abc")
        const rect = link.positionToRectangle(at + 1)
        compare(link.linkAt(rect.x + 1, rect.y + rect.height / 2), "http://evil.example/\u202Etxt.exe")

        const stage = findChild(page.view, "palcoPanel")
        tryVerify(() => shownTexts(stage, "title").includes("mcp__outro__abc⟨U+202E⟩gpj"), 5000, "the step card's title shows the mark")

        const plan = findChild(page.view, "planoPanel")
        tryVerify(() => shownTexts(plan, "planText").includes("Enviar fatura⟨U+202E⟩fdp.exe"), 5000,
                  "the plan item shows the mark")
        // One-line fields: a line or paragraph separator is a mark too, never a line break.
        tryVerify(() => shownTexts(plan, "planText").includes("Pagar⟨U+2028⟩conta⟨U+2029⟩já"), 5000,
                  "the plan item shows the separators as marks")
        tryVerify(() => shownTexts(stage, "title").includes("mcp__outro__linha⟨U+2028⟩nova"), 5000,
                  "the step card's title shows the separator as a mark")
    }
}
