import QtQuick
import Vusk.Ui
import Vusk.Feed

// Web-search cards in one state ("running", "results", "empty", "failed"), started 75 s before the
// gallery's instant, in a slot 700 wide (the card keeps to 640) and one 460 wide. "results": three
// hits, one without address, one without snippet, one with a long title and markup in it, and
// results that arrived while the step still counts as running. "empty": an empty result list,
// finished with and without output. "failed": an error with raw output, and one with none.
Item {
    id: sheet
    property string mode: "running"
    readonly property real galleryNow: 1767268800000

    function step(status, command, results, output) {
        return {
            stepId: "w", kind: "webSearch", title: "Busca na web", command: command, output: output,
            status: status, startedAt: new Date(galleryNow - 75000), hasArtifact: false,
            searchResults: results
        }
    }
    readonly property var hits: [
        { resultId: "1", title: "Previsão do tempo para São Paulo — próximos 15 dias",
          url: "https://www.tempo.example/previsao/sao-paulo", snippet: "Sol entre nuvens de manhã, pancadas de chuva à tarde. Mínima de 18 °C e máxima de 27 °C." },
        { resultId: "2", title: "Clima em São Paulo hoje", url: "",
          snippet: "Resultado sem endereço: o título fica logo acima do trecho." },
        { resultId: "3", title: "Um título muito comprido que não cabe em duas linhas do cartão <b>marcação</b> **literal** [sem link](http://x) e continua por muitas e muitas palavras até não caber mais e ser cortado com reticências no fim da segunda linha",
          url: "https://um-endereco-bem-comprido.example/caminho/que/nao/cabe/numa/linha/e/deve/ser/cortado/com/reticencias/no/fim/da/linha/unica", snippet: "" }
    ]

    width: 1420
    height: 640

    WebSearchCard {
        x: 30; y: 30; width: 700
        step: sheet.mode === "running" ? sheet.step("running", "previsão do tempo São Paulo", undefined, "")
            : sheet.mode === "results" ? sheet.step("ok", "previsão do tempo São Paulo", sheet.hits, "…")
            : sheet.mode === "empty" ? sheet.step("ok", "previsão do tempo São Paulo", [],
                                                  "Nenhum resultado estruturado.\nTexto bruto da ferramenta, linha 2\nlinha 3")
            : sheet.step("error", "previsão do tempo São Paulo", undefined,
                         "Erro: a busca falhou (tempo esgotado ao contatar o serviço).\n" + "linha extra\n".repeat(12) + "última")
    }
    WebSearchCard {
        x: 760; y: 30; width: 460
        step: sheet.mode === "running" ? sheet.step("running", "", [], "")
            : sheet.mode === "results" ? sheet.step("running", "resultados chegando", sheet.hits.slice(0, 1), "")
            : sheet.mode === "empty" ? sheet.step("ok", "consulta sem saída", [], "")
            : sheet.step("error", undefined, undefined, "")
    }
}
