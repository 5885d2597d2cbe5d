import QtQuick
import "internal"

// The smallest window with the conversation as wide as it may be, so the stage is at its
// narrowest: the folder listing keeps its long file names readable, cut at their ends, and the
// kind column has given way.
CockpitPage {
    id: page
    width: 720
    height: 460

    Component.onCompleted: {
        cockpit.leftWidth = 520
        script.signInNow()
        const folder = script.makeFolder("Contas", folderEntries)
        say("liste minhas contas")
        script.feed(use("t1", "Bash", { command: "ls " + folder }) + "\n" + result("t1", "ok"))
        script.advance(4000)
    }

    Timer {
        interval: 50
        repeat: true
        running: true
        onTriggered: {
            const feed = page.feed()
            const entry = feed ? feed.list.itemAtIndex(0) : null
            const card = entry ? page.find(entry, "stepCard") : null
            if (!card || card.cardKind !== "finder" || card.view.listing.totalCount === 0)
                return
            running = false
        }
    }
}
