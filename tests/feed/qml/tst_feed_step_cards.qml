import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Feed

// The step card's choice as drawn (which view, its frame and place in a 680 column, rebuilt only
// when the choice changes), the generic card and the created-file card.
TestCase {
    id: testCase
    name: "FeedCards"
    when: windowShown
    visible: true
    width: 760
    height: 560

    Component { id: stepCardComponent; StepCard { width: 680 } }
    Component { id: genericComponent; GenericStepCard { width: 640 } }
    Component { id: fileCreatedComponent; FileCreatedCard { width: 460; height: Math.min(implicitHeight, 300) } }
    SignalSpy { id: openedSpy; target: FileOpener; signalName: "opened" }

    function init() {
        QX.appearance = QX.Light
        openedSpy.clear()
    }

    function step(fields) {
        const base = { stepId: "s", kind: "generic", title: "Passo", command: undefined, app: undefined, output: "",
                       status: "running", startedAt: new Date(), hasArtifact: false, searchResults: undefined,
                       skinCard: undefined, skinBrand: undefined, skinAppName: undefined, skinUrl: undefined,
                       skinIconPath: undefined, artifact: undefined }
        for (const k in fields)
            base[k] = fields[k]
        return base
    }
    function part(item, name) {
        const found = findChild(item, name)
        verify(found !== null, "no " + name)
        return found
    }

    function test_choiceAndFrame_data() {
        const listing = { type: "directory", path: "/home/ana", rows: [{ name: "A", modified: "—", size: "--",
                                                                        kind: "folder", isDir: true }] }
        const table = { type: "sheet", sheet: { title: "t.csv", columns: ["a", "b"], rows: [["1", "2"]], vencRows: [] } }
        const created = { type: "fileCreated", path: "~/contas.csv", fileKind: "csv" }
        const browser = { skinCard: "browser", skinBrand: "firefox", skinAppName: "Firefox", skinUrl: "https://a.com" }
        return [
            { tag: "browser over a listing", step: step(Object.assign({ kind: "finder", artifact: listing }, browser)),
              card: "browser", width: 640, minH: 240, maxH: 360 },
            { tag: "generic app", step: step({ kind: "appOp", skinCard: "genericApp", skinBrand: "generic", skinAppName: "Notas" }),
              card: "genericApp", width: 640, minH: 200, maxH: 360 },
            { tag: "code editor", step: step({ kind: "fileOp", skinCard: "codeEditor", skinBrand: "vscode", skinAppName: "Code",
                                               skinUrl: "/a/b.py", output: "print(1)" }),
              card: "codeEditor", width: 640, minH: 240, maxH: 360 },
            { tag: "card without skin", step: step({ kind: "shell", skinCard: "browser" }), card: "terminal", width: 640 },
            { tag: "finder", step: step({ kind: "finder", artifact: listing }), card: "finder", width: 640, minH: 220, maxH: 360 },
            { tag: "finder with a table", step: step({ kind: "finder", artifact: table }), card: "generic", width: 640 },
            { tag: "sheet", step: step({ kind: "sheet", artifact: table }), card: "sheet", width: 680, minH: 220, maxH: 360 },
            { tag: "sheet without artifact", step: step({ kind: "sheet" }), card: "generic", width: 640 },
            { tag: "file created", step: step({ kind: "fileCreated", artifact: created }), card: "fileCreated", width: 460,
              minH: 0, maxH: 300 },
            { tag: "shell with a listing", step: step({ kind: "shell", artifact: listing }), card: "terminal", width: 640 },
        ]
    }
    function test_choiceAndFrame(data) {
        const card = createTemporaryObject(stepCardComponent, testCase, { step: data.step })
        waitForRendering(card)
        compare(card.cardKind, data.card)
        compare(card.builds, 1)
        compare(card.view.x, 0) // at the column's leading edge
        compare(card.view.width, data.width)
        if (data.maxH !== undefined) {
            verify(card.view.height >= data.minH, "height " + card.view.height)
            verify(card.view.height <= data.maxH, "height " + card.view.height)
        }
        compare(card.height, card.view.height)
    }

    function test_windowsTakeTheirStepsContent() {
        const card = createTemporaryObject(stepCardComponent, testCase, {
            step: step({ kind: "finder", artifact: { type: "directory", path: "/home/ana/Documentos", rows: [
                { name: "Contratos", modified: "03/03/25 09:12", size: "--", kind: "folder", isDir: true },
                { name: "a.pdf", modified: "03/03/25 09:12", size: "1 KB", kind: "pdf", isDir: false }] } })
        })
        compare(card.view.listing.totalCount, 2)
        compare(card.view.listing.path, "/home/ana/Documentos")
        card.step = step({ kind: "sheet", artifact: { type: "sheet", sheet: { title: "contas.csv", columns: ["nome", "valor"],
                                                                            rows: [["luz", "10"], ["água", "vencido"]],
                                                                            vencRows: [1] } } })
        tryCompare(card, "cardKind", "sheet")
        compare(card.view.sheet.title, "contas.csv")
        compare(card.view.sheet.dataRowCount, 2)
        card.step = step({ kind: "fileCreated", artifact: { type: "fileCreated", path: "~/r.xlsx", fileKind: "xls" } })
        tryCompare(card, "cardKind", "fileCreated")
        compare(card.view.path, "~/r.xlsx")
        compare(card.view.kind, "xls")
        card.step = step({ kind: "appOp", skinCard: "genericApp", skinBrand: "generic", skinAppName: "Notas",
                           status: "ok", command: "abrir" })
        tryCompare(card, "cardKind", "genericApp")
        compare(card.view.appName, "Notas")
        compare(card.view.status, "ok")
        compare(card.view.command, "abrir")
    }

    // A new state of the same step keeps its view; a new choice builds one.
    function test_rebuiltOnlyWhenTheChoiceChanges() {
        const card = createTemporaryObject(stepCardComponent, testCase, { step: step({ kind: "generic", status: "running" }) })
        const first = card.view
        card.step = step({ kind: "generic", status: "ok", output: "feito" })
        wait(20)
        compare(card.builds, 1)
        compare(card.view, first)
        verify(part(first, "okGlyph").visible)
        card.step = step({ kind: "fileOp", status: "ok" }) // still the generic card
        wait(20)
        compare(card.builds, 1)
        compare(part(first, "icon").name, "doc.text")
        card.step = step({ kind: "shell", status: "ok" })
        tryCompare(card, "builds", 2)
        compare(card.cardKind, "terminal")
    }

    function test_genericIcon_data() {
        return [
            { tag: "fileOp", kind: "fileOp", icon: "doc.text" },
            { tag: "generic", kind: "generic", icon: "wrench.and.screwdriver" },
            { tag: "finder fallback", kind: "finder", icon: "wrench.and.screwdriver" },
            { tag: "sheet fallback", kind: "sheet", icon: "wrench.and.screwdriver" },
            { tag: "file created fallback", kind: "fileCreated", icon: "wrench.and.screwdriver" },
        ]
    }
    function test_genericIcon(data) {
        const card = createTemporaryObject(genericComponent, testCase, { step: step({ kind: data.kind }) })
        compare(part(card, "icon").name, data.icon)
    }

    function test_genericCommandLine_data() {
        return [
            { tag: "absent", command: undefined, shown: false },
            { tag: "empty", command: "", shown: false },
            { tag: "present", command: "/home/ana/notas.txt", shown: true },
        ]
    }
    function test_genericCommandLine(data) {
        const card = createTemporaryObject(genericComponent, testCase, { step: step({ command: data.command }) })
        waitForRendering(card)
        compare(part(card, "command").visible, data.shown)
        const title = part(card, "title")
        if (!data.shown) // the title alone stands in the middle of the row
            fuzzyCompare(title.mapToItem(card, 0, 0).y + title.height / 2, card.height / 2, 1)
        const text = data.shown ? title.height + 2 + part(card, "command").height : title.height
        compare(card.height, Math.max(text, 16) + 18) // the tallest child (the running glyph is 16) and 9 + 9
    }

    function test_genericLongTextsAndStatus() {
        const longPath = "/home/ana/" + "pasta-muito-comprida/".repeat(20) + "fim.txt"
        const card = createTemporaryObject(genericComponent, testCase, {
            step: step({ title: "Um título bem longo ".repeat(8), command: longPath, status: "error",
                         output: "SAÍDA QUE NÃO APARECE ".repeat(30) })
        })
        waitForRendering(card)
        const command = part(card, "command")
        compare(command.lineCount, 1)
        verify(command.truncated)
        verify(part(card, "title").lineCount > 1) // the title wraps instead
        verify(part(card, "errorGlyph").visible)
        compare(part(card, "errorGlyph").color, QX.red)
        verify(!part(card, "runningGlyph").visible)
        verify(!part(card, "okGlyph").visible)
        // The output is shown nowhere.
        const stack = [card]
        while (stack.length > 0) {
            const item = stack.pop()
            if (item.text !== undefined && typeof item.text === "string")
                verify(item.text.indexOf("SAÍDA") < 0, "output shown in " + item.objectName)
            for (let i = 0; i < item.children.length; ++i)
                stack.push(item.children[i])
        }
        card.step = step({ status: "ok" })
        verify(part(card, "okGlyph").visible)
        compare(part(card, "okGlyph").color, QX.ok)
    }

    function test_fileCreatedWording_data() {
        return [
            { tag: "csv", kind: "csv", title: "Numbers", button: "Abrir arquivo" },
            { tag: "xls", kind: "xls", title: "Microsoft Excel", button: "Abrir no aplicativo de planilhas" },
            { tag: "capitals", kind: "CSV", title: "Microsoft Excel", button: "Abrir no aplicativo de planilhas" },
            { tag: "blanks", kind: " csv ", title: "Microsoft Excel", button: "Abrir no aplicativo de planilhas" },
        ]
    }
    function test_fileCreatedWording(data) {
        const card = createTemporaryObject(fileCreatedComponent, testCase, { path: "~/Planilhas/contas.csv", kind: data.kind })
        compare(card.title, data.title)
        compare(part(card, "openButton").text, data.button)
        compare(part(card, "headline").text, "Arquivo criado")
        compare(part(card, "fileName").text, "contas.csv")
        compare(part(card, "fullPath").text, "~/Planilhas/contas.csv") // the tilde stays
    }

    // The real name, on one line, its line break and override shown as marks.
    function test_fileCreatedNameShowsItsControls() {
        const card = createTemporaryObject(fileCreatedComponent, testCase,
                                           { path: "~/Relatório <b>Final</b>\n\u202Evsc.exe.csv", kind: "csv" })
        compare(part(card, "fileName").text, "b>⟨U+000A⟩⟨U+202E⟩vsc.exe.csv")
        compare(part(card, "fileName").textFormat, Text.PlainText)
        compare(part(card, "fullPath").text, "~/Relatório <b>Final</b>⟨U+000A⟩⟨U+202E⟩vsc.exe.csv")
    }

    function test_fileCreatedLongPath() {
        const name = "relatório-".repeat(12) + ".xlsx"
        const path = "/home/ana/" + "Documentos/".repeat(10) + name
        const card = createTemporaryObject(fileCreatedComponent, testCase, { path: path, kind: "xls" })
        waitForRendering(card)
        const full = part(card, "fullPath")
        compare(full.lineCount, 1)
        verify(full.truncated)
        const fileName = part(card, "fileName")
        verify(fileName.lineCount > 1)
        verify(!fileName.truncated)
        verify(card.height <= 300)
    }

    // A name so long that the window's 300 cannot hold the content: what does not fit is cut at
    // the window's content area, never drawn beyond the window over the cards around it.
    Component {
        id: framedFileCreated
        Rectangle {
            property alias card: inner
            width: 460
            height: 400
            color: "#ff00ff"
            FileCreatedCard { id: inner; y: 40; width: 460; height: Math.min(implicitHeight, 300) }
        }
    }
    function test_fileCreatedOverflowIsCutAtTheWindow() {
        const frame = createTemporaryObject(framedFileCreated, testCase, { x: 0, y: 0 })
        frame.card.path = "/tmp/" + "planilha".repeat(90) + ".xlsx"
        frame.card.kind = "xls"
        waitForRendering(frame)
        compare(frame.card.height, 300)
        verify(frame.card.implicitHeight > 400)
        const image = grabImage(frame)
        // Just above the window only its soft shadow may tint the background: no green symbol.
        for (let x = 200; x <= 260; x += 2) {
            for (let y = 30; y < 40; ++y) {
                const p = image.pixel(x, y)
                verify(p.g < p.r, "drawn above the window at " + x + "," + y + ": " + p)
            }
        }
    }

    function test_openButtonOpensTheFileUnderHome() {
        const card = createTemporaryObject(fileCreatedComponent, testCase, { path: "~/contas.csv", kind: "csv" })
        waitForRendering(card)
        const button = part(card, "openButton")
        compare(button.Accessible.name, "Abrir arquivo")
        mouseClick(button)
        compare(openedSpy.count, 1)
        const opened = openedSpy.signalArguments[0][0]
        verify(opened.endsWith("/contas.csv") && opened.charAt(0) === "/", opened)
        mouseClick(button)
        compare(openedSpy.count, 2) // as often as clicked

        // A file that is gone: nothing opens and the card stays as it is.
        const gone = createTemporaryObject(fileCreatedComponent, testCase, { path: "~/apagado.xlsx", kind: "xls" })
        waitForRendering(gone)
        const before = grabImage(gone)
        mouseClick(part(gone, "openButton"))
        compare(openedSpy.count, 2)
        waitForRendering(gone)
        verify(grabImage(gone).equals(before))
    }
}
