import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal"

// Finished steps: a TypeScript file with a line longer than the row (ellipsis), and an empty
// output (the file name alone, no spinner) for a skin without url ("arquivo").
Item {
    width: 700
    height: 680

    EditorSamples { id: samples }

    CodeEditorWindow {
        x: 30; y: 30; width: 640; height: 340
        appName: "Xcode"
        brand: "xcode"
        url: "src/config/load.ts"
        iconPath: "/usr/share/applications/vim.desktop"
        status: "ok"
        output: samples.typescript
    }
    CodeEditorWindow {
        x: 30; y: 410; width: 640; height: 240
        appName: "Visual Studio Code"
        brand: "vscode"
        status: "ok"
        output: ""
    }
}
