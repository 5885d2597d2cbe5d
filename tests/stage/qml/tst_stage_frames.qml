import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Stage
import Vusk.TestSupport

// The simulated window frame and its dots; the generic application window and the browser
// window over a step's roles: their geometry, colours in both appearances, and which texts show
// in each status.
TestCase {
    id: testCase
    name: "StageFrames"
    when: windowShown
    visible: true
    width: 960
    height: 640

    Component {
        id: macWindow
        MacWindow {
            width: 300
            height: 160
            title: "Documentos"
        }
    }
    Component {
        id: macWindowWithContent
        MacWindow {
            width: 300
            height: 160
            title: "Documentos"
            Rectangle {
                objectName: "narrowContent"
                width: 100
                height: 40
                color: "red"
            }
        }
    }
    Component {
        id: appWindow
        AppWindowChrome {
            width: 900
            appName: "Mail"
        }
    }
    Component {
        id: browserWindow
        BrowserWindow {
            width: 900
            appName: "Firefox"
            brand: "firefox"
        }
    }

    function init() {
        QX.appearance = QX.Light
        QX.reduceMotion = false
    }

    function make(component, properties) {
        const item = createTemporaryObject(component, testCase, properties || {})
        verify(item !== null)
        if (item.height === 0)
            item.height = Qt.binding(() => item.implicitHeight)
        return item
    }
    function child(item, name) {
        const found = findChild(item, name)
        verify(found !== null, name)
        return found
    }
    function near(actual, expected, what) {
        fuzzyCompare(actual.r, expected.r, 0.02, what + " red")
        fuzzyCompare(actual.g, expected.g, 0.02, what + " green")
        fuzzyCompare(actual.b, expected.b, 0.02, what + " blue")
    }
    function rgb(hex) {
        return Qt.rgba(parseInt(hex.substr(1, 2), 16) / 255, parseInt(hex.substr(3, 2), 16) / 255,
                       parseInt(hex.substr(5, 2), 16) / 255, 1)
    }
    function pos(item, within) {
        return item.mapToItem(within, 0, 0)
    }
    // Every text the item draws, through loaded parts too.
    function textsOf(item) {
        let texts = []
        if (item.visible === false)
            return texts
        if (typeof item.text === "string" && item.text !== "")
            texts.push(item.text)
        for (let i = 0; i < item.children.length; ++i)
            texts = texts.concat(textsOf(item.children[i]))
        return texts
    }

    // MacWindow

    function test_macWindowTitleBar_data() {
        return [
            { tag: "with symbol", symbol: "folder.fill", titleX: 10 + 47 + 8 + 11 + 8 },
            { tag: "without symbol", symbol: "", titleX: 10 + 47 + 8 },
        ]
    }
    function test_macWindowTitleBar(data) {
        const win = make(macWindow, { systemImage: data.symbol })
        const bar = child(win, "titleBar")
        compare(bar.height, 30)
        compare(bar.width, 300)
        const lights = child(win, "trafficLights")
        compare(lights.width, 47)
        compare(lights.height, 11)
        compare(pos(lights, win).x, 10)
        verify(Math.abs(pos(lights, win).y + 5.5 - 15) <= 0.5, "dots centred in the bar")
        compare(child(win, "titleSymbol").visible, data.symbol !== "")
        const title = child(win, "title")
        compare(pos(title, win).x, data.titleX)
        compare(title.font.pixelSize, 12)
        compare(title.font.weight, Font.DemiBold)
        const block = child(win, "trailingBlock")
        compare(block.width, 52)
        compare(pos(block, win).x + 52, 300 - 10)
    }

    function test_macWindowLongTitleIsCutInTheMiddle() {
        const win = make(macWindow, { title: "um título bem comprido que não cabe na barra de título da janela" })
        const title = child(win, "title")
        verify(title.truncated)
        compare(title.elide, Text.ElideMiddle)
        compare(title.lineCount, 1)
        compare(child(win, "trafficLights").width, 47)
        compare(child(win, "trailingBlock").width, 52)
    }

    function test_macWindowCentresNarrowContent() {
        const win = make(macWindowWithContent)
        const content = child(win, "narrowContent")
        compare(pos(content, win).x, 100)
        compare(pos(content, win).y, 30)
        compare(child(win, "titleBar").width, 300)
    }

    function test_macWindowColours_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_macWindowColours(data) {
        QX.appearance = data.dark ? QX.Dark : QX.Light
        const win = make(macWindow)
        waitForRendering(win)
        const image = grabImage(win)
        // The three dots keep their colours in both appearances.
        near(image.pixel(15, 15), rgb("#FF5F57"), "red dot")
        near(image.pixel(33, 15), rgb("#FEBC2E"), "yellow dot")
        near(image.pixel(51, 15), rgb("#28C840"), "green dot")
        // Bar, then its rule inside the bar's last row, then the window's fill.
        near(image.pixel(200, 15), QX.fndHead, "bar")
        near(image.pixel(200, 29), QX.border, "rule")
        near(image.pixel(200, 30), QX.fndMain, "fill")
        near(image.pixel(200, 100), QX.fndMain, "fill")
        // The outline at the left edge, under the bar.
        near(image.pixel(0, 100), QX.border, "outline")
    }

    function test_macWindowBarColour() {
        const win = make(macWindow, { barColor: QX.excelGreen, barInk: QX.onColor, systemImage: "tablecells" })
        waitForRendering(win)
        near(grabImage(win).pixel(200, 15), QX.excelGreen, "tinted bar")
        compare(child(win, "title").color, QX.onColor)
    }

    // Generic application window

    function test_appWindowPerStatus_data() {
        return [
            { tag: "running", status: "running", headline: "Operando Mail\u2026", glyph: "runningGlyph" },
            { tag: "ok", status: "ok", headline: "Mail", glyph: "statusSymbol" },
            { tag: "error", status: "error", headline: "Mail", glyph: "statusSymbol" },
        ]
    }
    function test_appWindowPerStatus(data) {
        const win = make(appWindow, { status: data.status, command: "ls -la", output: "total 0" })
        compare(child(win, "headline").text, data.headline)
        verify(child(win, data.glyph).visible)
        compare(child(win, "command").text, "ls -la")
        compare(child(win, "command").font.family, Fonts.mono)
        const output = child(win, "output")
        verify(output.visible)
        compare(output.text, "total 0")
        compare(output.color, data.status === "error" ? QX.red : QX.muted)
        if (data.status !== "running") {
            const symbol = child(win, "statusSymbol")
            compare(symbol.color, data.status === "ok" ? QX.ok : QX.red)
            compare(symbol.size, 12)
        }
    }

    function test_appWindowRows_data() {
        return [
            { tag: "no command", command: undefined, output: "", commandShown: false, outputShown: false },
            { tag: "null command", command: null, output: "x", commandShown: false, outputShown: true },
            { tag: "empty command", command: "", output: "x", commandShown: false, outputShown: true },
            { tag: "blank command", command: "   ", output: "", commandShown: true, outputShown: false },
            { tag: "() output", command: "ls", output: "()", commandShown: true, outputShown: false },
            { tag: "blank before ()", command: "ls", output: " ()", commandShown: true, outputShown: true },
            { tag: "() and a line break", command: "ls", output: "()\n", commandShown: true, outputShown: true },
        ]
    }
    function test_appWindowRows(data) {
        const win = make(appWindow, { status: "error", command: data.command, output: data.output })
        compare(child(win, "commandRow").visible, data.commandShown)
        compare(child(win, "output").visible, data.outputShown)
    }

    function test_appWindowGeometry() {
        // Nothing to show but the headline: the content area keeps its 130 plus the padding.
        const win = make(appWindow, { status: "ok" })
        compare(win.implicitHeight, 30 + 130 + 36)
        compare(child(win, "windowFrame").width, 640)
        compare(pos(child(win, "windowFrame"), win).x, 0)
        compare(child(win, "titleBar").height, 30)
        compare(pos(child(win, "trafficLights"), win).x, 10)
        // No icon path: the name follows the dots at 8.
        verify(!child(win, "titleIcon").visible)
        verify(!child(win, "contentIcon").visible)
        compare(pos(child(win, "title"), win).x, 10 + 47 + 8)
        compare(pos(child(win, "headline"), win).y, 30 + 18)
        // A taller container: the column stays at the top.
        win.height = 400
        compare(pos(child(win, "headline"), win).y, 30 + 18)
        // A narrow container: the window takes its width.
        win.width = 300
        compare(child(win, "windowFrame").width, 300)
    }

    function test_appWindowLongTexts() {
        let lines = []
        for (let i = 1; i <= 9; ++i)
            lines.push("linha " + i)
        const win = make(appWindow, {
            width: 420, appName: "Um aplicativo com um nome comprido demais para a barra de título",
            status: "running", command: lines.join("\n"), output: lines.join("\n")
        })
        const title = child(win, "title")
        verify(title.truncated)
        compare(title.lineCount, 1)
        verify(child(win, "headline").lineCount > 1)
        compare(child(win, "command").lineCount, 4)
        verify(child(win, "command").truncated)
        compare(child(win, "output").lineCount, 6)
        verify(child(win, "output").truncated)
        // The command can be selected; its whole text is what gets copied.
        const selection = child(win, "commandSelection")
        compare(selection.readOnly, true)
        selection.selectAll()
        compare(selection.selectedText.replace(/\u2029/g, "\n"), lines.join("\n"))
    }

    function test_appWindowIcon() {
        const entry = StageFixture.desktopEntry("#ff00ff")
        verify(entry !== "")
        const win = make(appWindow, { iconPath: entry, status: "ok" })
        const barIcon = child(win, "titleIcon")
        tryCompare(barIcon, "visible", true)
        compare(barIcon.width, 15)
        compare(barIcon.height, 15)
        compare(pos(barIcon, win).x, 10 + 47 + 8)
        compare(pos(child(win, "title"), win).x, 10 + 47 + 8 + 15 + 8)
        const contentIcon = child(win, "contentIcon")
        verify(contentIcon.visible)
        compare(contentIcon.width, 46)
        compare(contentIcon.height, 46)
        waitForRendering(win)
        const image = grabImage(win)
        const b = pos(barIcon, win)
        near(image.pixel(b.x + 7, b.y + 7), rgb("#ff00ff"), "title bar icon")
        const c = pos(contentIcon, win)
        near(image.pixel(c.x + 23, c.y + 23), rgb("#ff00ff"), "content icon")
    }

    // An icon path that is not a desktop entry is never read, whatever it holds.
    function test_iconPathThatIsNoEntry() {
        const notAnEntry = StageFixture.desktopEntry("#ff00ff", ".txt")
        verify(notAnEntry.endsWith(".txt"))
        const win = make(appWindow, { iconPath: notAnEntry, status: "ok" })
        const barIcon = child(win, "titleIcon")
        waitForRendering(win)
        const image = grabImage(win)
        const b = pos(barIcon, win)
        verify(!Qt.colorEqual(image.pixel(b.x + 7, b.y + 7), rgb("#ff00ff")), "no icon from the file's content")
        const browser = make(browserWindow, { iconPath: notAnEntry, status: "ok" })
        verify(child(child(browser, "pageIcon"), "globe").visible || !Qt.colorEqual(
                   grabImage(browser).pixel(pos(child(browser, "pageIcon"), browser).x + 24,
                                            pos(child(browser, "pageIcon"), browser).y + 24), rgb("#ff00ff")))
    }

    function test_appWindowColours_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_appWindowColours(data) {
        QX.appearance = data.dark ? QX.Dark : QX.Light
        const win = make(appWindow, { status: "ok" })
        waitForRendering(win)
        const image = grabImage(win)
        near(image.pixel(15, 15), rgb("#FF5F57"), "red dot")
        near(image.pixel(300, 10), QX.fndHead, "title bar")
        near(image.pixel(300, 29), QX.border, "title rule")
        near(image.pixel(300, 150), QX.fndMain, "content")
        near(image.pixel(0, 100), QX.border, "outline")
    }

    // Browser window

    function test_browserTexts_data() {
        return [
            { tag: "no url", url: undefined, host: "Firefox", address: "Firefox", done: "" },
            { tag: "scheme and host", url: "https://www.example.com/a?q=1", host: "www.example.com",
              address: "https://www.example.com/a?q=1", done: "https://www.example.com/a?q=1" },
            { tag: "no scheme", url: "example.com/x", host: "example.com/x", address: "example.com/x",
              done: "example.com/x" },
            { tag: "empty", url: "", host: "", address: "", done: "" },
            { tag: "IPv6", url: "http://[::1]:8080/x", host: "[::1]", address: "http://[::1]:8080/x",
              done: "http://[::1]:8080/x" },
        ]
    }
    function test_browserTexts(data) {
        for (const status of ["running", "ok", "error"]) {
            const win = make(browserWindow, { url: data.url, status: status })
            compare(child(win, "tabTitle").text, data.host, status)
            compare(child(win, "pageTitle").text, data.host, status)
            compare(child(win, "address").text, data.address, status)
            const row = child(win, "statusRow")
            if (status === "running") {
                compare(child(row, "statusText").text, "Abrindo no Firefox\u2026")
                verify(child(row, "spinner").visible)
            } else if (status === "error") {
                compare(child(row, "statusText").text, "Não foi possível abrir.")
                compare(child(row, "statusText").color, QX.red)
            } else if (data.url === undefined) {
                compare(row.item, null, "no url line when done without a url")
            } else {
                compare(child(row, "statusText").text, data.done)
                compare(child(row, "statusText").selectByMouse, true)
            }
            win.destroy()
        }
    }

    function test_browserCutAddressCopiesWhole() {
        const url = "https://www.example.com/" + "caminho/".repeat(30) + "fim?q=1"
        const win = make(browserWindow, { width: 420, url: url, status: "ok" })
        const line = child(child(win, "statusRow"), "statusText")
        verify(line.text.indexOf("\u2026") > 0, "cut in the middle")
        verify(line.width <= child(win, "page").width)
        line.forceActiveFocus()
        line.selectAll()
        Clipboard.setText("")
        keySequence(StandardKey.Copy)
        compare(Clipboard.text(), url)
        // Part of the line copies what is selected.
        line.select(0, 5)
        keySequence(StandardKey.Copy)
        compare(Clipboard.text(), "https")
    }

    function test_browserNeverShowsAPassword_data() {
        return [
            { tag: "user and password", url: "https://ana:segredo@www.example.com/p" },
            { tag: "unparsed", url: "http://ana:segredo@bad host/" },
            { tag: "without scheme", url: "ana:segredo@www.example.com/p" },
        ]
    }
    function test_browserNeverShowsAPassword(data) {
        for (const status of ["running", "ok", "error"]) {
            const win = make(browserWindow, { url: data.url, status: status })
            const texts = textsOf(win)
            verify(texts.length >= 4, status)
            for (const t of texts)
                verify(t.indexOf("segredo") < 0 && t.indexOf("ana:") < 0, status + ": " + t)
            win.destroy()
        }
    }

    function test_browserGeometry() {
        const win = make(browserWindow, { url: "https://a.example/", status: "ok" })
        compare(child(win, "windowFrame").width, 640)
        compare(child(win, "tab").width, 240)
        compare(pos(child(win, "trafficLights"), win).x, 10)
        compare(pos(child(win, "tab"), win).x, 10 + 47 + 8)
        // The page area is at least 150 high, padded 24.
        verify(win.implicitHeight >= child(win, "separator").y + 1 + 150 + 48)
        win.width = 360
        verify(child(win, "tab").width < 240)
        verify(child(win, "tab").width > 0)
    }

    function test_browserBrandColour_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_browserBrandColour(data) {
        QX.appearance = data.dark ? QX.Dark : QX.Light
        const win = make(browserWindow, { url: "https://a.example/", status: "ok" })
        const tint = BrandTint.of("firefox")
        near(tint, Qt.rgba(1.0, 0.4, 0.07, 1), "firefox")
        compare(child(win, "globe").color, tint)
        waitForRendering(win)
        const image = grabImage(win)
        const strip = child(win, "tabStrip")
        // Between the new-tab symbol and the status glyph: the strip's own fill.
        const tintOverFill = Qt.tint(QX.fndMain, Qt.rgba(tint.r, tint.g, tint.b, 0.14))
        near(image.pixel(500, 4), tintOverFill, "tab strip")
        near(image.pixel(500, strip.height - 1), QX.border, "strip rule")
        near(image.pixel(15, Math.round(strip.height / 2)), rgb("#FF5F57"), "red dot")
        const toolbar = child(win, "toolbar")
        near(image.pixel(5, Math.round(toolbar.y + toolbar.height / 2)), QX.fndHead, "toolbar")
        near(image.pixel(300, toolbar.y + toolbar.height), QX.border, "separator")
        compare(BrandTint.of("no such brand"), BrandTint.of("generic"))
    }

    function test_browserIcon() {
        const entry = StageFixture.desktopEntry("#00ffff")
        const win = make(browserWindow, { iconPath: entry, status: "running" })
        tryVerify(() => !child(child(win, "tabIcon"), "globe").visible)
        verify(!child(child(win, "pageIcon"), "globe").visible)
        const icon = child(win, "pageIcon")
        compare(icon.width, 48)
        compare(child(win, "tabIcon").width, 13)
        waitForRendering(win)
        const p = pos(icon, win)
        near(grabImage(win).pixel(p.x + 24, p.y + 24), rgb("#00ffff"), "page icon")
    }
}
