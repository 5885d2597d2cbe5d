import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal"

// A failed step: the red octagon; the lines are coloured as for a finished one. A long file name
// is cut in the middle in the title and at the end in the tab.
Item {
    width: 460
    height: 400

    EditorSamples { id: samples }

    CodeEditorWindow {
        x: 30; y: 30; width: 400; height: 340
        appName: "Visual Studio Code"
        brand: "vscode"
        url: "/home/ana/projetos/um-nome-de-arquivo-muito-comprido-para-caber-na-aba-do-editor.py"
        status: "error"
        iconPath: "/opt/ferramentas/relatorio.pdf"
        output: samples.python.split("\n").slice(0, 12).join("\n")
    }
}
