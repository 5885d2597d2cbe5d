import QtQuick
import "internal"

// The browser said the sign-in was done, and the secret store would not keep the account: the
// button is back, with the reason and what to do in red under it.
CockpitPage {
    width: 700
    height: 460
    Component.onCompleted: {
        script.holdSignIn()
        script.vm.signIn()
        script.failAfterBrowser("não foi possível guardar a conta no cofre de senhas: nenhum Secret Service em execução e destrancado respondeu: abra o chaveiro da área de trabalho (ou rode gnome-keyring-daemon --unlock) e tente de novo")
    }
}
