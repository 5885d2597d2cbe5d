import QtQuick
import Vusk.Ui
import "internal"

// A turn of framed cards (a folder listing, a table, a created file) scrolled back so that the
// listing's title bar and window buttons stand under the stage's menu bar: the bar shows only the
// desktop behind it and its own content.
CockpitPage {
    id: page
    width: 1100
    height: 640

    Component.onCompleted: {
        QX.reduceMotion = true
        script.signInNow()
        const folder = script.makeFolder("Contas", folderEntries)
        say("organize minhas contas")
        script.feed(use("t1", "Bash", { command: "ls " + folder }) + "\n" + result("t1", "ok") + "\n"
                    + use("t2", "Write", { file_path: "/home/ana/contas.csv", content: "x" }) + "\n"
                    + result("t2", "conta;valor;situação\nluz;182,40;paga\nágua;96,10;vencida") + "\n"
                    + use("t3", "Write", { file_path: "/home/ana/Planilhas/orçamento 2025.xlsx", content: "x" }) + "\n"
                    + result("t3", "Arquivo salvo."))
        script.advance(12000)
    }

    // Once the listing has arrived and the feed has settled, the listing's top goes 20 above the
    // bar's foot.
    Timer {
        interval: 50
        repeat: true
        running: true
        onTriggered: {
            const feed = page.feed()
            const entry = feed ? feed.list.itemAtIndex(0) : null
            const card = entry ? page.find(entry, "stepCard") : null
            if (!card || card.cardKind !== "finder" || card.view.listing.totalCount === 0 || feed.scrolling)
                return
            const bar = page.find(page.cockpit, "menuBar")
            feed.list.contentY = entry.y + card.y - (feed.list.mapFromItem(bar, 0, bar.height).y - 20)
            running = false
        }
    }
}
