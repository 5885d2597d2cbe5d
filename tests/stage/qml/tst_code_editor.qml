import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Stage

// The code editor window over step values as the stage model gives them.
TestCase {
    id: testCase
    name: "CodeEditorWindow"
    when: windowShown
    width: 720
    height: 440
    visible: true

    Component {
        id: editorComponent
        CodeEditorWindow {
            width: 700
            height: 420
            appName: "Visual Studio Code"
            brand: "vscode"
            url: "/home/ana/projeto/main.py"
            status: "ok"
        }
    }

    function makeEditor(props) {
        const editor = createTemporaryObject(editorComponent, testCase, props)
        verify(editor)
        return editor
    }

    function numbered(n, separator) {
        let lines = []
        for (let i = 1; i <= n; ++i)
            lines.push("x = " + i)
        return lines.join(separator)
    }

    function rowCount(editor) {
        let n = 0
        while (findChild(editor, "row" + n))
            ++n
        return n
    }

    function lineText(editor, index) {
        const line = findChild(editor, "line" + index)
        return line.getText(0, line.length)
    }

    function test_frame() {
        const editor = makeEditor({ output: "pass" })
        const frame = findChild(editor, "windowFrame")
        compare(frame.width, 640)
        compare(frame.x, 0)
        const bar = findChild(editor, "titleBar")
        compare(bar.height, 30)
        const lights = findChild(editor, "trafficLights")
        compare(lights.mapToItem(frame, 0, 0).x, 10)
        compare(lights.width, 47)
        const tabs = findChild(editor, "tabBar")
        compare(tabs.y, 30)
        compare(tabs.height, 26)
        compare(tabs.x, 44)
        const side = findChild(editor, "activityBar")
        compare(side.width, 44)
        compare(side.y + side.height, frame.height)
        // Without an icon the title follows the dots at 8.
        verify(!findChild(editor, "appIcon").visible)
        compare(findChild(editor, "title").mapToItem(frame, 0, 0).x, 10 + 47 + 8)
        compare(findChild(editor, "title").text, "main.py \u2014 Visual Studio Code")
        compare(findChild(editor, "tabTitle").text, "main.py")
    }

    function test_lineCountsAndFooter_data() {
        return [
            { tag: "18 lines", output: numbered(18, "\n"), rows: 18, footer: "" },
            { tag: "19 lines", output: numbered(19, "\n"), rows: 18, footer: "\u2026 mais 1 linhas" },
            { tag: "18 lines and a trailing LF", output: numbered(18, "\n") + "\n", rows: 18,
              footer: "\u2026 mais 1 linhas" },
            { tag: "40 CR LF lines", output: numbered(40, "\r\n"), rows: 18, footer: "\u2026 mais 22 linhas" },
            { tag: "one LF", output: "\n", rows: 2, footer: "" },
            { tag: "blanks only", output: "   ", rows: 1, footer: "" },
        ]
    }

    function test_lineCountsAndFooter(data) {
        const editor = makeEditor({ output: data.output })
        compare(rowCount(editor), data.rows)
        verify(!findChild(editor, "placeholder").visible)
        for (let i = 0; i < data.rows; ++i)
            compare(findChild(editor, "lineNumber" + i).text, String(i + 1))
        const footer = findChild(editor, "footer")
        compare(footer.visible, data.footer !== "")
        compare(footer.text, data.footer)
        // The whole list, footer included, stays inside the window.
        if (data.footer !== "") {
            const frame = findChild(editor, "windowFrame")
            verify(footer.mapToItem(frame, 0, footer.height).y <= frame.height)
        }
    }

    function test_crLfLinesShowNoCr() {
        const editor = makeEditor({ output: "a = 1\r\nb = 2\r\n" })
        compare(rowCount(editor), 3)
        compare(lineText(editor, 0), "a = 1")
        compare(lineText(editor, 1), "b = 2")
        compare(lineText(editor, 2).trim(), "")
        // A lone CR stays inside its line, shown as a picture, not as a line break.
        editor.output = "a\rb\nc"
        compare(rowCount(editor), 2)
        compare(lineText(editor, 0), "a\u240db")
        compare(findChild(editor, "line0").lineCount, 1)
    }

    function test_placeholder() {
        const editor = makeEditor({ output: "", status: "running" })
        const placeholder = findChild(editor, "placeholder")
        verify(placeholder.visible)
        compare(rowCount(editor), 0)
        compare(findChild(editor, "placeholderText").text, "editando main.py\u2026")
        verify(findChild(editor, "placeholderSpinner").visible)
        editor.status = "ok"
        compare(findChild(editor, "placeholderText").text, "main.py")
        verify(!findChild(editor, "placeholderSpinner").visible)
        editor.url = undefined
        compare(findChild(editor, "placeholderText").text, "arquivo")
        compare(findChild(editor, "title").text, "arquivo \u2014 Visual Studio Code")
        editor.url = ""
        compare(findChild(editor, "tabTitle").text, "")
        compare(findChild(editor, "title").text, " \u2014 Visual Studio Code")
    }

    function test_growingOutputKeepsRows() {
        const editor = makeEditor({ output: "a = 1", status: "running" })
        const first = findChild(editor, "row0")
        editor.output = "a = 12"
        compare(findChild(editor, "row0"), first)
        compare(lineText(editor, 0), "a = 12")
        editor.output = "a = 12\nb"
        compare(rowCount(editor), 2)
        compare(lineText(editor, 1), "b")
    }

    function test_richTextStaysText() {
        const editor = makeEditor({ output: "<b>bold</b> & <img src='http://127.0.0.1:1/x.png'>" })
        compare(lineText(editor, 0), "<b>bold</b> & <img src='http://127.0.0.1:1/x.png'>")
    }

    function test_longLineEndsInEllipsis() {
        const longLine = "# " + "palavra ".repeat(200)
        const editor = makeEditor({ output: longLine })
        const line = findChild(editor, "line0")
        const shown = lineText(editor, 0)
        verify(shown.length < longLine.length)
        compare(shown[shown.length - 1], "\u2026")
        verify(longLine.startsWith(shown.slice(0, -1)))
        verify(line.contentWidth <= line.width + 0.5)
        compare(line.lineCount, 1)
    }

    function test_runColours() {
        const runs = CodeEditorSupport.runs("def f(): return 'x' # fim", "a.py")
        compare(runs[0].text, "def")
        compare(runs[0].token, "keyword")
        verify(Qt.colorEqual(runs[0].color, Qt.rgba(87 / 255, 156 / 255, 214 / 255, 1)))
        const last = runs[runs.length - 1]
        compare(last.text, "# fim")
        verify(Qt.colorEqual(last.color, Qt.rgba(115 / 255, 158 / 255, 92 / 255, 1)))
        compare(CodeEditorSupport.runs("", undefined)[0].token, "none")
    }

    // Full blocks paint solid cells of their run's colour.
    function countColour(image, y, x0, x1, r, g, b) {
        let n = 0
        for (let x = x0; x < x1; ++x) {
            const c = image.pixel(x, y)
            if (Math.round(c.r * 255) === r && Math.round(c.g * 255) === g && Math.round(c.b * 255) === b)
                ++n
        }
        return n
    }

    function test_pixelColours() {
        const blocks = "\u2588\u2588\u2588\u2588"
        const editor = makeEditor({
            output: "'" + blocks + "'\n# " + blocks + "\n" + "1" + blocks + "\nx" + blocks,
            url: "s.py"
        })
        waitForRendering(editor)
        const image = grabImage(editor)
        const rowY = function(i) {
            const row = findChild(editor, "line" + i)
            return Math.round(row.mapToItem(editor, 0, row.height / 2).y)
        }
        const x0 = Math.round(findChild(editor, "line0").mapToItem(editor, 0, 0).x)
        verify(countColour(image, rowY(0), x0, x0 + 60, 212, 148, 117) > 10, "string")
        verify(countColour(image, rowY(1), x0, x0 + 60, 115, 158, 92) > 10, "comment")
        // The blocks after a digit are other characters, drawn in ink.
        verify(countColour(image, rowY(2), x0, x0 + 60, 217, 222, 230) > 10, "ink after a number")
        verify(countColour(image, rowY(3), x0, x0 + 60, 217, 222, 230) > 10, "ink")
        // The editor's fill and the line numbers' colour.
        const fill = image.pixel(600, 300)
        verify(Qt.colorEqual(fill, Qt.rgba(31 / 255, 31 / 255, 33 / 255, 1)), String(fill))
    }

    function test_brandColour() {
        const editor = makeEditor({ output: "x", brand: "xcode" })
        verify(Qt.colorEqual(findChild(editor, "tabDot").color, Qt.rgba(0.1, 0.45, 0.95, 1)))
        editor.brand = "unknown"
        verify(Qt.colorEqual(findChild(editor, "tabBrandLine").color, Qt.rgba(0.55, 0.55, 0.6, 1)))
    }
}
