import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// The browser sign-in, run for real, whose tokens the session's secret store will not keep: the
// browser says the sign-in is done, so the pane itself says why nothing happened and what to do.
TestCase {
    id: testCase
    name: "SignInStore"
    when: windowShown
    visible: true
    width: 900
    height: 600

    readonly property string refusal: "não foi possível guardar a conta no cofre de senhas: nenhum Secret Service em execução e destrancado respondeu: abra o chaveiro da área de trabalho (ou rode gnome-keyring-daemon --unlock) e tente de novo"

    Component {
        id: pageComponent
        Item {
            property alias flow: flow
            property alias view: view
            width: testCase.width
            height: testCase.height
            StoreSignIn { id: flow }
            CockpitView {
                id: view
                anchors.fill: parent
                vm: flow.vm
            }
        }
    }

    function part(page, name) {
        return findChild(page.view, name)
    }
    // The attempt has ended with the pane's red line under "Entrar".
    function expectRefusalShown(page) {
        const button = part(page, "signInButton")
        tryVerify(() => !page.flow.vm.signingIn, 60000)
        verify(button.enabled && !button.busy)
        const error = part(page, "signInError")
        verify(error.visible)
        compare(error.text, "Não foi possível guardar a conta no cofre de senhas: nenhum Secret Service em execução e destrancado respondeu: abra o chaveiro da área de trabalho (ou rode gnome-keyring-daemon --unlock) e tente de novo.")
        compare(error.color, QX.red)
        // Under the button, once the column has laid it out.
        tryVerify(() => error.y > button.y + button.height)
        compare(part(page, "signInAddress").visible, false)
        verify(page.flow.callbackPage.indexOf("Login conclu") >= 0)
        compare(page.flow.vm.isAuthenticated, false)
    }

    function test_refusingStoreIsToldUnderTheButtonUntilTheNextAttempt() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        waitForRendering(page)
        compare(part(page, "signInError").visible, false)

        // No Secret Service on the bus.
        mouseClick(part(page, "signInButton"))
        expectRefusalShown(page)
        compare(page.flow.messageTexts(), ["Login falhou: " + refusal])

        // A keyring that runs, locked. The next attempt clears the line while it runs.
        verify(page.flow.startLockedKeyring())
        page.flow.holdBrowser()
        mouseClick(part(page, "signInButton"))
        verify(page.flow.vm.signingIn)
        compare(part(page, "signInError").visible, false)
        compare(page.flow.vm.signInError, "")
        page.flow.openByHand()
        expectRefusalShown(page)
        compare(page.flow.messageTexts(), ["Login falhou: " + refusal, "Login falhou: " + refusal])
        tryVerify(() => page.flow.browserDone)
    }
}
