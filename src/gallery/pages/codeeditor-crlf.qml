import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal"

// A shell script with CR LF line ends: one row per line, no CR shown, and a last empty row for
// the final line end.
Item {
    width: 700
    height: 340

    EditorSamples { id: samples }

    CodeEditorWindow {
        x: 30; y: 30; width: 640; height: 280
        appName: "Visual Studio Code"
        brand: "vscode"
        url: "/home/ana/scripts/backup.sh"
        status: "ok"
        output: samples.shellCrLf
    }
}
