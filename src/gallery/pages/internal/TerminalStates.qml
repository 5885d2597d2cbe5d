import QtQuick
import Vusk.Ui
import Vusk.Feed

// Terminal cards in one status, started 75 s before the gallery's instant: a shell step in a slot
// 700 wide (the card keeps to 640 at its leading edge) with a three-line output; a long command
// with 40 lines of output (16 shown, "… mais 24 linhas"); an empty command over markup-like text;
// and a step without command. With `powershell` the same steps take the PowerShell palette.
Item {
    id: sheet
    property string status: "running"
    property bool powershell: false
    readonly property real galleryNow: 1767268800000
    readonly property bool done: status !== "running"

    function lines(n) {
        let out = []
        for (let i = 1; i <= n; ++i)
            out.push("linha " + i + " de " + n)
        return out.join("\n")
    }
    function step(command, output) {
        return {
            stepId: "t", kind: powershell ? "powershell" : "shell",
            title: powershell ? "PowerShell" : "Terminal",
            command: command, output: done ? output : "", status: status,
            startedAt: new Date(galleryNow - 75000), hasArtifact: false
        }
    }

    width: 1420
    height: 760

    TerminalCard {
        x: 30; y: 30; width: 700
        step: sheet.step(sheet.powershell ? "Get-ChildItem -Path $HOME\\Documentos" : "ls ~/Documentos",
                         sheet.status === "error" ? "ls: não foi possível acessar '/home/ana/Documentos': Arquivo ou diretório inexistente"
                                                  : "contratos\nnotas.md\nrelatorio-2025.pdf")
    }
    TerminalCard {
        x: 760; y: 30; width: 460
        step: sheet.step("find . -name '*.log' -mtime +30 -print | xargs -r gzip --best --verbose --keep 2>&1 | tee compactados.txt",
                         sheet.lines(40))
    }
    TerminalCard {
        x: 30; y: 420; width: 700
        step: sheet.step("", "**negrito?** [link](http://x) \\n <b>tag</b>\n\nlinha depois de uma vazia")
    }
    TerminalCard {
        x: 760; y: 560; width: 460
        step: sheet.step(undefined, "saída sem comando")
    }
}
