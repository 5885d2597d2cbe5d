import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Stage
import Vusk.TestSupport

Item {
    id: top
    width: 600
    height: 300
    visible: true

    Component {
        id: dockComponent
        MacDock {}
    }

    SignalSpy {
        id: loadedSpy
        signalName: "loaded"
    }

    TestCase {
        name: "Dock"
        when: windowShown

        property var dock

        function init() {
            DockTest.reset()
            dock = createTemporaryObject(dockComponent, top, { x: 40, y: 150 })
            verify(dock)
            tryCompare(dock.model, "count", 4, 20000)
            tryCompare(dock.model, "loading", false)
            // The row lays its icons out on the next polish.
            tryCompare(dock, "width", 4 * 46 + 3 * 5 + 18)
        }

        function icon(i) {
            const item = findChild(dock, "dockIcon" + i)
            verify(item, "icon " + i)
            return item
        }

        // File manager first, then the task manager's launchers; 46-wide icons 5 apart, inset 9
        // and 6 in the capsule.
        function test_geometry() {
            compare(dock.width, 4 * 46 + 3 * 5 + 18)
            compare(dock.height, 46 + 12)
            for (let i = 0; i < 4; ++i) {
                const p = icon(i).mapToItem(dock, 0, 0)
                compare(p.x, 9 + i * 51)
                compare(p.y, 6)
                compare(icon(i).width, 46)
                compare(icon(i).height, 46)
            }
            compare(icon(0).name, "Arquivos")
            compare(icon(2).name, "Navegador")
        }

        function test_clickLaunchesOnce() {
            mouseClick(icon(2))
            compare(DockTest.callCount, 1)
            compare(DockTest.lastProgram, "/opt/Web Browser/web")
            compare(DockTest.lastArguments, ["--private"])
            mouseClick(icon(1))
            compare(DockTest.callCount, 2)
            compare(DockTest.lastProgram, "/usr/bin/editor")
            compare(DockTest.lastArguments, ["--new-window"])
            // A double click starts the application once, not twice.
            mouseDoubleClickSequence(icon(3))
            compare(DockTest.callCount, 3)
        }

        function test_hoverGrowsAboutTheCentre() {
            const face = findChild(icon(1), "dockIconFace")
            const neighbour = icon(2).mapToItem(dock, 0, 0).x
            mouseMove(dock, dock.width / 2, -40)
            mouseMove(icon(1), 20, 20)
            mouseMove(icon(1), 23, 23)
            tryCompare(face, "scale", 1.18, 10000)
            compare(icon(2).mapToItem(dock, 0, 0).x, neighbour)
            const tip = findChild(icon(1), "dockIconTip")
            compare(tip.text, "Editor")
            mouseMove(dock, dock.width / 2, -40)
            tryCompare(face, "scale", 1.0, 10000)
        }

        // Theme icons by the entries' Icon names; a name no theme has gets the neutral tile.
        function test_icons() {
            verify(findChild(icon(0), "dockIconImage").found)
            verify(findChild(icon(1), "dockIconImage").found)
            verify(!findChild(icon(3), "dockIconImage").found)
            const centre = icon(1).mapToItem(top, 23, 23)
            const image = grabImage(top)
            verify(Qt.colorEqual(image.pixel(centre.x, centre.y), "#cc3333"),
                   "editor icon " + image.pixel(centre.x, centre.y))
        }

        // Each time it comes on screen the Dock reads the favourites afresh.
        function test_readsAgainWhenShownAgain() {
            loadedSpy.target = dock.model
            loadedSpy.clear()
            dock.visible = false
            dock.visible = true
            loadedSpy.wait(20000)
            compare(loadedSpy.count, 1)
            compare(dock.model.count, 4)
        }
    }
}
