import QtQuick
import Vusk.Stage

// Fourteen entries: all shown, no footer; the third row is selected, and a long name is cut at its
// end. The window is 640 × 360 at (40, 30).
Item {
    width: 720
    height: 440

    FinderView {
        id: finder
        x: 40; y: 30; width: 640; height: 360
        Component.onCompleted: {
            listing.loadRows("/home/ana/Documentos/", [
                { name: "Contratos", modified: "03/03/25 09:12", size: "--", kind: "folder", isDir: true },
                { name: "Fotos da viagem", modified: "28/02/25 18:40", size: "--", kind: "folder", isDir: true },
                { name: "Projetos", modified: "14/02/25 10:05", size: "--", kind: "folder", isDir: true },
                { name: "Anotações da reunião.md", modified: "11/03/25 16:22", size: "3 KB", kind: "doc", isDir: false },
                { name: "Carta de apresentação.docx", modified: "02/03/25 08:47", size: "41 KB", kind: "doc", isDir: false },
                { name: "Declaração de imposto de renda 2024 — versão final revisada pelo contador.pdf",
                  modified: "27/02/25 21:03", size: "1,1 MB", kind: "pdf", isDir: false },
                { name: "instalador.deb", modified: "—", size: "18,7 MB", kind: "generic", isDir: false },
                { name: "Orçamento 2025.xlsx", modified: "05/01/25 11:30", size: "86 KB", kind: "xls", isDir: false },
                { name: "Relatório anual.pdf", modified: "20/12/24 17:58", size: "2,4 MB", kind: "pdf", isDir: false },
                { name: "Resumo.txt", modified: "19/12/24 09:00", size: "2 KB", kind: "doc", isDir: false },
                { name: "Slides.key", modified: "18/12/24 14:14", size: "9,3 MB", kind: "generic", isDir: false },
                { name: "Tabela de preços.numbers", modified: "10/12/24 12:01", size: "220 KB", kind: "xls", isDir: false },
                { name: "Vendas por região.csv", modified: "02/12/24 07:45", size: "512 KB", kind: "xls", isDir: false },
                { name: "Volume externo", modified: "—", size: "--", kind: "generic", isDir: true },
            ])
            finder.selection = listing.data(listing.index(2, 0), FileListModel.IdRole)
        }
    }
}
