import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The plan column with done, active and pending items, one long enough to wrap.
Item {
    id: page
    width: 260
    height: 360

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Organize as contas"
            script.vm.send()
            script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta de contas","status":"completed"},{"content":"Ler cada boleto e anotar o valor, o vencimento e quem recebe","status":"in_progress"},{"content":"Criar a planilha","status":"pending"},{"content":"Enviar o resumo","status":"pending"}]}}]}}')
        }
    }
    PlanoPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
