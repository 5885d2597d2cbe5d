import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0
import Vusk.DictationFixtures 1.0

// The composer over the real conversation model with the real dictation: what the microphone
// hears reaches the input field as the service answers, the final text included.
Item {
    id: top
    width: 360
    height: 560
    visible: true

    Component {
        id: scene
        Item {
            property alias script: script
            property alias panel: panel
            property alias rig: rig
            anchors.fill: parent
            ChatScript { id: script }
            DictationRig { id: rig }
            ConversaPanel {
                id: panel
                anchors.fill: parent
                vm: script.vm
                dictation: rig.dictation
            }
        }
    }
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: scene
    }

    TestCase {
        name: "DictationComposer"
        when: windowShown

        property var s
        property var rig
        property var mic
        property var composer

        function init() {
            loader.active = false
            loader.active = true
            s = loader.item.script
            rig = loader.item.rig
            mic = findChild(loader.item.panel, "micButton")
            composer = findChild(loader.item.panel, "composer")
            s.signInNow()
        }

        function test_partialsAndFinalReachTheComposer() {
            rig.answers = ["abrir", "abrir o", "abrir o navegador"]
            s.vm.input = "Já"
            compare(composer.text, "Já")
            mouseClick(mic)
            tryVerify(() => rig.dictation.isRecording)
            compare(mic.symbol, "mic.fill")
            compare(composer.placeholderText, "Ouvindo… fale seu pedido")

            rig.feed(1500)
            tryCompare(s.vm, "input", "Já abrir")
            rig.feed(1500)
            // Each answer replaces the dictated words after what was typed before.
            tryCompare(s.vm, "input", "Já abrir o")
            rig.feedSilence(2000)
            tryVerify(() => !rig.dictation.isRecording)
            compare(s.vm.input, "Já abrir o navegador")
            compare(composer.text, "Já abrir o navegador")
            compare(mic.symbol, "mic")
            compare(rig.requests(), 3)
        }

        function test_stopKeepsTheComposerText() {
            rig.answers = ["abrir", "abrir o navegador"]
            mouseClick(mic)
            tryVerify(() => rig.dictation.isRecording)
            rig.feed(1500)
            tryCompare(s.vm, "input", "abrir")
            mouseClick(mic)
            verify(!rig.dictation.isRecording)
            compare(s.vm.input, "abrir")
            compare(rig.dictation.transcript, "abrir")
        }
    }
}
