import QtQuick
import "internal"

// A turn stopped with "Parar" while a step ran and a prompt waited: the step ends failed
// ("interrompido"), the chat says the turn was stopped and that the queued prompt was dropped.
CockpitPage {
    Component.onCompleted: {
        script.signInNow()
        say("organize minhas contas")
        script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Vou listar a pasta."},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls -la ~/Contas"}}]}}\n'
                    + '{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"total 8"}]}}\n'
                    + '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Bash","input":{"command":"find ~ -name \'*.csv\'"}}]}}')
        say("e depois some os valores")
        script.advance(12000)
        script.vm.stop()
    }
}
