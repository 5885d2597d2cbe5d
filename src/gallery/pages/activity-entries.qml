import QtQuick
import Vusk.Feed

// The activity list with three records, one without an application.
ActivityView {
    entries: [
        { id: "1", action: "shell.run ls ~/Documentos", decision: "permitido", app: "Terminal" },
        { id: "2", action: "computer.click 412,388", decision: "negado" },
        { id: "3", action: "files.write relatório.xlsx", decision: "permitido", app: "Planilhas" },
    ]
}
