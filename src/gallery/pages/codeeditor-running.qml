import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal"

// Code editor windows while the step runs: one with no output yet (spinner and "editando …"),
// one whose Python file has more than 18 lines (footer): 640 × 300 at (30, 30) in a container
// 700 wide (so it stops at 640), and 640 × 360 at (30, 370).
Item {
    width: 700
    height: 760

    EditorSamples { id: samples }

    CodeEditorWindow {
        x: 30; y: 30; width: 700; height: 300
        appName: "Visual Studio Code"
        brand: "vscode"
        url: "/home/ana/projetos/vendas/main.py"
        status: "running"
        output: ""
    }
    CodeEditorWindow {
        x: 30; y: 370; width: 640; height: 360
        appName: "Visual Studio Code"
        brand: "vscode"
        url: "/home/ana/projetos/vendas/resumo.py"
        status: "running"
        output: samples.python
    }
}
