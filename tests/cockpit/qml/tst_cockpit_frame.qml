import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The cockpit's frame over the real conversation model driven by recorded engine lines: the
// sign-in pane, the columns and the resize strip, the stop button, the approval banner and
// the activity bar's sweep.
TestCase {
    id: testCase
    name: "CockpitFrame"
    when: windowShown
    visible: true
    width: 1200
    height: 700

    readonly property string approvalLine: '{"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"tu-1","input":{"command":"sudo rm -rf /tmp/velho"}}}'
    readonly property string planLine: '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar","status":"in_progress"}]}}]}}'

    Component {
        id: pageComponent
        Item {
            property alias script: script
            property alias view: view
            width: testCase.width
            height: testCase.height
            ChatScript { id: script }
            CockpitView {
                id: view
                anchors.fill: parent
                vm: script.vm
            }
        }
    }

    function makePage(signedIn) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        if (signedIn)
            page.script.signInNow()
        waitForRendering(page)
        return page
    }
    function part(page, name) {
        return findChild(page.view, name)
    }
    function say(page, text) {
        page.script.vm.input = text
        page.script.vm.send()
    }
    function clickItem(item) {
        verify(item, "item to click")
        verify(item.visible)
        mouseClick(item)
    }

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

    // The error's whole message: given less than its width, the pill wraps it; in the header the
    // pill never pushes the controls after it out of the bar.
    Component {
        id: narrowPill
        Item {
            property alias script: script
            property alias pill: pill
            ChatScript { id: script }
            StatePill {
                id: pill
                width: 120
                activity: script.vm.activity
            }
        }
    }
    function test_longErrorWraps() {
        const holder = createTemporaryObject(narrowPill, testCase)
        holder.script.engineStarts = false
        holder.script.signInNow()
        holder.script.vm.input = "faça"
        holder.script.vm.send()
        compare(holder.script.vm.activity.phaseName, "error")
        const label = findChild(holder.pill, "label")
        compare(label.text, "o engine de teste não inicia")
        verify(label.lineCount > 1)
        verify(label.x + label.width <= holder.pill.width - 10)
        verify(holder.pill.height > 2 * label.font.pixelSize)

        const page = makePage(true)
        page.width = 700
        page.script.engineStarts = false
        say(page, "faça")
        const header = part(page, "header")
        compare(findChild(part(page, "statePill"), "label").text, "o engine de teste não inicia")
        waitForRendering(page)
        for (const name of ["statePill", "agendaButton", "permissionsButton", "accountMenu"]) {
            const item = part(page, name)
            tryVerify(() => item.mapToItem(header, item.width, 0).x <= header.width + 0.5,
                      1000, name + " ends at " + item.mapToItem(header, item.width, 0).x + " of " + header.width)
        }
    }

    // Narrow windows: the header's controls and the input bar stay whole and clickable, the plan
    // column narrows, then folds behind a header button, then the conversation narrows.
    readonly property string fourItemPlan: '{"type":"assistant","message":{"content":[{"type":"text","text":"Vou organizar."},{"type":"tool_use","id":"t0","name":"TodoWrite","input":{"todos":[{"content":"Listar a pasta","status":"completed"},{"content":"Criar a planilha","status":"in_progress"},{"content":"Conferir os valores","status":"pending"},{"content":"Enviar o resumo","status":"pending"}]}}]}}'
    function steps(count) {
        const uses = []
        for (let i = 1; i <= count; ++i)
            uses.push({ type: "tool_use", id: "b" + i, name: "Bash", input: { command: "echo passo " + i } })
        return JSON.stringify({ type: "assistant", message: { content: uses } })
    }
    // The window at this size, with the page filling it.
    function resize(page, w, h) {
        const window = testCase.Window.window
        testCase.width = w
        testCase.height = h
        window.width = w
        window.height = h
        tryCompare(window, "width", w)
        tryCompare(window, "height", h)
        page.width = w
        page.height = h
        waitForItemPolished(part(page, "header"))
        // The page follows the window's size, so its frame may already be drawn: ask for one more
        // rather than wait for a frame that never comes.
        window.update()
        waitForRendering(page)
    }
    // The deepest item under a point of the window.
    function itemAt(sx, sy) {
        let item = testCase.Window.contentItem
        for (;;) {
            const p = item.mapFromItem(null, sx, sy)
            const child = item.childAt(p.x, p.y)
            if (!child)
                return item
            item = child
        }
    }
    function owns(control, item) {
        for (; item; item = item.parent)
            if (item === control)
                return true
        return false
    }
    // Whole inside the window and its panel, and found by a hit test at its centre and its ends.
    function inReach(page, control, panel, name) {
        verify(control && control.visible, name + " shows")
        const r = control.mapToItem(null, 0, 0, control.width, control.height)
        const window = testCase.Window.window
        verify(r.x >= 0 && r.y >= 0 && r.x + r.width <= window.width && r.y + r.height <= window.height,
               name + " at " + r + " lies outside the window " + window.width + "x" + window.height)
        const q = control.mapToItem(panel, 0, 0, control.width, control.height)
        verify(q.x >= 0 && q.x + q.width <= panel.width + 0.5 && q.y >= 0 && q.y + q.height <= panel.height,
               name + " at " + q + " is cut by its column of width " + panel.width)
        for (const fx of [0.5, 0.1, 0.9]) {
            const hit = itemAt(r.x + r.width * fx, r.y + r.height / 2)
            verify(owns(control, hit), name + " is covered by " + hit + " " + (hit ? hit.objectName : ""))
        }
    }
    function checkReach(page, folded) {
        waitForItemPolished(part(page, "header"))
        const palco = part(page, "palcoPanel")
        const names = ["toggleConversation", "statePill", "agendaButton", "permissionsButton", "accountMenu"]
        if (page.script.vm.activity.isBusy)
            names.push("stopButton")
        if (folded)
            names.push("planButton")
        for (const name of names)
            inReach(page, part(page, name), palco, name)
        verify(!part(page, "planButton").visible || folded, "plan button while the plan is docked")
        // The pill's label never runs into its step count or its time.
        const pill = part(page, "statePill")
        const label = findChild(pill, "label")
        const stepText = findChild(pill, "stepText")
        if (stepText.visible) {
            verify(label.x + label.width <= stepText.x, "label over the step count")
            verify(stepText.mapToItem(pill, stepText.width, 0).x <= pill.width - 10 + 0.5, "step count out of the pill")
        }
        // The conversation's input bar is whole, its buttons in reach.
        const conversa = part(page, "conversaPanel")
        inReach(page, part(page, "inputBar"), conversa, "inputBar")
        for (const name of ["micButton", "sendButton", "composerScroll"])
            inReach(page, part(page, name), conversa, name)
        // The columns tile the width, none over another.
        const plano = part(page, "planoPanel")
        const right = plano.visible ? plano.x - 1 : page.width
        compare(palco.x + palco.width, right)
        compare(part(page, "resizeHandle").x + 8, palco.x)
        verify(palco.width >= 360)
    }

    function test_narrowWindowKeepsTheControlsInReach_data() {
        return [
            { tag: "720x460", w: 720, h: 460 },
            { tag: "900x600", w: 900, h: 600 },
        ]
    }
    function test_narrowWindowKeepsTheControlsInReach(data) {
        const page = makePage(true)
        resize(page, data.w, data.h)
        say(page, "organize minhas contas")
        page.script.feed(fourItemPlan + "\n" + steps(12))
        page.script.advance(83000)
        compare(page.script.vm.plan.rowCount(), 4)
        compare(findChild(part(page, "statePill"), "stepText").text, "· passo 12 de 12")
        tryCompare(part(page, "stopButton"), "opacity", 1)
        waitForItemPolished(part(page, "header"))
        const button = part(page, "planButton")
        verify(button.visible, "the plan folds at " + data.tag)
        verify(!part(page, "planoPanel").visible)
        checkReach(page, true)
        // Folded, it opens over the stage's right side under the header, and closes again.
        compare(button.help, "Plano")
        mouseClick(button)
        const overlay = findChild(part(page, "stage"), "foldedPlan")
        verify(overlay && overlay.visible)
        compare(findChild(overlay, "planRows").count, 4)
        const stage = part(page, "stage")
        const o = overlay.mapToItem(stage, 0, 0, overlay.width, overlay.height)
        verify(o.y >= 0 && o.x + o.width <= stage.width + 0.5)
        checkReach(page, true)
        // A request that waits for the user rises over the open plan, its answers in reach; the
        // columns hold still through the turn's phases (the plan stays folded and open).
        page.script.feed(approvalLine)
        tryVerify(() => findChild(stage, "approvalBanner") !== null)
        compare(page.script.vm.activity.phaseName, "waiting")
        const banner = findChild(stage, "approvalBanner")
        tryCompare(banner, "t", 1)
        inReach(page, findChild(banner, "allowButton"), stage, "allowButton")
        inReach(page, findChild(banner, "denyButton"), stage, "denyButton")
        checkReach(page, true)
        verify(findChild(stage, "foldedPlan") === overlay)
        mouseClick(findChild(banner, "allowButton"))
        compare(page.script.responses, ["req-1/tu-1/allow"])
        page.script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"Pensando no próximo passo."}]}}')
        checkReach(page, true)
        verify(findChild(stage, "foldedPlan") === overlay)
        mouseClick(button)
        tryVerify(() => findChild(part(page, "stage"), "foldedPlan") === null)

        // Wide again, the plan column comes back beside the stage; narrow, it folds again.
        resize(page, 1280, 720)
        tryCompare(part(page, "planoPanel"), "opacity", 1)
        verify(part(page, "planoPanel").visible)
        verify(!part(page, "planButton").visible)
        compare(part(page, "planoPanel").width, 260)
        compare(part(page, "conversaPanel").width, 260)
        checkReach(page, false)
        resize(page, data.w, data.h)
        verify(part(page, "planButton").visible)
        checkReach(page, true)
        mouseClick(part(page, "stopButton"))
        compare(page.script.panics, ["user_pressed_stop"])
    }

    // Every width from the smallest up, idle after a turn (the plan stays) and during one: the
    // plan narrows before it folds, and the conversation narrows only once the plan has folded.
    function test_columnsGiveWayInOrder_data() {
        return [
            { tag: "idle", busy: false },
            { tag: "busy", busy: true },
        ]
    }
    function test_columnsGiveWayInOrder(data) {
        const page = makePage(true)
        page.view.leftWidth = 420
        say(page, "organize")
        page.script.feed(fourItemPlan + "\n" + steps(12))
        page.script.advance(83000)
        if (!data.busy)
            page.script.feed('{"type":"result","subtype":"success","is_error":false}')
        tryCompare(part(page, "stopSlot"), "visible", data.busy)
        tryCompare(part(page, "stopButton"), "opacity", data.busy ? 1 : 0)
        let lastPlan = 0, lastLeft = 0
        for (let w = 720; w <= 1280; w += 40) {
            resize(page, w, 600)
            const plano = part(page, "planoPanel")
            const conversa = part(page, "conversaPanel")
            const folded = part(page, "planButton").visible
            checkReach(page, folded)
            if (folded) {
                verify(lastPlan === 0, "the plan folded again at " + w + " after it was docked")
                verify(conversa.width >= 200 && conversa.width <= 420, "conversation at " + conversa.width)
                verify(conversa.width >= lastLeft)
                lastLeft = conversa.width
            } else {
                verify(plano.visible)
                verify(plano.width >= 220 && plano.width <= 260)
                verify(plano.width >= lastPlan)
                lastPlan = plano.width
                // While the plan is docked the conversation keeps the width it was given.
                compare(conversa.width, 420)
            }
        }
        verify(!part(page, "planButton").visible, "docked at 1280")
    }

    // Given less than its width, an acting pill shortens its label and keeps its step count and
    // time whole; its minimum is its whole width (a long error's is not).
    function test_squeezedPillKeepsItsCount() {
        const holder = createTemporaryObject(narrowPill, testCase)
        holder.script.signInNow()
        holder.script.vm.input = "faça"
        holder.script.vm.send()
        holder.script.feed(steps(12))
        holder.script.advance(83000)
        const pill = holder.pill
        const label = findChild(pill, "label")
        const stepText = findChild(pill, "stepText")
        compare(pill.minimumWidth, pill.implicitWidth)
        pill.width = pill.implicitWidth - 30
        waitForRendering(pill)
        verify(label.truncated)
        compare(label.lineCount, 1)
        verify(label.x + label.width <= stepText.x)
        compare(stepText.text, "· passo 12 de 12")
        const elapsed = findChild(pill, "elapsed").parent
        verify(elapsed.visible)
        verify(elapsed.x + elapsed.width <= pill.width - 10 + 0.5)

        holder.script.engineStarts = false
        holder.script.pressPanicKey()
        holder.script.vm.input = "de novo"
        holder.script.vm.send()
        compare(holder.script.vm.activity.phaseName, "error")
        verify(pill.minimumWidth < pill.implicitWidth)
    }

    function test_reduceMotionShowsAStillSegment() {
        QX.reduceMotion = true
        const page = makePage(true)
        const bar = part(page, "activityBar")
        say(page, "faça")
        tryCompare(bar, "height", 2.5)
        verify(!bar.sweeping)
        const still = findChild(bar, "staticSegment")
        verify(still.visible)
        compare(still.width, bar.width * 0.4)
        verify(!findChild(bar, "segment").visible)
        // Turned off later, no sweep starts for this bar.
        QX.reduceMotion = false
        verify(!bar.sweeping)
    }

    // The stage's feed and its card for step `index`, built and laid out.
    function feedOf(page) {
        return findChild(part(page, "stage"), "stageContent").item
    }
    function cardAt(page, index) {
        const feed = feedOf(page)
        feed.list.positionViewAtIndex(index, ListView.Beginning)
        tryVerify(() => feed.list.itemAtIndex(index) !== null, 2000, "no card " + index)
        return findChild(feed.list.itemAtIndex(index), "stepCard")
    }
    function use(id, name, input) {
        return JSON.stringify({ type: "assistant", message: { content: [{ type: "tool_use", id: id, name: name, input: input }] } })
    }
    function result(id, text) {
        return JSON.stringify({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: id, content: text }] } })
    }
    readonly property var folderEntries: [
        { name: "Comprovantes de pagamento de anos anteriores", folder: true },
        { name: "Declaração de imposto de renda 2024 — versão final revisada pelo contador.pdf", bytes: 70 },
        { name: "Orçamento familiar de 2025 com as contas da casa e do carro.xlsx", bytes: 2048 },
        { name: "a.md", bytes: 5 },
    ]
    TextMetrics { id: shownText; elide: Text.ElideRight }
    // What a one-line text elided at its end draws, and where that lies in the text.
    function drawn(text) {
        shownText.font = text.font
        shownText.text = text.text
        shownText.elideWidth = text.width - text.leftPadding - text.rightPadding
        const width = Math.min(text.implicitWidth - text.leftPadding - text.rightPadding, shownText.elideWidth)
        const left = text.horizontalAlignment === Text.AlignRight ? text.width - text.rightPadding - width
                                                                   : text.leftPadding
        return { text: shownText.elidedText, left: left, right: left + width }
    }
    // Readable: drawn whole or cut at its end with an ellipsis, some of its letters left, and
    // inside its own cell.
    function readable(text, what) {
        verify(text.visible, what + " shows")
        const d = drawn(text)
        verify(text.text.length > 0 && d.text.length > 0, what + " is empty")
        if (text.truncated) {
            verify(d.text.endsWith("…"), what + " is cut without a mark: " + d.text)
            verify(d.text.length >= 6, what + " keeps only " + d.text)
        } else {
            compare(d.text, text.text, what)
        }
        verify(d.left >= -0.5 && d.right <= text.width + 0.5, what + " leaves its cell")
        return d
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

    // In the narrowest stage the cockpit gives (the smallest window, the conversation as wide as
    // it may be), the folder card keeps every file name readable and no two columns touch.
    function test_narrowestStageKeepsTheFileNames() {
        const page = makePage(true)
        resize(page, 720, 460)
        page.view.leftWidth = 520
        const folder = page.script.makeFolder("Contas", folderEntries)
        verify(folder !== "")
        say(page, "liste minhas contas")
        page.script.feed(use("ls", "Bash", { command: "ls " + folder }) + "\n" + result("ls", "a\nb"))
        const card = cardAt(page, 0)
        tryCompare(card, "cardKind", "finder")
        const finder = card.view
        tryCompare(finder.listing, "totalCount", folderEntries.length)
        waitForRendering(page)
        // The stage is as narrow as the cockpit lets it be: any narrower and its header's controls
        // would not fit.
        const frame = findChild(page.view, "cockpitLoader").item
        compare(part(page, "palcoPanel").width, frame.stageNeed)
        verify(finder.width < 640, "card " + finder.width)
        checkFileColumns(finder, folderEntries.length)
        // The kind gives way first.
        verify(!findChild(finder, "headerKind").visible)
    }
    function checkFileColumns(finder, rows) {
        const cells = ["name", "modified", "size", "kindLabel"]
        for (let i = 0; i < rows; ++i) {
            const row = findChild(finder, "fileRow" + i)
            const name = findChild(row, "name")
            const d = readable(name, "name " + i)
            const glyph = findChild(row, "glyph")
            verify(glyph.mapToItem(row, glyph.width, 0).x <= name.mapToItem(row, d.left, 0).x, "the icon runs into name " + i)
            let right = name.mapToItem(row, d.right, 0).x
            for (let c = 1; c < cells.length; ++c) {
                const cell = findChild(row, cells[c])
                if (!cell.visible)
                    continue
                const e = readable(cell, cells[c] + " " + i)
                const left = cell.mapToItem(row, e.left, 0).x
                verify(left - right >= 4, cells[c] + " " + i + " touches the column before it (" + (left - right) + ")")
                right = cell.mapToItem(row, e.right, 0).x
            }
            verify(right <= row.width - 12 + 0.5, "row " + i + " runs out of the card")
        }
    }

    // The queue note in the narrowest conversation the cockpit gives (the smallest window, the
    // plan folded, the column dragged to its least): cut at its end with an ellipsis, inside the
    // column.
    function test_queueNoteInTheNarrowestConversation() {
        const page = makePage(true)
        resize(page, 720, 460)
        page.view.leftWidth = 200
        say(page, "organize minhas contas")
        page.script.feed(fourItemPlan)
        say(page, "e mande o resumo")
        const conversa = part(page, "conversaPanel")
        tryVerify(() => part(page, "planButton").visible)
        const note = part(page, "queueNote")
        verify(note.visible)
        const text = findChild(note, "queueText")
        verify(text.truncated, "the note fits in " + conversa.width)
        const d = readable(text, "queue note")
        verify(d.text.startsWith("1 na fila"))
        verify(text.mapToItem(conversa, text.width, 0).x <= conversa.width - 10 + 0.5, "the note leaves the column")
        // Wide again, the note is whole.
        resize(page, 1200, 700)
        page.view.leftWidth = 420
        tryVerify(() => !text.truncated)
        compare(readable(text, "queue note").text, "1 na fila — atendo assim que terminar a atual")
    }

    function cleanup() {
        QX.reduceMotion = false
        QX.appearance = QX.Light
        testCase.width = 1200
        testCase.height = 700
        testCase.Window.window.width = 1200
        testCase.Window.window.height = 700
    }
}
