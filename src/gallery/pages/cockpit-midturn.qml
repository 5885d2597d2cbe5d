import QtQuick
import "internal"

// A turn under way: the bar sweeps, the pill counts the steps, the plan column has three items,
// the stop button shows and the stage shows the turn's steps.
CockpitPage {
    Component.onCompleted: {
        script.signInNow()
        say("organize minhas contas")
        script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Vou listar a pasta."},{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta","status":"completed","activeForm":"Listando"},{"content":"Criar a planilha","status":"in_progress","activeForm":"Criando"},{"content":"Conferir os valores","status":"pending"}]}},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls -la ~/Contas"}}]}}\n'
                    + '{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"total 8"}]}}\n'
                    + '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Write","input":{"file_path":"/home/ana/Contas/contas.csv","content":"nome;valor"}}]}}')
        script.advance(12000)
    }
}
