import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A cockpit over a scripted conversation, at a window size a page chooses.
Item {
    id: page

    property alias script: script
    property alias cockpit: cockpit
    width: 1100
    height: 640

    ChatScript {
        id: script
    }
    CockpitView {
        id: cockpit
        anchors.fill: parent
        vm: script.vm
    }

    // A turn started from the composer, as the user would.
    function say(text) {
        script.vm.input = text
        script.vm.send()
    }

    // A turn under way with a plan of four items and three steps, 1 min 23 s in.
    function turnWithPlan() {
        script.signInNow()
        say("organize minhas contas")
        script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Vou listar a pasta e montar a planilha."},{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta","status":"completed"},{"content":"Criar a planilha","status":"in_progress"},{"content":"Conferir os valores","status":"pending"},{"content":"Enviar o resumo","status":"pending"}]}},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls -la ~/Contas"}}]}}\n'
                    + '{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"luz.pdf\\nagua.pdf"}]}}\n'
                    + '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Bash","input":{"command":"pdftotext luz.pdf -"}},{"type":"tool_use","id":"t3","name":"Write","input":{"file_path":"/home/ana/Contas/contas.csv","content":"nome;valor"}}]}}')
        script.advance(83000)
    }

    // The files of the folder that the listing pages show.
    readonly property var folderEntries: [
        { name: "Comprovantes de pagamento de anos anteriores", folder: true },
        { name: "Declaração de imposto de renda 2024 — versão final revisada pelo contador.pdf", bytes: 70 },
        { name: "Orçamento familiar de 2025 com as contas da casa e do carro.xlsx", bytes: 2048 },
        { name: "notas.md", bytes: 5 },
    ]
    function use(id, name, input) {
        return JSON.stringify({ type: "assistant", message: { content: [{ type: "tool_use", id: id, name: name, input: input }] } })
    }
    function result(id, text) {
        return JSON.stringify({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: id, content: text }] } })
    }
    // The stage's step feed.
    function feed() {
        return find(cockpit, "stageContent").item
    }

    // The first item under `item` with this object name.
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
}
