import QtQuick
import Vusk.Ui
import Vusk.Stage

// Simulated window frames: a plain one with a symbol, one tinted like a spreadsheet, and one
// whose long title is cut in the middle. Each is 300 × 160, its top-left at (40 + 340 i, 30).
Item {
    width: 1060
    height: 240

    MacWindow {
        x: 40; y: 30; width: 300; height: 160
        title: "Documentos"
        systemImage: "folder.fill"
    }
    MacWindow {
        x: 380; y: 30; width: 300; height: 160
        title: "vendas.xlsx"
        systemImage: "tablecells"
        barColor: QX.excelGreen
        barInk: QX.onColor
    }
    MacWindow {
        x: 720; y: 30; width: 300; height: 160
        title: "um título bem comprido que não cabe na barra de título da janela"
        StepStatusGlyph { x: 20; y: 20; status: "ok" }
        StepStatusGlyph { x: 50; y: 20; status: "error" }
        ThemeIcon { x: 80; y: 14; width: 32; height: 32; fileName: "a.pdf" }
    }
}
