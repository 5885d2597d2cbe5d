import QtQuick
import QtQml.Models
import Vusk.Ui
import Vusk.Feed
import Vusk.Fixtures 1.0

// A turn of several kinds of steps as the feed shows them in its 680 column: a browser window,
// a terminal, a web search, a file read, a table, a created spreadsheet, a failed command and a
// step still running.
Item {
    id: page
    width: 760
    height: 1240

    // The table and the created file are attached off the main thread; the cards move in once
    // the list has laid them out.
    property int attached: 0
    property bool laidOut: false
    readonly property bool ready: attached >= 2 && laidOut

    ChatScript { id: script }
    Instantiator {
        model: script.vm.stage
        delegate: QtObject {
            required property bool hasArtifact
            onHasArtifactChanged: if (hasArtifact) page.attached += 1
        }
    }
    Rectangle {
        anchors.fill: parent
        color: QX.bg
    }
    StageFeed {
        id: feedView
        anchors.fill: parent
        anchors.topMargin: 16
        vm: script.vm
    }

    Connections {
        target: feedView.list
        function onContentHeightChanged() {
            if (feedView.list.contentHeight > 1100)
                page.laidOut = true
        }
    }

    function use(id, name, input) {
        script.feed(JSON.stringify({ type: "assistant", message: { content: [
            { type: "tool_use", id: id, name: name, input: input }] } }))
    }
    function result(id, text, isError) {
        script.feed(JSON.stringify({ type: "user", message: { content: [
            { type: "tool_result", tool_use_id: id, content: text, is_error: !!isError }] } }))
    }

    Component.onCompleted: {
        script.signInNow()
        use("t1", "Bash", { command: "open https://pt.wikipedia.org/wiki/Recife" })
        result("t1", "")
        use("t2", "Bash", { command: "git status --short" })
        result("t2", " M notas.md\n?? rascunho.txt")
        use("t3", "WebSearch", { query: "previsão do tempo Recife amanhã" })
        result("t3", "Previsão: 29 °C, pancadas de chuva à tarde.")
        use("t4", "Read", { file_path: "/home/ana/Documentos/notas da reunião de planejamento.md" })
        result("t4", "# Reunião\n- orçamento")
        use("t5", "Write", { file_path: "/home/ana/contas.csv", content: "x" })
        result("t5", "conta;valor;situação\nluz;182,40;paga\nágua;96,10;vencida\ninternet;119,90;a vencer")
        use("t6", "Write", { file_path: "/home/ana/Planilhas/orçamento 2025.xlsx", content: "x" })
        result("t6", "Arquivo salvo.")
        use("t7", "Bash", { command: "cat nada.txt" })
        result("t7", "cat: nada.txt: No such file or directory", true)
        use("t8", "Glob", { pattern: "**/*.pdf" })
    }
}
