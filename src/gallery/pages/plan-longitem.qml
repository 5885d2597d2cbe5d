import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A plan whose active item is far over its bound: the beginning of its text and the line for the
// characters left out.
Item {
    id: page
    width: 260
    height: 480

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Planeje tudo"
            script.vm.send()
            const todos = [{content: "Um item muito longo ".repeat(100), status: "in_progress"}]
            for (let i = 1; i < 6; ++i)
                todos.push({content: "Tarefa " + i, status: "pending"})
            script.feed(JSON.stringify({type: "assistant", message: {content: [{type: "tool_use", id: "t0",
                        name: "TodoWrite", input: {todos: todos}}]}}))
        }
    }
    PlanoPanel {
        id: plan
        anchors.fill: parent
        vm: script.vm
    }
}
