import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The agent at work on a tool step, with a second prompt waiting in the queue.
Item {
    id: page
    width: 320
    height: 520

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Crie uma planilha com as contas do mês"
            script.vm.send()
            script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls -la ~/Documentos/contas-de-casa-2026"}}]}}')
            script.vm.input = "Depois mande por e-mail"
            script.vm.send()
        }
    }
    ConversaPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
