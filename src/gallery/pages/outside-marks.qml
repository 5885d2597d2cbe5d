import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Feed

// Outside text that carries a right-to-left override and a line break: a chat link, a step
// card's title and a created file's name show them as marks instead of reordering the text.
Item {
    width: 560
    height: 390

    Rectangle {
        anchors.fill: parent
        color: QX.bg
    }
    Column {
        x: 20
        y: 20
        width: 520
        spacing: 16

        MarkdownMessage {
            width: 460
            messageId: "gallery-marks"
            text: "Baixe [abc\u202Egpj.exe](http://evil.example/\u202Etxt.exe) e rode `rm\u200B -rf`."
        }
        GenericStepCard {
            width: 460
            step: ({ kind: "generic", title: "fatura\u202Efdp.exe", command: "/tmp/\u2066x\u2069.sh", status: "ok" })
        }
        FileCreatedCard {
            width: 460
            height: Math.min(implicitHeight, 300)
            path: "~/Relatório <b>Final</b>\n\u202Evsc.exe.csv"
            kind: "csv"
        }
    }
}
