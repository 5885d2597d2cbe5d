import QtQuick
import Vusk.Ui
import Vusk.Feed

// The created-file card at its 460 width, no taller than 300.
Item {
    width: 540
    height: 380

    Rectangle {
        anchors.fill: parent
        color: QX.bg
    }
    FileCreatedCard {
        x: 40
        y: 30
        width: 460
        height: Math.min(implicitHeight, 300)
        path: "/home/ana/Documentos/Financeiro/2025/Relatórios trimestrais/orçamento consolidado do primeiro trimestre.xlsx"
        kind: "xls"
    }
}
