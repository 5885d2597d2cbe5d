import QtQuick
import QtTest
import Vusk.Ui
import Vusk.TestSupport

// The appearance source over a fake desktop portal on the private session bus.
TestCase {
    name: "DesktopAppearance"

    Rectangle {
        id: swatch
        width: 10
        height: 10
        color: QX.bg
        Text {
            id: label
            color: QX.text
            textFormat: Text.PlainText
            text: "Aa"
        }
    }

    SignalSpy {
        id: themeChanged
        target: QX
        signalName: "changed"
    }

    function init() {
        PortalFixture.stopSource()
        PortalFixture.stopPortal()
        PortalFixture.colorScheme = 0
        PortalFixture.animations = undefined
        QX.appearance = QX.Light
        QX.reduceMotion = false
        themeChanged.clear()
    }

    function startSource(appearanceEnv, motionEnv) {
        PortalFixture.startSource(appearanceEnv, motionEnv)
        tryCompare(PortalFixture, "settled", true)
    }

    // The portal's signals arrive in the order it sent them: once the source has followed a later
    // animations change, it has seen every earlier colour-scheme change too.
    function waitForSignalsBefore(animations) {
        PortalFixture.animations = animations
        tryCompare(QX, "reduceMotion", !animations)
    }

    function test_readAtStartAndFollowedLive() {
        PortalFixture.colorScheme = 1
        verify(PortalFixture.startPortal())
        startSource("", "")
        compare(QX.appearance, QX.Dark)
        verify(Qt.colorEqual(swatch.color, "#0c1220"))
        verify(Qt.colorEqual(label.color, "#e8eef7"))

        // The bound colours change in the same turn as the theme.
        themeChanged.clear()
        PortalFixture.colorScheme = 2
        tryCompare(QX, "dark", false)
        compare(themeChanged.count, 1)
        verify(Qt.colorEqual(swatch.color, "#fbfaf7"))
        verify(Qt.colorEqual(label.color, "#17212e"))

        PortalFixture.colorScheme = 1
        tryCompare(QX, "dark", true)
        verify(Qt.colorEqual(swatch.color, "#0c1220"))
        // "No preference" is light.
        PortalFixture.colorScheme = 0
        tryCompare(QX, "dark", false)
    }

    function test_withoutPortalNothingChanges() {
        QX.appearance = QX.Dark
        QX.reduceMotion = true
        startSource("", "")
        compare(QX.appearance, QX.Dark)
        compare(QX.reduceMotion, true)
    }

    function test_malformedValuesAreLight() {
        PortalFixture.colorScheme = "dark"
        verify(PortalFixture.startPortal())
        QX.appearance = QX.Dark
        startSource("", "")
        compare(QX.appearance, QX.Light)
        PortalFixture.colorScheme = 1
        tryCompare(QX, "dark", true)
        PortalFixture.colorScheme = 7
        tryCompare(QX, "dark", false)
        PortalFixture.colorScheme = 1
        tryCompare(QX, "dark", true)
        PortalFixture.colorScheme = "1"
        tryCompare(QX, "dark", false)
    }

    function test_environmentWinsOverPortal_data() {
        return [
            { tag: "dark over light", env: "dark", portal: 2, expected: QX.Dark },
            { tag: "light over dark", env: "light", portal: 1, expected: QX.Light },
        ]
    }

    function test_environmentWinsOverPortal(data) {
        PortalFixture.colorScheme = data.portal
        verify(PortalFixture.startPortal())
        startSource(data.env, "")
        compare(QX.appearance, data.expected)
        PortalFixture.colorScheme = data.portal === 1 ? 2 : 1
        PortalFixture.colorScheme = data.portal
        waitForSignalsBefore(false)
        compare(QX.appearance, data.expected)
        compare(themeChanged.count, data.expected === QX.Dark ? 1 : 0)
    }

    function test_reduceMotionFollowsPortal() {
        PortalFixture.animations = false
        verify(PortalFixture.startPortal())
        startSource("", "")
        compare(QX.reduceMotion, true)
        PortalFixture.animations = true
        tryCompare(QX, "reduceMotion", false)
    }

    function test_reduceMotionWithoutTheKey() {
        verify(PortalFixture.startPortal())
        QX.reduceMotion = true
        startSource("", "")
        // The portal does not offer the setting: nothing changes it.
        compare(QX.reduceMotion, true)
    }

    function test_reduceMotionEnvironmentWins() {
        PortalFixture.animations = true
        verify(PortalFixture.startPortal())
        startSource("", "1")
        compare(QX.reduceMotion, true)
        PortalFixture.animations = true
        // A colour-scheme change marks the point by which the animations change has arrived.
        PortalFixture.colorScheme = 1
        tryCompare(QX, "dark", true)
        compare(QX.reduceMotion, true)

        PortalFixture.animations = false
        startSource("", "0")
        compare(QX.reduceMotion, false)
    }
}
