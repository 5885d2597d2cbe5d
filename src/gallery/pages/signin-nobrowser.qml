import QtQuick
import "internal"

// No browser could show the sign-in page: the button is back at once, with the reason in red and
// the address to open by hand, selectable.
CockpitPage {
    width: 700
    height: 460
    Component.onCompleted: {
        script.holdSignIn()
        script.vm.signIn()
        script.failBrowser("xdg-open terminou com o código 3",
            "https://vandrelis.example/oauth/authorize?client_id=0b7e3f0a-2c1d-4e5f-8a9b-1c2d3e4f5a6b&redirect_uri=http://127.0.0.1:41234/callback&response_type=code&code_challenge=Zp2n6c0xQ3mY8e1tB4uW7rK9sV5aD2fG6hJ1kL3mN0o&code_challenge_method=S256&state=Qe4rT6yU8iO0pA2sD4fG6hJ8kL0zX2cV&scope=user%3Aprofile%20user%3Ainference")
    }
}
