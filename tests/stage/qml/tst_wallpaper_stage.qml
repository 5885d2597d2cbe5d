import QtQuick
import QtQuick.Window
import QtTest
import Vusk.Ui
import Vusk.Stage
import Vusk.TestSupport

// The simulated desktop over fixture pictures, a fixed clock and locale, and a stand-in Dock.
TestCase {
    id: testCase
    name: "WallpaperStage"
    when: windowShown
    width: 700
    height: 460
    visible: true

    Component {
        id: stageComponent
        WallpaperStage {
            width: 640
            height: 400
            followsDesktop: false
            dock: Component {
                Rectangle { objectName: "fixtureDock"; width: 200; height: 56; color: "black" }
            }
            Rectangle { objectName: "filler"; anchors.fill: parent; color: "transparent" }
        }
    }

    function init() {
        QX.appearance = QX.Light
        DesktopFixture.setLocale("pt_BR")
        DesktopFixture.setNow(DesktopFixture.localTime(2026, 1, 5, 9, 7))
    }

    function cleanup() {
        QX.appearance = QX.Light
    }

    function makeStage(props) {
        const stage = createTemporaryObject(stageComponent, testCase, props || {})
        verify(stage)
        return stage
    }

    function near(actual, expected, label) {
        const tol = 6 / 255
        verify(Math.abs(actual.r - expected.r) <= tol && Math.abs(actual.g - expected.g) <= tol
               && Math.abs(actual.b - expected.b) <= tol,
               label + ": " + actual + " is not " + expected)
    }

    function test_geometry() {
        const stage = makeStage()
        const bar = findChild(stage, "menuBar")
        compare(bar.y, 0)
        compare(bar.height, 26)
        compare(bar.width, 640)

        // The content's area: below the bar, 18 in at the sides, 14 under the bar, 74 above the bottom.
        const filler = findChild(stage, "filler")
        const area = filler.mapToItem(stage, 0, 0, filler.width, filler.height)
        compare(area.x, 18)
        compare(area.y, 26 + 14)
        compare(area.width, 640 - 36)
        compare(area.height, 400 - 26 - 14 - 74)

        // The Dock: centred, its bottom edge 10 above the desktop's, clipped to its band.
        const dock = findChild(stage, "fixtureDock")
        const d = dock.mapToItem(stage, 0, 0, dock.width, dock.height)
        compare(d.x, (640 - 200) / 2)
        compare(d.y + d.height, 400 - 10)
        const band = findChild(stage, "dockBand")
        compare(band.clip, true)
        compare(band.y, 400 - 56 - 10)
        compare(band.width, 640)

        stage.dock = null
        compare(band.height, 0)
    }

    function test_gradientStops_data() {
        return [
            { tag: "light", appearance: QX.Light },
            { tag: "dark", appearance: QX.Dark },
        ]
    }

    function test_gradientStops(data) {
        QX.appearance = data.appearance
        const stage = makeStage({ dock: null })
        findChild(stage, "menuBar").visible = false
        const image = grabImage(stage)
        near(image.pixel(320, 0), QX.wallSky1, "top edge")
        near(image.pixel(320, Math.round(0.41 * 400)), QX.wallHaze, "41 %")
        near(image.pixel(320, 399), QX.wallSand, "bottom edge")
        // The rounded clip leaves the corners unpainted.
        verify(!Qt.colorEqual(image.pixel(0, 0), QX.wallSky1))
        verify(!Qt.colorEqual(image.pixel(0, 399), QX.wallSand))
        verify(!Qt.colorEqual(image.pixel(639, 399), QX.wallSand))
    }

    function test_menuBar() {
        const stage = makeStage({ width: 800 })
        const names = ["Vandrelis", "Arquivo", "Editar", "Visualizar", "Janela", "Ajuda"]
        let previousRight = findChild(stage, "menuLogo").mapToItem(stage, 0, 0).x
        for (let i = 0; i < names.length; ++i) {
            const title = findChild(stage, "menuTitle" + i)
            compare(title.text, names[i])
            compare(title.font.bold, i === 0, names[i])
            compare(title.font.pixelSize, 13)
            compare(title.textFormat, Text.PlainText)
            const x = title.mapToItem(stage, 0, 0).x
            verify(x > previousRight)
            previousRight = x + title.width
        }
        compare(findChild(stage, "menuLogo").kind, "logo")
        compare(findChild(stage, "statusBattery").name, "battery.100")
        compare(findChild(stage, "statusWifi").name, "wifi")
        compare(findChild(stage, "statusSearch").name, "magnifyingglass")
        compare(findChild(stage, "statusSwitch").name, "switch.2")
        // The clock ends 14 in from the right edge.
        const clockLabel = findChild(stage, "clock")
        compare(clockLabel.mapToItem(stage, clockLabel.width, 0).x, 800 - 14)
        for (let i = 0; i < names.length; ++i)
            verify(findChild(stage, "menuTitle" + i).visible, names[i])
    }

    // Narrow desktops: the menu titles give way from the right; the status symbols and the whole
    // clock keep their room, and no title comes closer to them than the spacer's 8 and the row's
    // spacing of 15 on either side.
    function test_narrowMenuBar_data() {
        return [
            { tag: "wide", width: 800, shown: 6 },
            { tag: "stage of a narrow cockpit", width: 520, shown: 3 },
            { tag: "very narrow", width: 300, shown: 0 },
        ]
    }

    function test_narrowMenuBar(data) {
        const stage = makeStage({ width: data.width })
        const clockLabel = findChild(stage, "clock")
        compare(clockLabel.mapToItem(stage, clockLabel.width, 0).x, data.width - 14)
        const switchIcon = findChild(stage, "statusSwitch")
        compare(clockLabel.mapToItem(stage, 0, 0).x,
                switchIcon.mapToItem(stage, switchIcon.width, 0).x + 15)
        const battery = findChild(stage, "statusBattery")
        const limit = battery.mapToItem(stage, 0, 0).x - 15 - 8 - 15
        verify(battery.mapToItem(stage, 0, 0).x > 14)
        let shown = 0
        for (let i = 0; i < 6; ++i) {
            const title = findChild(stage, "menuTitle" + i)
            if (!title.visible)
                continue
            compare(shown, i, "a title shows after a hidden one")
            verify(title.mapToItem(stage, title.implicitWidth, 0).x <= limit, title.text)
            ++shown
        }
        verify(data.shown === 6 ? shown === 6 : (shown < 6 && shown >= data.shown - 1 && shown <= data.shown + 1),
               "titles shown: " + shown)
    }

    function test_clock() {
        const stage = makeStage()
        const clock = findChild(stage, "menuBar").clock
        compare(findChild(stage, "clock").text, "seg. 5 09:07")
        compare(clock.interval, 20000)
        verify(clock.active)

        // A new minute shows only when the timer fires.
        DesktopFixture.setNow(DesktopFixture.localTime(2026, 1, 5, 9, 8))
        compare(findChild(stage, "clock").text, "seg. 5 09:07")
        clock.refresh()
        compare(findChild(stage, "clock").text, "seg. 5 09:08")

        stage.visible = false
        verify(!clock.active)
        // Back on screen after a while, it shows the time of now, not the time it was hidden at.
        DesktopFixture.setNow(DesktopFixture.localTime(2026, 1, 5, 9, 42))
        stage.visible = true
        verify(clock.active)
        compare(findChild(stage, "clock").text, "seg. 5 09:42")
    }

    Component {
        id: windowComponent
        Window {
            property alias stage: windowStage
            width: 640
            height: 400
            visible: true
            WallpaperStage {
                id: windowStage
                anchors.fill: parent
                followsDesktop: false
                dock: null
            }
        }
    }

    // A hidden window runs no clock timer.
    function test_clockStopsWithTheWindow() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        const clock = findChild(window.stage, "menuBar").clock
        tryVerify(() => clock.active)
        window.visible = false
        verify(!clock.active)
        window.visible = true
        verify(clock.active)
    }

    function test_picture_data() {
        return [
            { tag: "light", appearance: QX.Light },
            { tag: "dark", appearance: QX.Dark },
        ]
    }

    // A wide picture covers the desktop, cropped equally at the sides, unchanged in the dark.
    function test_picture(data) {
        QX.appearance = data.appearance
        const file = DesktopFixture.splitPicture(2400, 800, "#c81e1e", "#1e3cc8")
        const stage = makeStage({ pictureFile: file })
        const picture = findChild(stage, "picture")
        tryCompare(picture, "status", WallpaperImage.Ready)
        // Decoded no larger than what covers the 640 × 400 desktop.
        compare(picture.pictureSize, Qt.size(1200, 400))
        verify(!findChild(stage, "gradientFallback").visible)
        const image = grabImage(stage)
        near(image.pixel(100, 200), Qt.color("#c81e1e"), "left half")
        near(image.pixel(540, 200), Qt.color("#1e3cc8"), "right half")
        near(image.pixel(316, 200), Qt.color("#c81e1e"), "just left of the middle")
        near(image.pixel(324, 200), Qt.color("#1e3cc8"), "just right of the middle")
        near(image.pixel(100, 395), Qt.color("#c81e1e"), "bottom, not letterboxed")
        verify(!Qt.colorEqual(image.pixel(0, 399), "#c81e1e"))
    }

    // The picture is kept while the desktop comes and goes, and decoded again only when the
    // desktop has grown beyond what it covers.
    function test_pictureKeptAndRedecodedOnGrowth() {
        const file = DesktopFixture.splitPicture(2400, 800, "#c81e1e", "#1e3cc8")
        const stage = makeStage({ pictureFile: file })
        const picture = findChild(stage, "picture")
        tryCompare(picture, "status", WallpaperImage.Ready)
        compare(picture.pictureSize, Qt.size(1200, 400))
        stage.visible = false
        stage.visible = true
        compare(picture.status, WallpaperImage.Ready)
        compare(picture.pictureSize, Qt.size(1200, 400))
        stage.width = 1280
        stage.height = 800
        tryCompare(picture, "pictureSize", Qt.size(2400, 800))
        compare(picture.status, WallpaperImage.Ready)
    }

    // A larger decode that fails keeps the held picture and is not tried again at once, over
    // and over, while the place stays the same.
    function test_failedRedecodeIsNotRepeated() {
        const file = DesktopFixture.splitPicture(2400, 800, "#c81e1e", "#1e3cc8")
        const stage = makeStage({ pictureFile: file })
        const picture = findChild(stage, "picture")
        tryCompare(picture, "status", WallpaperImage.Ready)
        verify(DesktopFixture.removeFile(file))
        stage.width = 1280
        stage.height = 800
        verify(picture.busy)
        tryVerify(() => !picture.busy, 5000, "still decoding again and again")
        wait(50)
        verify(!picture.busy)
        compare(picture.status, WallpaperImage.Ready)
        compare(picture.pictureSize, Qt.size(1200, 400))
    }

    // The desktop's own picture, found through its settings on the worker thread.
    function test_desktopSetting_data() {
        return [
            { tag: "xfce", desktop: "XFCE", appearance: QX.Light, left: "#c81e1e" },
            { tag: "gnome light", desktop: "ubuntu:GNOME", appearance: QX.Light, left: "#c81e1e" },
            { tag: "gnome dark", desktop: "ubuntu:GNOME", appearance: QX.Dark, left: "#1ec83c" },
        ]
    }

    function test_desktopSetting(data) {
        QX.appearance = data.appearance
        const light = DesktopFixture.splitPicture(1280, 800, "#c81e1e", "#1e3cc8")
        const dark = DesktopFixture.splitPicture(1280, 800, "#1ec83c", "#1e3cc8")
        DesktopFixture.setDesktop(data.desktop)
        if (data.desktop === "XFCE")
            verify(DesktopFixture.xfceSettings(light))
        else
            verify(DesktopFixture.gnomeSettings("file://" + light, "file://" + dark))
        const stage = makeStage({ followsDesktop: true })
        tryCompare(findChild(stage, "picture"), "status", WallpaperImage.Ready, 10000)
        near(grabImage(stage).pixel(100, 200), Qt.color(data.left), "left half")
        DesktopFixture.setDesktop("")
    }

    function test_noPicture() {
        const unreadable = makeStage({ pictureFile: DesktopFixture.notAPicture() })
        const picture = findChild(unreadable, "picture")
        tryCompare(picture, "status", WallpaperImage.Failed)
        verify(findChild(unreadable, "gradientFallback").visible)

        // The desktop's own setting, here absent.
        const desktop = makeStage({ followsDesktop: true })
        tryCompare(findChild(desktop, "picture"), "status", WallpaperImage.Failed)

        const gradientOnly = makeStage()
        compare(findChild(gradientOnly, "picture").status, WallpaperImage.Empty)
        verify(findChild(gradientOnly, "gradientFallback").visible)
    }
}
