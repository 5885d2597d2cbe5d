import QtQuick
import Vusk.Ui
import Vusk.Feed

// Generic step cards at 640 in a 680 column: a file operation with its path, a tool without a
// command, and a long title over a path cut in its middle.
Item {
    width: 720
    height: 200

    Rectangle {
        anchors.fill: parent
        color: QX.bg
    }
    Column {
        x: 20
        y: 20
        width: 680
        spacing: 12

        GenericStepCard {
            width: 640
            step: ({ kind: "fileOp", title: "Arquivo", command: "/home/ana/Documentos/notas.md", status: "error", output: "EACCES: permission denied" })
        }
        GenericStepCard {
            width: 640
            step: ({ kind: "generic", title: "Glob", command: undefined, status: "error", output: "EACCES: permission denied" })
        }
        GenericStepCard {
            width: 640
            step: ({ kind: "sheet", title: "Planilha de contas a pagar do mês de março, com vencimentos e situação de cada conta",
                     command: "/home/ana/Documentos/Financeiro/2025/Março/contas a pagar/planilha-de-contas-consolidada-final.xlsx",
                     status: "error", output: "EACCES: permission denied" })
        }
    }
}
