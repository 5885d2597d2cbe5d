import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A plan far over its length bound, scrolled to its end: the last rows shown and the line for
// the items left out.
Item {
    id: page
    // Scrolled to its end 50 ms into the page's animation time, once the rows are laid out.
    Timer { interval: 50; running: true; onTriggered: plan.end() }
    width: 260
    height: 360

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Planeje tudo"
            script.vm.send()
            const todos = [{content: "Um item muito longo ".repeat(100), status: "in_progress"}]
            for (let i = 1; i < 1200; ++i)
                todos.push({content: "Tarefa " + i, status: i < 3 ? "completed" : "pending"})
            script.feed(JSON.stringify({type: "assistant", message: {content: [{type: "tool_use", id: "t0",
                        name: "TodoWrite", input: {todos: todos}}]}}))
        }
    }
    PlanoPanel {
        id: plan
        function end() { findList(plan).positionViewAtEnd() }
        function findList(item) {
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === "planRows")
                    return item.children[i]
            return null
        }
        anchors.fill: parent
        vm: script.vm
    }
}
