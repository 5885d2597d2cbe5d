import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Feed
import Vusk.Fixtures 1.0

// The feed over the real conversation model driven by recorded engine lines: one card per step,
// following the newest one; a finished step changes its own card in place; a listing swaps the
// terminal for the file-manager window; sign-out brings the idle card back.
TestCase {
    id: testCase
    name: "StageFeed"
    when: windowShown
    visible: true
    width: 900
    height: 420

    Component { id: scriptComponent; ChatScript {} }
    SignalSpy { id: scrollSpy; signalName: "scrollingChanged" }
    Component {
        id: feedComponent
        StageFeed { width: 900; height: 420 }
    }

    property var script
    property var feed

    function init() {
        QX.appearance = QX.Light
        QX.reduceMotion = false
        script = createTemporaryObject(scriptComponent, testCase)
        script.signInNow()
        feed = createTemporaryObject(feedComponent, testCase, { vm: script.vm })
        waitForRendering(feed)
    }

    function line(obj) { return JSON.stringify(obj) }
    function toolUse(id, name, input) {
        return line({ type: "assistant", message: { content: [{ type: "tool_use", id: id, name: name, input: input }] } })
    }
    function toolResult(id, text, isError) {
        return line({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: id, content: text,
                                                             is_error: !!isError }] } })
    }
    // The card of a step, once the list has laid it out.
    function entry(index) {
        tryVerify(() => feed.list.itemAtIndex(index) !== null, 1000, "no card " + index)
        return findChild(feed.list.itemAtIndex(index), "stepCard")
    }
    // The follow has ended and a frame is drawn after it (asked for: the last one may already be).
    function settle() {
        tryCompare(feed, "scrolling", false)
        testCase.Window.window.update()
        waitForRendering(feed)
    }
    // The list's position where the last card's bottom meets the view's bottom, or its top when
    // everything fits.
    function bottomOfLast() {
        const last = feed.list.itemAtIndex(feed.list.count - 1)
        return Math.max(feed.list.originY, last.y + last.height - feed.list.height)
    }

    function test_idleCardUntilTheFirstStep() {
        const idle = findChild(feed, "idleCard")
        verify(idle.visible)
        verify(!feed.list.visible)
        compare(findChild(feed, "idleTitle").text, "Pronta")
        const explanation = findChild(feed, "idleExplanation")
        verify(explanation.width <= 360)
        verify(explanation.lineCount > 1)
        // Centred in the feed's area, the text 20 inside the card.
        fuzzyCompare(idle.x + idle.width / 2, feed.width / 2, 1)
        fuzzyCompare(idle.y + idle.height / 2, feed.height / 2, 1)
        fuzzyCompare(explanation.mapToItem(idle, 0, 0).y + explanation.height, idle.height - 20, 1)

        script.feed(toolUse("t1", "Bash", { command: "echo oi" }))
        verify(!idle.visible)
        verify(feed.list.visible)
        compare(feed.list.count, 1)
        compare(feed.autoScrolls, 0) // the first step shows the list at its top
        compare(feed.list.contentY, feed.list.originY)
    }

    function test_stepsGrowScrollAndFinishInPlace() {
        scrollSpy.target = feed
        scrollSpy.clear()
        script.feed(toolUse("t1", "Bash", { command: "echo um" }))
        script.feed(toolResult("t1", "um"))
        compare(feed.list.count, 1)
        compare(feed.autoScrolls, 0)

        // Each new step adds one card and follows it; with more cards than the view holds, the
        // bottom of the newest card meets the bottom of the view.
        for (let i = 2; i <= 14; ++i) {
            script.feed(toolUse("t" + i, "Glob", { pattern: "*.txt" }))
            compare(feed.list.count, i)
            tryCompare(feed, "autoScrolls", i - 1)
            settle()
            if (i < 14)
                script.feed(toolResult("t" + i, "ok"))
        }
        verify(feed.list.contentHeight > feed.list.height)
        verify(scrollSpy.count >= 2) // animated, not jumped
        fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)
        compare(feed.list.boundsBehavior, Flickable.DragAndOvershootBounds)

        // The step's result keeps the count: the card changes in place, nothing scrolls, the
        // card's view is not built again.
        const card = entry(13)
        compare(card.cardKind, "generic")
        compare(card.builds, 1)
        compare(findChild(card.view, "runningGlyph").visible, true)
        const before = feed.list.contentY
        const scrolls = feed.autoScrolls
        script.feed(toolResult("t14", "a.txt\nb.txt"))
        compare(card.step.status, "ok")
        verify(findChild(card.view, "okGlyph").visible)
        verify(!findChild(card.view, "runningGlyph").visible)
        compare(card.builds, 1)
        compare(entry(13), card)
        wait(50)
        compare(feed.autoScrolls, scrolls)
        verify(!feed.scrolling)
        compare(feed.list.contentY, before)

        // Every step is listed, in the stage's order.
        feed.list.positionViewAtBeginning()
        waitForRendering(feed)
        compare(entry(0).step.title, "Terminal")
        compare(entry(1).step.title, "Glob")
    }

    // In a short view the second card already reaches below it: the list moves, animated, until
    // that card's bottom meets the view's bottom.
    function test_secondStepScrollsToItsEnd() {
        feed.height = 60
        scrollSpy.target = feed
        scrollSpy.clear()
        script.feed(toolUse("t1", "Glob", { pattern: "*" }))
        compare(feed.list.contentY, feed.list.originY)
        script.feed(toolUse("t2", "Glob", { pattern: "*" }))
        tryCompare(feed, "autoScrolls", 1)
        settle()
        compare(scrollSpy.count, 2) // animated: started, then stopped
        const last = entry(1)
        fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)
        verify(feed.list.contentY > feed.list.originY)
        fuzzyCompare(last.view.mapToItem(feed.list, 0, 0).y + last.view.height, feed.list.height, 1)
    }

    function test_shortListDoesNotBounce() {
        script.feed(toolUse("t1", "Glob", { pattern: "*" }))
        waitForRendering(feed)
        verify(feed.list.contentHeight < feed.list.height)
        compare(feed.list.boundsBehavior, Flickable.StopAtBounds)
    }

    function test_cardsStandInACentredColumnAtItsLeadingEdge() {
        script.feed(toolUse("t1", "Glob", { pattern: "*" }))
        waitForRendering(feed)
        compare(feed.list.width, 680)
        compare(feed.list.x, (900 - 680) / 2)
        const card = entry(0)
        compare(card.view.width, 640)
        compare(card.view.mapToItem(feed.list, 0, 0).x, 0)
        // 4 above the first card, once it has moved in.
        tryVerify(() => card.view.mapToItem(feed.list, 0, 0).y === 4, 1000)
    }

    function test_listingSwapsTerminalForFileManager() {
        script.feed(toolUse("t1", "Bash", { command: "ls /" }))
        const card = entry(0)
        compare(card.cardKind, "terminal")
        compare(card.builds, 1)
        const terminal = card.view
        script.feed(toolResult("t1", "bin\netc\nusr"))
        // The listing is read off the main thread and arrives as a change of the same row.
        tryCompare(card, "cardKind", "finder")
        compare(entry(0), card)
        compare(card.builds, 2)
        verify(card.view !== terminal)
        tryVerify(() => card.view.listing.totalCount > 0)
        compare(card.view.listing.path, "/")
        compare(card.view.width, 640)
        compare(card.view.height, 360)
        compare(feed.list.count, 1)
    }

    function test_signOutBringsBackTheIdleCard() {
        script.feed(toolUse("t1", "Bash", { command: "echo oi" }))
        script.feed(toolUse("t2", "Glob", { pattern: "*" }))
        compare(feed.stepCount, 2)
        tryCompare(feed, "autoScrolls", 1)
        script.vm.signOut()
        compare(feed.stepCount, 0)
        verify(findChild(feed, "idleCard").visible)
        verify(!feed.list.visible)
        // Signed in again, the first step shows the list at its top without scrolling.
        script.signInNow()
        const scrolls = feed.autoScrolls
        script.feed(toolUse("t3", "Glob", { pattern: "*" }))
        compare(feed.list.count, 1)
        wait(50)
        compare(feed.autoScrolls, scrolls)
    }

    function test_recordedTurnGrowsOneCardPerStep() {
        const dir = "/usr"
        verify(script.feedFile(Qt.resolvedUrl("../../conversation/fixtures/turn_tools.jsonl").toString().replace("file://", ""), dir))
        // Two to-do calls make no step; the listing, the written table and the failed command do.
        compare(feed.list.count, 3)
        const kinds = ["finder", "sheet", "terminal"]
        for (let i = 0; i < 3; ++i) {
            feed.list.positionViewAtIndex(i, ListView.Beginning)
            tryCompare(entry(i), "cardKind", kinds[i])
        }
        compare(entry(2).step.status, "error")
        feed.list.positionViewAtIndex(1, ListView.Beginning)
        compare(entry(1).view.width, 680)
        compare(entry(1).view.height, 360)
    }
    // Cards the list keeps built beyond its edges draw nothing: their running indicators stop, and
    // start again once they are scrolled back into view.
    function test_cardsOutOfViewKeepNoIndicatorRunning() {
        feed.list.cacheBuffer = 2000
        // Terminals (their columns must keep their height while hidden) and one-row cards.
        for (let i = 1; i <= 16; ++i)
            script.feed(i % 2 ? toolUse("t" + i, "Bash", { command: "make" }) : toolUse("t" + i, "Glob", { pattern: "*" }))
        tryVerify(() => feed.autoScrolls > 0)
        settle()
        // A burst of steps still ends on the newest card's bottom.
        fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)
        const first = entry(0)
        verify(first.mapToItem(feed.list.contentItem, 0, 0).y + first.height < feed.list.contentY) // above the view, still built
        verify(!findChild(first.view, "runningGlyph").animating)
        const contentHeight = feed.list.contentHeight
        const last = entry(15)
        verify(findChild(last.view, "runningGlyph").animating)

        feed.list.positionViewAtBeginning()
        waitForRendering(feed)
        tryVerify(() => findChild(first.view, "runningGlyph").animating)
        verify(!findChild(last.view, "runningGlyph").animating)
        // Hidden cards keep their size: the list does not move under the pointer.
        compare(feed.list.contentHeight, contentHeight)
    }

    // A terminal card's height is known only once the window has laid it out: each new one is
    // still followed to its bottom.
    function test_newTerminalsAreFollowedToTheirBottom() {
        for (let i = 1; i <= 7; ++i) {
            script.feed(toolUse("t" + i, "Bash", { command: "make" }))
            if (i > 1)
                tryCompare(feed, "autoScrolls", i - 1)
            settle()
            fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)
        }
        verify(feed.list.contentY > feed.list.originY)
    }
    // Steps arriving one per frame (a multi-step tool message, a replayed session) build only
    // their own cards: following the newest one never rebuilds the cards already shown.
    SignalSpy { id: burstFrames; signalName: "frameSwapped" }
    function test_burstOfStepsBuildsOnlyTheNewCards() {
        for (let i = 1; i <= 10; ++i)
            script.feed(toolUse("p" + i, "Bash", { command: "make" }))
        tryVerify(() => feed.autoScrolls > 0)
        settle()
        // Every entry the list makes is a new child of its content item.
        const content = feed.list.contentItem
        let children = content.children.length
        let made = 0
        const counter = () => {
            const now = content.children.length
            if (now > children)
                made += now - children
            children = now
        }
        content.childrenChanged.connect(counter)
        burstFrames.target = testCase.Window.window
        const burst = 15
        for (let i = 1; i <= burst; ++i) {
            script.feed(i % 2 ? toolUse("b" + i, "Bash", { command: "make" }) : toolUse("b" + i, "Glob", { pattern: "*" }))
            burstFrames.clear()
            burstFrames.wait(2000)
        }
        settle()
        content.childrenChanged.disconnect(counter)
        verify(made <= burst, "cards made during the burst: " + made)
        fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)

        // Read from the top, the newest card is not built yet: the follow still ends on its bottom.
        feed.list.positionViewAtBeginning()
        waitForRendering(feed)
        verify(feed.list.itemAtIndex(feed.list.count - 1) === null)
        const scrolls = feed.autoScrolls
        script.feed(toolUse("last", "Bash", { command: "make" }))
        tryCompare(feed, "autoScrolls", scrolls + 1)
        settle()
        fuzzyCompare(feed.list.contentY, bottomOfLast(), 1)
    }
    // A card scrolled partly past the top is cut at the feed's edge: nothing of it is drawn over
    // what stands above the feed (the stage's menu bar).
    Component {
        id: framedFeed
        Rectangle {
            property alias feed: inner
            width: 900
            height: 520
            color: "#ff00ff"
            StageFeed { id: inner; y: 100; width: 900; height: 420 }
        }
    }
    function test_cardsAreCutAtTheFeedsEdge() {
        const frame = createTemporaryObject(framedFeed, testCase, { x: 0, y: 0 })
        frame.feed.vm = script.vm
        for (let i = 1; i <= 8; ++i)
            script.feed(toolUse("t" + i, "Bash", { command: "make" }))
        tryVerify(() => frame.feed.autoScrolls > 0)
        tryCompare(frame.feed, "scrolling", false)
        const list = frame.feed.list
        tryVerify(() => list.itemAtIndex(3) !== null)
        list.contentY = list.itemAtIndex(3).y + 30 // the fourth card crosses the top by 30
        let image
        // The card is drawn inside the feed once its fade has ended.
        tryVerify(() => {
            image = grabImage(frame)
            return !Qt.colorEqual(image.pixel(frame.feed.list.x + 200, 110), "#ff00ff")
        })
        const above = image.pixel(frame.feed.list.x + 200, 90)
        compare(Qt.colorEqual(above, "#ff00ff"), true, "the card is drawn above the feed: " + above)
    }
    // Once every step has ended, the feed asks for no frame: no indicator, fade or scroll is left
    // running.
    SignalSpy { id: frames; signalName: "frameSwapped" }
    function test_finishedFeedDrawsNoFrames() {
        script.feed(toolUse("t1", "Bash", { command: "make" }))
        script.feed(toolUse("t2", "WebSearch", { query: "tempo" }))
        script.feed(toolUse("t3", "Glob", { pattern: "*" }))
        tryCompare(feed, "autoScrolls", 1)
        settle()
        script.feed(toolResult("t1", "feito"))
        script.feed(toolResult("t2", "nada"))
        script.feed(toolResult("t3", "a.txt"))
        settle()
        // Once the last fade has ended the window stays still; an endless indicator never does.
        frames.target = testCase.Window.window
        tryVerify(() => {
            frames.clear()
            wait(400)
            return frames.count === 0
        }, 5000, "the finished feed keeps drawing")
    }

    // Scrolled back toward its start, slowly, by drag or by wheel, the feed settles: every card is
    // built at most once on the way, the list keeps only the cards its view and cache reach, and
    // frames keep coming. A card whose height changed after the list placed it, with the cache's
    // edge in the gap between two cards, used to make the list release and build the same card
    // without end inside one layout pass; with builds run in that pass (an engine without an
    // incubation controller) the window froze while memory grew.
    Component { id: watchComponent; FeedWatch {} }
    SignalSpy { id: scrollFrames; signalName: "frameSwapped" }
    function test_scrollBack_data() {
        const rows = []
        for (const cards of ["16 short", "80-line command"])
            for (const how of ["contentY", "drag", "wheel"])
                for (const sync of how === "contentY" ? [false] : [false, true])
                    rows.push({ tag: cards + ", " + how + (sync ? ", builds in the layout" : ""),
                                cards: cards, how: how, sync: sync })
        return rows
    }
    // A frame drawn after everything so far: a frame after each move (the list laid out by its
    // own polish, not forced, as when a person scrolls).
    function nextFrame() {
        scrollFrames.clear()
        testCase.Window.window.update()
        scrollFrames.wait(5000)
    }
    function liveEntries() {
        const entries = []
        const children = feed.list.contentItem.children
        for (let i = 0; i < children.length; ++i)
            if (children[i].objectName.startsWith("feedEntry"))
                entries.push(children[i])
        return entries
    }
    function test_scrollBack(data) {
        const watch = createTemporaryObject(watchComponent, testCase, { synchronousBuilds: data.sync })
        watch.doing("feeding " + data.tag)
        if (data.cards === "16 short") {
            for (let i = 1; i <= 16; ++i) {
                script.feed(toolUse("t" + i, "Bash", { command: "echo passo " + i }))
                script.feed(toolResult("t" + i, "passo " + i))
            }
        } else {
            let command = ""
            for (let i = 1; i <= 80; ++i)
                command += "echo linha " + i + "\n"
            script.feed(toolUse("t1", "Bash", { command: "echo passo 1" }))
            script.feed(toolResult("t1", "passo 1"))
            script.feed(toolUse("t2", "Bash", { command: command }))
            script.feed(toolResult("t2", "linha 1"))
        }
        tryVerify(() => feed.autoScrolls > 0)
        settle()
        const list = feed.list
        verify(list.contentY - list.originY > 300, "too little to scroll back: " + list.contentY)
        watch.list = list
        scrollFrames.target = testCase.Window.window
        const madeBefore = watch.made

        watch.doing("scrolling back, " + data.tag)
        const atTop = () => list.contentY <= list.originY + 0.5
        let steps = 0
        // Half the gap between two cards at a time: the cache's edge stops in every gap on the way.
        const stride = feed.cardSpacing / 2
        if (data.how === "contentY") {
            while (!atTop() && steps++ < 2000) {
                list.contentY = Math.max(list.originY, list.contentY - stride)
                nextFrame()
            }
        } else if (data.how === "drag") {
            // Strokes down the list beside the cards (a card's text would take the press for a
            // selection), a frame after each move.
            const x = list.width - 20
            while (!atTop() && steps++ < 40) {
                let y = 20
                mousePress(list, x, y)
                while (y < list.height - 20) {
                    y += stride
                    mouseMove(list, x, y)
                    nextFrame()
                }
                mouseRelease(list, x, y)
                tryCompare(list, "moving", false, 5000)
            }
        } else {
            while (!atTop() && steps++ < 400) {
                mouseWheel(list, list.width - 20, list.height / 2, 0, 120)
                nextFrame()
            }
            tryCompare(list, "moving", false, 5000)
        }
        verify(atTop(), "not back at the start: " + list.contentY)

        // Settled: frames go on with no card made, and every card released has gone.
        watch.doing("settling, " + data.tag)
        tryVerify(() => {
            const made = watch.made
            for (let i = 0; i < 3; ++i)
                nextFrame()
            return watch.made === made
        }, 10000, "the list keeps making cards")
        // Going one way, each card is built at most once.
        verify(watch.made - madeBefore <= list.count,
               "cards made on the way back: " + (watch.made - madeBefore) + " for " + list.count)
        const entries = liveEntries()
        // The header and the footer besides the cards.
        tryCompare(watch, "alive", entries.length + 2)
        // Only cards that reach into the view or its cache are kept, each once.
        const from = list.contentY - list.cacheBuffer - list.spacing - 1
        const to = list.contentY + list.height + list.cacheBuffer + list.spacing + 1
        const indexes = {}
        for (const entry of entries) {
            verify(entry.y + entry.height >= from && entry.y <= to,
                   "card " + entry.index + " at " + entry.y + "+" + entry.height + " kept beyond " + from + ".." + to)
            verify(!indexes[entry.index], "card " + entry.index + " twice")
            indexes[entry.index] = true
        }
        verify(entries.length <= list.count)
        watch.doing("done, " + data.tag)
    }
}
