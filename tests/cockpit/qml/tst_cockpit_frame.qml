import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The cockpit's frame over the real conversation model driven by recorded engine lines: the
// sign-in pane, the columns and the resize strip, the stop button, the approval banner and
// the activity bar's sweep.
CockpitFrameCase {
    id: testCase
    name: "CockpitFrame"

    function test_signedOutShowsOnlyThePaneAndSignsInOnce() {
        const page = makePage(false)
        compare(page.view.minimumWidth, 720)
        compare(page.view.minimumHeight, 460)
        compare(page.view.color, QX.bg)
        verify(part(page, "signInButton"))
        compare(part(page, "activityBar"), null)
        compare(part(page, "palcoPanel"), null)
        compare(part(page, "conversaPanel"), null)

        page.script.holdSignIn()
        const button = part(page, "signInButton")
        compare(button.width, 200 + button.leftPadding + button.rightPadding)
        mouseClick(button)
        mouseClick(button)
        compare(page.script.signInCalls, 1)
        verify(page.script.vm.signingIn)
        verify(!button.enabled)
        verify(button.busy)
        verify(findChild(button, "") !== null)
        verify(button.width < 60)

        page.script.finishSignIn(true)
        tryVerify(() => part(page, "palcoPanel") !== null)
        // The pane goes with the loader's deferred deletion.
        tryVerify(() => part(page, "signInButton") === null)
        compare(part(page, "conversaPanel").width, 260)
        verify(!part(page, "planoPanel").visible)
        verify(!part(page, "planDivider").visible)
        // No plan column: the stage reaches the right edge.
        const palco = part(page, "palcoPanel")
        compare(palco.x, 268)
        compare(palco.width, page.width - 268)
    }

    function test_failedSignInReturnsToTheButton() {
        const page = makePage(false)
        page.script.holdSignIn()
        mouseClick(part(page, "signInButton"))
        page.script.finishSignIn(false, "recusado")
        const button = part(page, "signInButton")
        tryVerify(() => button.enabled && !button.busy)
        compare(part(page, "palcoPanel"), null)
    }

    // No browser could show the page: the button is back at once, the reason is a red line and the
    // address is selectable; the address opened by hand still signs in.
    function test_browserFailureShowsTheAddress() {
        const page = makePage(false)
        const address = "https://vandrelis.example/oauth/authorize?client_id=c&redirect_uri=http://127.0.0.1:4321/callback&state=s"
        page.script.holdSignIn()
        mouseClick(part(page, "signInButton"))
        compare(part(page, "signInError").visible, false)
        compare(part(page, "signInAddress").visible, false)
        page.script.failBrowser("xdg-open terminou com o código 3", address)
        const button = part(page, "signInButton")
        verify(button.enabled && !button.busy)
        const error = part(page, "signInError")
        verify(error.visible)
        compare(error.text, "Não foi possível abrir o navegador (xdg-open terminou com o código 3). Abra este endereço em um navegador para entrar:")
        compare(error.color, QX.red)
        const shown = part(page, "signInAddress")
        verify(shown.visible)
        compare(shown.text, address)
        verify(shown.readOnly && shown.selectByMouse)
        shown.selectAll()
        compare(shown.selectedText, address)
        compare(page.script.messageTexts(), ["Login falhou: não foi possível abrir o navegador (xdg-open terminou com o código 3)"])

        page.script.finishSignIn(true)
        tryVerify(() => part(page, "palcoPanel") !== null)
    }

    // A refused data folder is a plain red line in the pane and, signed in, under the activity bar.
    function test_refusedDataFolderIsARedLine() {
        const page = makePage(false)
        compare(part(page, "dataFolderProblem").visible, false)
        page.script.refuseDataFolder("pasta de dados recusada: outros usuários podem gravar em /home/ana (modo 0775). Para corrigir: chmod g-w /home/ana")
        let line = part(page, "dataFolderProblem")
        verify(line.visible)
        compare(line.text, "Pasta de dados recusada: outros usuários podem gravar em /home/ana (modo 0775). Para corrigir: chmod g-w /home/ana")
        compare(line.color, QX.red)
        compare(line.textFormat, Text.PlainText)

        page.script.signInNow()
        tryVerify(() => part(page, "palcoPanel") !== null && part(page, "signInButton") === null)
        line = part(page, "dataFolderProblem")
        verify(line.visible)
        const columns = part(page, "columns")
        verify(columns.y >= line.y + line.height)
        verify(line.y >= part(page, "activityBar").height)
    }

    function test_approvalBanner_data() {
        return [
            { tag: "Aprovar", button: "allowButton", response: "req-1/tu-1/allow" },
            { tag: "Negar", button: "denyButton", response: "req-1/tu-1/deny" },
        ]
    }
    function test_approvalBanner(data) {
        const page = makePage(true)
        say(page, "apague")
        page.script.feed(approvalLine)
        const stage = part(page, "stage")
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        const banner = findChild(stage, "approvalBanner")
        compare(findChild(banner, "summary").text, "Bash")
        compare(findChild(banner, "detail").text, "Bash\n$ sudo rm -rf /tmp/velho")
        compare(findChild(findChild(banner, "detail"), "detailLine").textFormat, TextEdit.PlainText)
        // Risen to 16 above the stage's bottom, centred, at most 460 wide.
        tryCompare(banner, "t", 1)
        compare(banner.width, 460)
        compare(banner.y + banner.height, stage.height - 16)
        compare(banner.x, (stage.width - 460) / 2)

        // No key answers it, whatever has the focus.
        for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space, Qt.Key_Escape])
            keyClick(key)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        compare(page.script.responses, [])
        verify(!findChild(banner, "allowButton").activeFocus)
        verify(!findChild(banner, "denyButton").activeFocus)

        const button = findChild(banner, data.button)
        mouseClick(button)
        mouseClick(button)
        compare(page.script.responses, [data.response])
        compare(page.script.vm.pending, undefined)
        tryVerify(() => findChild(stage, "approvalBanner") === null && findChild(stage, "leavingBanner") === null)
    }

    function test_nextHeldRequestReplacesTheBanner() {
        const page = makePage(true)
        say(page, "organize")
        page.script.feed('{"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"mcp__qx-vusk__vusk_calendar","tool_use_id":"tu-1","input":{"op":"delete","id":"ev1"}}}\n'
                         + '{"type":"control_request","request_id":"req-3","request":{"tool_name":"Bash","tool_use_id":"tu-3","input":{"command":"rm -r build"}}}')
        const stage = part(page, "stage")
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        const first = findChild(stage, "approvalBanner")
        compare(findChild(first, "detail").text, "mcp__qx-vusk__vusk_calendar".replace("mcp__qx-vusk__", "") + "\nop: delete\nid: ev1")
        tryCompare(first, "t", 1)
        mouseClick(findChild(first, "allowButton"))
        compare(page.script.responses, ["req-1/tu-1/allow"])
        // The answered card sinks while the next request's card rises in its place.
        tryVerify(() => findChild(stage, "approvalBanner") !== null && findChild(stage, "approvalBanner") !== first)
        const second = findChild(stage, "approvalBanner")
        compare(findChild(second, "detail").text, "Bash\n$ rm -r build")
        tryCompare(second, "t", 1)
        mouseClick(findChild(second, "denyButton"))
        compare(page.script.responses, ["req-1/tu-1/allow", "req-3/tu-3/deny"])
    }

    function test_longDetailScrolls() {
        const page = makePage(true)
        say(page, "apague")
        let command = "sudo echo 1"
        for (let i = 2; i <= 40; ++i)
            command += "\\necho " + i
        page.script.feed(approvalLine.replace("sudo rm -rf /tmp/velho", command))
        const stage = part(page, "stage")
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        const banner = findChild(stage, "approvalBanner")
        const detail = findChild(banner, "detail")
        compare(detail.count, 41)
        verify(detail.interactive)
        verify(detail.height < detail.contentHeight / 3)
        verify(detail.height > detail.contentHeight / 41 * 11)
    }

    function test_stopStopsOnceAndLeaves() {
        const page = makePage(true)
        const slot = part(page, "stopSlot")
        verify(!slot.visible)
        say(page, "faça")
        tryCompare(slot, "visible", true)
        const stop = part(page, "stopButton")
        tryCompare(stop, "opacity", 1)
        compare(stop.help, "Parar a ação (Super+Alt+Esc)")
        mouseClick(stop)
        mouseClick(stop)
        compare(page.script.panics, ["user_pressed_stop"])
        compare(page.script.vm.activity.phaseName, "idle")
        tryCompare(slot, "visible", false)
    }

    function test_dragFollowsThePointerWithinBounds() {
        const page = makePage(true)
        const conversa = part(page, "conversaPanel")
        const strip = part(page, "resizeHandle")
        const y = 300
        function drag(moves) {
            const x0 = strip.x + 4
            mousePress(page, x0, y)
            for (const dx of moves)
                mouseMove(page, x0 + dx, y)
            mouseRelease(page, x0 + moves[moves.length - 1], y)
        }
        // A click, and a press and release without movement, change nothing.
        mouseClick(page, strip.x + 4, y)
        drag([0])
        compare(conversa.width, 260)
        // Live and one to one, in window coordinates, while the strip moves under the pointer.
        const x0 = strip.x + 4
        mousePress(page, x0, y)
        for (const dx of [5, 20, 47, 90]) {
            mouseMove(page, x0 + dx, y)
            compare(conversa.width, 260 + dx)
            compare(strip.x, 260 + dx)
        }
        mouseRelease(page, x0 + 90, y)
        compare(page.view.leftWidth, 350)

        drag([-100, -400])
        compare(conversa.width, 200)
        drag([500])
        compare(conversa.width, 520)
        drag([-30])
        compare(conversa.width, 490)
    }

    function test_hoverWidensTheLine() {
        const page = makePage(true)
        const strip = part(page, "resizeHandle")
        const line = findChild(strip, "line")
        compare(line.width, 1)
        compare(line.color, QX.border)
        mouseMove(page, strip.x + 4, 300)
        tryCompare(line, "width", 2.5)
        verify(Qt.colorEqual(line.color, Qt.rgba(QX.orange.r, QX.orange.g, QX.orange.b, 0.45)))
        compare(findChild(strip, "resizeArea").cursorShape, Qt.SizeHorCursor)
        mouseMove(page, strip.x - 100, 300)
        tryCompare(line, "width", 1)
        compare(line.color, QX.border)
    }

    function test_hidingTheConversationWidensTheStage() {
        const page = makePage(true)
        const palco = part(page, "palcoPanel")
        const toggle = part(page, "toggleConversation")
        const before = palco.width
        compare(toggle.symbol, "sidebar.squares.left")
        compare(toggle.help, "Ocultar conversa")
        mouseClick(toggle)
        compare(toggle.symbol, "sidebar.left")
        compare(toggle.help, "Mostrar conversa")
        tryCompare(palco, "width", before + 268)
        compare(palco.x, 0)
        verify(!part(page, "conversaPanel").visible)
        verify(!part(page, "resizeHandle").visible)
        mouseClick(toggle)
        tryCompare(palco, "width", before)
        compare(part(page, "conversaPanel").width, 260)
    }

    function test_planColumnComesAndGoesWithThePlan() {
        const page = makePage(true)
        const palco = part(page, "palcoPanel")
        const full = palco.width
        say(page, "faça")
        page.script.feed(planLine)
        const plano = part(page, "planoPanel")
        tryCompare(palco, "width", full - 261)
        compare(plano.width, 260)
        compare(plano.x + plano.width, page.width)
        verify(part(page, "planDivider").visible)
        // The next turn empties the plan.
        page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        say(page, "de novo")
        page.script.advance(400)
        tryCompare(palco, "width", full)
        verify(!plano.visible)
    }

    function test_barSweepsOnlyWhileBusy() {
        const page = makePage(true)
        const bar = part(page, "activityBar")
        compare(bar.height, 0)
        verify(!bar.sweeping)
        say(page, "faça")
        tryCompare(bar, "height", 2.5)
        verify(bar.sweeping)
        page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        compare(page.script.vm.activity.phaseName, "done")
        verify(!bar.sweeping)
        verify(findChild(bar, "fill").visible)
        compare(findChild(bar, "fill").color, QX.ok)
    }

    // The symbol buttons' sizes are the font sizes the header and the input bar name (the title-2
    // style is 17); the app's name on the sign-in pane is in the second title size, bold.
    function test_controlSizes() {
        const out = makePage(false)
        compare(part(out, "appName").font.pixelSize, 17)
        compare(part(out, "appName").font.bold, true)
        const page = makePage(true)
        const sizes = { toggleConversation: 13, agendaButton: 14, permissionsButton: 14,
                        accountMenu: 15, micButton: 17, sendButton: 17 }
        for (const name in sizes)
            compare(part(page, name).pixelSize, sizes[name], name)
    }

    // Tab and Shift+Tab leave the composer (no tab character is typed into the prompt), and the
    // keyboard can come back to it.
    function test_tabLeavesTheComposer() {
        const page = makePage(true)
        const composer = part(page, "composer")
        composer.forceActiveFocus()
        verify(composer.activeFocus)
        keyClick(Qt.Key_Tab)
        compare(page.script.vm.input, "")
        verify(!composer.activeFocus, "Tab kept the focus in the composer")
        verify(page.view.Window.activeFocusItem !== null)
        composer.forceActiveFocus()
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(page.script.vm.input, "")
        verify(!composer.activeFocus, "Shift+Tab kept the focus in the composer")
        let steps = 0
        while (!composer.activeFocus && steps++ < 40)
            keyClick(Qt.Key_Tab)
        verify(composer.activeFocus, "Tab never comes back to the composer")

        // A prompt's selectable text, once clicked, lets Tab go on too.
        say(page, "uma linha\tcom tab")
        let prompt = null
        tryVerify(() => (prompt = findChild(part(page, "conversaPanel"), "promptText")) !== null)
        mouseClick(prompt)
        keyClick(Qt.Key_Tab)
        verify(!prompt.activeFocus, "Tab kept the focus in the prompt's text")
        compare(prompt.text, "uma linha\tcom tab")
    }

    // Every item that takes the pointer or the keyboard in the cockpit's own columns, the banner
    // and the sign-in pane has an object name and a name for screen readers.
    function interactive(item) {
        if (item.pressedButtons !== undefined && item.hoverEnabled !== undefined)
            return "MouseArea"
        if (item.checkable !== undefined && item.pressed !== undefined)
            return "button"
        if (item.selectByMouse !== undefined && (item.selectByMouse || !item.readOnly))
            return "text field"
        if (item.policy !== undefined && item.position !== undefined && item.size !== undefined)
            return "scroll bar"
        if (item.flickableDirection !== undefined && item.interactive)
            return "scroll area"
        return ""
    }
    function unnamed(root) {
        const found = []
        const walk = (item, path) => {
            if (!item.visible)
                return
            const kind = interactive(item)
            if (kind !== "" && (item.objectName === "" || !item.Accessible.name))
                found.push(kind + " in " + path + (item.objectName ? "/" + item.objectName : ""))
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i], item.objectName ? path + "/" + item.objectName : path)
        }
        walk(root, root.objectName)
        return found
    }
    function test_interactiveItemsAreNamed() {
        const out = makePage(false)
        compare(unnamed(part(out, "loginLoader")), [])
        const page = makePage(true)
        say(page, "apague")
        page.script.feed(planLine + "\n" + approvalLine.replace("sudo rm -rf /tmp/velho", "sudo " + Array.from({ length: 30 }, (_, i) => "echo " + i).join("\\n")))
        tryVerify(() => findChild(part(page, "stage"), "approvalBanner") !== null)
        tryVerify(() => part(page, "planoPanel").visible)
        compare(unnamed(part(page, "conversaPanel")), [])
        compare(unnamed(part(page, "header")), [])
        compare(unnamed(part(page, "planoPanel")), [])
        const banner = findChild(part(page, "stage"), "approvalBanner")
        verify(findChild(banner, "detail").interactive)
        compare(unnamed(banner), [])
        compare(unnamed(part(page, "resizeHandle")), [])
    }

    function test_signOutFromTheAccountMenuKeepsTheColumnWidth() {
        const page = makePage(true)
        page.view.leftWidth = 333
        const menu = part(page, "accountMenu")
        mouseClick(menu)
        compare(menu.menu.count, 1)
        const item = menu.menu.itemAt(0)
        compare(item.text, "Sair da conta")
        tryVerify(() => item.visible)
        mouseClick(item)
        compare(page.script.panics, ["user_signed_out"])
        tryVerify(() => part(page, "signInButton") !== null && part(page, "palcoPanel") === null)
        page.script.signInNow()
        tryVerify(() => part(page, "conversaPanel") !== null)
        compare(part(page, "conversaPanel").width, 333)
    }

    Component {
        id: sheetContent
        Rectangle {
            signal closeRequested()
            property var vm
            implicitWidth: 300
            implicitHeight: 200
            color: QX.surface
        }
    }

    function test_sheetsOpenTheirContentAndAnEmptySlotOpensNothing() {
        const page = makePage(true)
        page.view.agendaSheet = sheetContent
        const palco = part(page, "palcoPanel")
        const agenda = findChild(palco, "agendaSheet")
        verify(!agenda.opened)
        mouseClick(part(page, "agendaButton"))
        tryCompare(agenda, "opened", true)
        compare(agenda.width, 300)
        compare(agenda.contentItem.item.vm, page.script.vm)
        agenda.contentItem.item.closeRequested()
        tryCompare(agenda, "visible", false)
        verify(!palco.showAgenda)
        // Opens again after closing.
        mouseClick(part(page, "agendaButton"))
        tryCompare(agenda, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(agenda, "visible", false)
        verify(!palco.showAgenda)

        mouseClick(part(page, "permissionsButton"))
        verify(!findChild(palco, "permissionsSheet").visible)
        verify(!palco.showPermissions)
    }

    function test_pillFollowsThePhases() {
        const page = makePage(true)
        const pill = part(page, "statePill")
        compare(findChild(pill, "label").text, "Ociosa")
        verify(findChild(pill, "greyDot"))
        verify(!findChild(pill, "stepText").visible)
        say(page, "faça")
        compare(findChild(pill, "label").text, "Pensando")
        tryVerify(() => findChild(pill, "liveDot") !== null)
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"a1","name":"Bash","input":{"command":"ls"}}]}}')
        compare(findChild(pill, "label").text, "Agindo")
        verify(findChild(pill, "stepText").visible)
        compare(findChild(pill, "stepText").text, "· passo 1 de 1")
        compare(findChild(pill, "stepText").font.family, Fonts.mono)
        verify(findChild(pill, "elapsed").parent.visible)
        page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        compare(findChild(pill, "label").text, "Concluída")
        verify(!findChild(pill, "elapsed").parent.visible)
        // The check mark springs up from 0.6 to full size.
        tryCompare(pill, "checkScale", 1)
        compare(findChild(pill, "symbol").scale, 1)
    }

    // Framed cards (listings, tables, created files) scrolled up under the top of the stage draw
    // nothing over the menu bar: wherever they stand, the bar is, pixel for pixel, the bar over
    // the bare desktop.
    // Each window grab draws the whole window, so the two appearances share the work: the light
    // one checks the first round's cards at heights 12 apart from 0, the dark one the second
    // round's from 6; between them each kind of card is checked every 6 px.
    function test_menuBarShowsOnlyTheDesktop_data() {
        return [
            { tag: "light", appearance: QX.Light, round: 0, first: 0 },
            { tag: "dark", appearance: QX.Dark, round: 1, first: 6 },
        ]
    }
    function test_menuBarShowsOnlyTheDesktop(data) {
        QX.appearance = data.appearance
        // The cards stand still where they are put.
        QX.reduceMotion = true
        const page = makePage(true)
        const stage = part(page, "stage")
        const bar = findChild(stage, "menuBar")
        // The clock holds still, so that two pictures of the bar can be compared.
        bar.clock.active = false
        say(page, "organize minhas contas")
        const folder = page.script.makeFolder("Contas", folderEntries)
        verify(folder !== "")
        for (let round = 0; round < 2; ++round) {
            const id = "r" + round
            page.script.feed(use(id + "ls", "Bash", { command: "ls " + folder }) + "\n" + result(id + "ls", "a\nb"))
            page.script.feed(use(id + "csv", "Write", { file_path: "/home/ana/contas.csv", content: "x" }) + "\n"
                             + result(id + "csv", "conta;valor\nluz;182,40\nágua;96,10"))
            page.script.feed(use(id + "xls", "Write", { file_path: "/home/ana/orçamento.xlsx", content: "x" }) + "\n"
                             + result(id + "xls", "Arquivo salvo."))
            page.script.feed(use(id + "sh", "Bash", { command: "echo pronto" }) + "\n" + result(id + "sh", "pronto"))
        }
        // Room under the last window to scroll it up under the bar.
        for (let i = 0; i < 3; ++i)
            page.script.feed(use("end" + i, "Bash", { command: "seq 10" }) + "\n" + result("end" + i, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"))
        const feed = feedOf(page)
        compare(feed.list.count, 11)
        // Listings and tables are attached off the main thread; the feed settles once all are in.
        const framed = ["finder", "sheet", "fileCreated"]
        for (let i = 0; i < 8; ++i) {
            if (i % 4 < 3)
                tryVerify(() => {
                    feed.list.positionViewAtIndex(i, ListView.Beginning)
                    const entry = feed.list.itemAtIndex(i)
                    return entry !== null && findChild(entry, "stepCard").cardKind === framed[i % 4]
                }, 5000, "card " + i + " is no " + framed[i % 4])
        }
        // The turn ends, so that nothing of the cockpit moves any more (the header's running time
        // could move the stage); then the bar over the bare desktop, with the feed hidden.
        page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        tryCompare(part(page, "stopSlot"), "visible", false)
        tryCompare(feed, "scrolling", false)
        tryCompare(findChild(stage, "picture"), "busy", false)
        feed.visible = false
        const bare = WindowPixels.under(bar)
        feed.visible = true
        let checked = 0
        for (let i = 4 * data.round; i < 4 * data.round + 4; ++i) {
            if (i % 4 === 3)
                continue
            const card = cardAt(page, i)
            // The card's top from level with the feed's top to well above the bar: its title bar
            // and window buttons pass under the bar.
            const entry = feed.list.itemAtIndex(i)
            for (let above = data.first; above <= 72; above += 24) {
                const barFoot = feed.list.mapFromItem(bar, 0, bar.height).y
                feed.list.contentY = entry.y + card.y - (barFoot - above)
                compare(card.mapToItem(bar, 0, 0).y, bar.height - above, "card " + i + " placed " + above + " above the bar")
                const difference = WindowPixels.difference(WindowPixels.under(bar), bare, 2)
                verify(difference === "", "card " + i + " (" + card.cardKind + ") " + above
                                          + " above the bar's foot shows in the bar at " + difference)
                ++checked
            }
        }
        compare(checked, 3 * (data.first === 0 ? 4 : 3))
    }
}
