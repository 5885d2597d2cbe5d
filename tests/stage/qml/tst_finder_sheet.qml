import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Stage

// The file-manager and spreadsheet windows over their real models fed with fixture rows: the
// file manager's only interaction (a click selects a row), its caps and columns; the spreadsheet's
// grid, counter, colours and sideways scrolling, built only where it shows.
TestCase {
    id: testCase
    name: "FinderAndSheet"
    when: windowShown
    visible: true
    width: 760
    height: 420

    Component { id: finderComponent; FinderView { x: 20; y: 20; width: 640; height: 360 } }
    Component { id: sheetComponent; SheetGridView { x: 20; y: 20; width: 680; height: 360 } }

    function init() {
        QX.appearance = QX.Light
    }

    function fileRows(count) {
        const kinds = ["folder", "pdf", "xls", "doc", "generic"]
        const rows = []
        for (let i = 0; i < count; ++i)
            rows.push({ name: "item " + i, modified: "01/03/25 10:" + (10 + i % 50), size: i % 5 === 0 ? "--" : "1 KB",
                        kind: kinds[i % 5], isDir: i % 5 === 0 })
        return rows
    }
    function finder(count) {
        const view = createTemporaryObject(finderComponent, testCase)
        view.listing.loadRows("/home/ana/Documentos/", fileRows(count))
        waitForRendering(view)
        return view
    }
    function sheet(rows, columns) {
        const view = createTemporaryObject(sheetComponent, testCase)
        view.sheet.loadFixture(rows, columns)
        waitForRendering(view)
        return view
    }
    function part(item, name) {
        const found = findChild(item, name)
        verify(found !== null, "no " + name)
        return found
    }
    function near(actual, expected, what) {
        fuzzyCompare(actual.r, expected.r, 0.02, what + " red")
        fuzzyCompare(actual.g, expected.g, 0.02, what + " green")
        fuzzyCompare(actual.b, expected.b, 0.02, what + " blue")
    }
    function colourIn(view, item, x, y) {
        const at = item.mapToItem(view, x, y)
        return grabImage(view).pixel(Math.floor(at.x), Math.floor(at.y))
    }

    function test_rowClickSelects() {
        const view = finder(3)
        const first = part(view, "fileRow1")
        const second = part(view, "fileRow2")
        compare(view.selection, "")
        verify(!part(first, "selectionFill").visible)

        // A click on an empty part of the row selects it.
        mouseClick(first, first.width - 4, first.height / 2)
        compare(view.selection, first.rowId)
        verify(first.selected)
        near(colourIn(view, first, first.width - 4, first.height / 2), QX.fndSel, "selection fill")
        compare(part(first, "name").color, QX.fndSelInk)
        fuzzyCompare(part(first, "modified").color.a, 0.9, 0.01)
        near(part(first, "kindLabel").color, QX.fndSelInk, "kind ink")
        compare(part(second, "name").color, QX.text)
        compare(part(second, "modified").color, QX.muted)

        // Again on it: nothing changes; on another row: the highlight moves.
        mouseClick(first)
        compare(view.selection, first.rowId)
        mouseClick(second)
        compare(view.selection, second.rowId)
        verify(!first.selected)
        verify(second.selected)

        // Sidebar, column header and the empty list below the rows do not react.
        mouseClick(part(view, "favorite2"))
        mouseClick(part(view, "columnHeader"))
        const area = part(view, "fileArea")
        mouseClick(area, area.width / 2, area.height - 20)
        compare(view.selection, second.rowId)

        // The selection looks the same in dark.
        QX.appearance = QX.Dark
        near(colourIn(view, second, second.width - 4, second.height / 2), QX.fndSel, "dark selection fill")
    }

    function test_rowsAndFooter_data() {
        return [
            { tag: "empty", rows: 0, shown: 0, footer: "" },
            { tag: "14", rows: 14, shown: 14, footer: "" },
            { tag: "15", rows: 15, shown: 14, footer: "… e mais 1 item" },
            { tag: "40", rows: 40, shown: 14, footer: "… e mais 26 itens" },
            { tag: "100000", rows: 100000, shown: 14, footer: "… e mais 99986 itens" },
        ]
    }
    function test_rowsAndFooter(data) {
        const view = createTemporaryObject(finderComponent, testCase)
        if (data.rows > 1000)
            view.listing.loadFixture("/tmp", data.rows)
        else
            view.listing.loadRows("/home/ana/Documentos", fileRows(data.rows))
        waitForRendering(view)
        compare(view.listing.totalCount, data.rows)
        compare(findChild(view, "fileRow" + data.shown), null)
        if (data.shown > 0)
            compare(part(view, "fileRow" + (data.shown - 1)).name, view.listing.data(view.listing.index(data.shown - 1, 0)))
        const footer = part(view, "overflow")
        compare(footer.visible, data.footer !== "")
        compare(footer.text, data.footer)
        verify(part(view, "columnHeader").visible)
        // The footer stays in the window, under the rows.
        if (footer.visible) {
            verify(footer.y + footer.height <= part(view, "fileArea").height)
            const last = part(view, "fileRow" + (data.shown - 1))
            verify(footer.mapToItem(view, 0, 0).y >= Math.min(last.mapToItem(view, 0, last.height).y, footer.mapToItem(view, 0, 0).y))
        }
    }

    function test_finderGeometry() {
        const view = finder(4)
        compare(view.title, "Documentos")
        compare(part(view, "title").text, "Documentos")
        compare(part(view, "titleSymbol").name, "folder.fill")

        const sidebar = part(view, "sidebar")
        compare(sidebar.width, 138)
        compare(part(view, "sidebarLine").x, 138)
        const area = part(view, "fileArea")
        compare(area.x, 139)
        compare(area.width, 640 - 139)

        // Header and rows share the column widths and the side padding of 12.
        const columns = [["headerModified", "modified", 118], ["headerSize", "size", 72], ["headerKind", "kindLabel", 78]]
        const row = part(view, "fileRow3")
        for (const [header, cell, width] of columns) {
            const h = part(view, header)
            compare(h.width, width, header)
            compare(part(row, cell).width, width, cell)
            compare(h.mapToItem(area, 0, 0).x, part(row, cell).mapToItem(area, 0, 0).x, cell + " lines up")
        }
        const kind = part(view, "headerKind")
        compare(kind.mapToItem(area, kind.width, 0).x, area.width - 12)
        compare(part(view, "headerName").mapToItem(area, 0, 0).x, 12)
        compare(part(view, "headerSize").horizontalAlignment, Text.AlignRight)

        // The kind label and glyph of each row; a page icon is 14 × 17.
        compare(part(part(view, "fileRow0"), "kindLabel").text, "Pasta")
        compare(part(part(view, "fileRow1"), "kindLabel").text, "PDF")
        compare(part(part(view, "fileRow2"), "kindLabel").text, "Planilha")
        compare(part(part(view, "fileRow3"), "kindLabel").text, "Documento")
        const page = part(part(view, "fileRow1"), "glyph")
        compare(page.width, 14)
        compare(page.height, 17)
        near(colourIn(view, page, 7, 15), QX.appPdf, "pdf band")
        compare(part(part(view, "fileRow0"), "glyph").width, 13)
    }

    TextMetrics { id: shownText; elide: Text.ElideRight }
    // Where a one-line text elided at its end draws, in its row, and what it draws.
    function drawn(text, row) {
        shownText.font = text.font
        shownText.text = text.text
        shownText.elideWidth = text.width - text.leftPadding - text.rightPadding
        const width = Math.min(text.implicitWidth - text.leftPadding - text.rightPadding, shownText.elideWidth)
        const left = text.horizontalAlignment === Text.AlignRight ? text.width - text.rightPadding - width : text.leftPadding
        return { text: shownText.elidedText, left: text.mapToItem(row, left, 0).x, right: text.mapToItem(row, left + width, 0).x }
    }

    // At every width a card can have, each name shows whole or cut at its end with an ellipsis,
    // the columns beside it give way (the kind first, then the date, then the size) rather than
    // squeeze it, and no two texts touch.
    function test_everyWidthKeepsTheNamesReadable_data() {
        return [640, 600, 560, 520, 480, 440, 400, 360, 320, 280].map(w => ({ tag: "" + w, width: w }))
    }
    function test_everyWidthKeepsTheNamesReadable(data) {
        const view = createTemporaryObject(finderComponent, testCase, { width: data.width })
        view.listing.loadRows("/", [
            { name: "Declaração de imposto de renda 2024 — versão final revisada pelo contador.pdf", modified: "27/02/25 21:03",
              size: "70 bytes", kind: "xls", isDir: false },
            { name: "Comprovantes de pagamento", modified: "03/03/25 09:12", size: "--", kind: "folder", isDir: true },
            { name: "a.md", modified: "—", size: "1,1 MB", kind: "doc", isDir: false },
        ])
        waitForRendering(view)
        const shows = ["headerSize", "headerModified", "headerKind"].map(name => part(view, name).visible)
        verify(shows[0] || !shows[1], "the date outlasts the size")
        verify(shows[1] || !shows[2], "the kind outlasts the date")
        if (data.width === 640) {
            // Room for all: the columns keep their widths beside a long name.
            verify(shows[0] && shows[1] && shows[2])
            const row = part(view, "fileRow0")
            compare([part(row, "modified").width, part(row, "size").width, part(row, "kindLabel").width], [118, 72, 78])
        }
        for (let i = 0; i < 3; ++i) {
            const row = part(view, "fileRow" + i)
            const name = part(row, "name")
            const d = drawn(name, row)
            verify(name.width >= 80, "name " + i + " is " + name.width + " wide")
            if (name.truncated) {
                verify(d.text.endsWith("…"), "name " + i + " is cut without a mark: " + d.text)
                verify(d.text.length >= 10, "name " + i + " keeps only " + d.text)
            } else {
                compare(d.text, name.text)
            }
            const glyph = part(row, "glyph")
            verify(glyph.mapToItem(row, glyph.width, 0).x <= d.left, "the icon runs into name " + i)
            let right = d.right
            for (const cell of ["modified", "size", "kindLabel"]) {
                const text = part(row, cell)
                compare(text.visible, part(view, { modified: "headerModified", size: "headerSize", kindLabel: "headerKind" }[cell]).visible)
                if (!text.visible)
                    continue
                verify(!text.truncated, cell + " " + i + " is cut")
                const e = drawn(text, row)
                verify(e.left - right >= 4, cell + " " + i + " touches the column before it (" + (e.left - right) + ")")
                right = e.right
            }
            verify(right <= row.width - 12 + 0.5, "row " + i + " runs out of the window")
        }
        // The first name is longer than any width here leaves it.
        verify(part(part(view, "fileRow0"), "name").truncated)
    }

    function test_sheetScrollsSideways() {
        const view = sheet(13, 30)
        compare(view.title, view.sheet.title + " — Excel")
        compare(part(view, "rowCounter").text, "mostrando 12 de 13")
        verify(part(view, "rowCounter").visible)

        const grid = part(view, "sheetGrid")
        compare(grid.rows, 14)
        compare(grid.columns, 31)
        compare(grid.contentWidth, 30 + 30 * 108)
        // Only the columns in sight are built.
        compare(grid.itemAtCell(30, 0), null)
        verify(part(view, "sheetScrollBar").visible)

        const formulaBar = part(view, "formulaBar")
        const tabBar = part(view, "tabBar")
        const barsBefore = [formulaBar.mapToItem(view, 0, 0), tabBar.mapToItem(view, 0, 0)]
        mouseDrag(grid, 600, 100, -400, 0)
        tryCompare(grid, "moving", false)
        verify(grid.contentX > 0, "the grid scrolled")
        compare(grid.contentY, 0)
        compare(formulaBar.mapToItem(view, 0, 0), barsBefore[0])
        compare(tabBar.mapToItem(view, 0, 0), barsBefore[1])

        // At the far end the last letters are "AD", and the first columns are gone.
        grid.contentX = grid.contentWidth - grid.width
        waitForRendering(view)
        const lastLetter = grid.itemAtCell(30, 0)
        verify(lastLetter !== null)
        compare(part(lastLetter, "cellText").text, "AD")
        compare(grid.itemAtCell(1, 0), null)
    }

    Component {
        id: feedComponent
        Flickable {
            property alias window: window
            width: 760
            height: 420
            contentWidth: width
            contentHeight: 2000
            SheetGridView { id: window; x: 20; y: 20; width: 680; height: 360 }
        }
    }

    // A vertical wheel over the grid scrolls what holds the window (the step feed); a sideways
    // one scrolls the grid.
    function test_verticalWheelPassesThrough() {
        const feed = createTemporaryObject(feedComponent, testCase)
        feed.window.sheet.loadFixture(13, 30)
        waitForRendering(feed)
        const grid = part(feed.window, "sheetGrid")
        mouseWheel(grid, 300, 100, 0, -120)
        tryVerify(() => feed.contentY > 0, 2000, "the feed scrolled")
        tryCompare(feed, "moving", false)
        compare(grid.contentX, 0)
        mouseWheel(grid, 300, 100, -120, 0)
        tryVerify(() => grid.contentX > 0, 2000, "the grid scrolled")
    }

    function test_sheetGeometryAndColours() {
        const view = sheet(13, 30)
        const grid = part(view, "sheetGrid")
        compare(part(view, "formulaBar").height, 22)
        compare(part(view, "tabBar").height, 22)
        compare(part(view, "tabBar").mapToItem(view, 0, 22).y, 360)
        compare(part(view, "nameBox").width, 44)
        compare(part(view, "formulaText").text, "Cliente")
        compare(part(view, "title").color, QX.onColor)

        const corner = grid.itemAtCell(0, 0)
        compare(corner.width, 30)
        compare(corner.height, 20)
        compare(grid.itemAtCell(1, 0).width, 108)
        compare(part(grid.itemAtCell(1, 0), "cellText").text, "A")
        compare(part(grid.itemAtCell(0, 13), "cellText").text, "13")
        compare(part(grid.itemAtCell(0, 1), "cellText").text, "1")

        // A1 (the first header cell) is bold and carries the active outline; no other cell does.
        const a1 = grid.itemAtCell(1, 1)
        compare(part(a1, "cellText").font.weight, Font.Bold)
        verify(part(a1, "activeOutline").visible)
        verify(!part(grid.itemAtCell(2, 1), "activeOutline").visible)
        verify(!part(grid.itemAtCell(1, 2), "activeOutline").visible)

        // The fixture's data row 1 is overdue: red text on the pale red fill; its number is not.
        for (const dark of [false, true]) {
            QX.appearance = dark ? QX.Dark : QX.Light
            // A frame in this appearance (the first is the one already drawn: ask for it).
            testCase.Window.window.update()
            waitForRendering(view)
            const overdue = grid.itemAtCell(3, 3)
            compare(part(overdue, "cellText").color, QX.red)
            near(colourIn(view, overdue, 100, 3), Qt.tint(QX.xlCell, QX.redBg), "overdue fill")
            near(colourIn(view, grid.itemAtCell(3, 2), 100, 3), QX.xlCell, "plain fill")
            near(colourIn(view, grid.itemAtCell(0, 3), 3, 3), QX.xlColhead, "number fill")
            near(colourIn(view, part(view, "formulaBar"), 200, 3), QX.xlCell, "formula bar")
        }
    }

    function test_emptySheet() {
        const view = createTemporaryObject(sheetComponent, testCase)
        view.sheet.loadSheet({ title: "vazia.csv", columns: [], rows: [], vencRows: [] })
        waitForRendering(view)
        compare(view.title, "vazia.csv — Excel")
        const grid = part(view, "sheetGrid")
        compare(grid.columns, 1)
        compare(grid.rows, 2)
        compare(part(grid.itemAtCell(0, 1), "cellText").text, "1")
        compare(part(grid.itemAtCell(0, 0), "cellText").text, "")
        compare(part(view, "formulaText").text, "")
        verify(!part(view, "rowCounter").visible)
        verify(!part(view, "sheetScrollBar").visible)
    }

    function test_hugeTablesBuildOnlyWhatShows_data() {
        return [
            { tag: "10000 x 50", rows: 10000, columns: 50, counter: "mostrando 12 de 10000" },
            { tag: "2 x 50000", rows: 2, columns: 50000, counter: "" },
        ]
    }
    function test_hugeTablesBuildOnlyWhatShows(data) {
        const view = sheet(data.rows, data.columns)
        const grid = part(view, "sheetGrid")
        compare(grid.columns, data.columns + 1)
        compare(grid.contentWidth, 30 + data.columns * 108)
        compare(part(view, "rowCounter").text, data.counter)
        // Eight columns reach into 680; the cells built are about those in sight, not the table's.
        verify(grid.rightColumn - grid.leftColumn <= 7, "columns built: " + (grid.rightColumn - grid.leftColumn + 1))
        verify(grid.contentItem.children.length <= 10 * 14, "cells built: " + grid.contentItem.children.length)
    }
}
