import QtQuick
import Vusk.Ui
import Vusk.Stage

// The browser window in one status: a url with a user and password (never shown) in a slot 700
// wide; no url (the application's name stands in) with an icon; a long url in a narrow slot;
// a url without a scheme.
Item {
    id: sheet
    property string status: "running"

    width: 1420
    height: 640

    BrowserWindow {
        x: 30; y: 30; width: 700
        height: implicitHeight
        appName: "Firefox"
        brand: "firefox"
        url: "https://ana:segredo@www.exemplo.com.br/busca?q=vusk"
        status: sheet.status
    }
    BrowserWindow {
        x: 760; y: 30; width: 420
        height: implicitHeight
        appName: "Python 3.11"
        brand: "generic"
        iconPath: "/usr/share/applications/python3.11.desktop"
        status: sheet.status
    }
    BrowserWindow {
        x: 30; y: 340; width: 460
        height: implicitHeight
        appName: "Google Chrome"
        brand: "chrome"
        url: "https://um-subdominio-bem-comprido.de-um-site-com-nome-enorme.example.org/caminho/muito/longo/de/verdade?com=parametros&e=mais"
        status: sheet.status
    }
    BrowserWindow {
        x: 520; y: 340; width: 660
        height: implicitHeight
        appName: "Arc"
        brand: "arc"
        url: "example.com/x"
        status: sheet.status
    }
}
