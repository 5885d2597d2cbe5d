import QtQuick
import Vusk.Ui
import Vusk.Stage

// The generic application window in one status: with an icon, a command and an output, in a
// slot 700 wide (the window keeps to 640 at its leading edge); without icon, with a long name, a
// command over 4 lines and an output over 6; and without command or output ("()" is hidden).
Item {
    id: sheet
    property string status: "running"

    width: 1420
    height: 560

    AppWindowChrome {
        x: 30; y: 30; width: 700; height: 260
        appName: "Python 3.11"
        iconPath: "/usr/share/applications/python3.11.desktop"
        status: sheet.status
        command: "python3 relatorio.py --saida relatorio.txt"
        output: sheet.status === "error" ? "Traceback (most recent call last): FileNotFoundError: relatorio.py" : "42 linhas escritas em relatorio.txt"
    }
    AppWindowChrome {
        x: 760; y: 30; width: 420
        height: implicitHeight
        appName: "Um aplicativo com um nome comprido demais para a barra de título"
        status: sheet.status
        command: "osascript -e 'tell application \"Um aplicativo\" to activate' && sleep 1 && "
                 + "osascript -e 'tell application \"System Events\" to keystroke \"n\" using command down' "
                 + "&& echo feito && echo mais uma linha de comando que continua e continua sem parar"
        output: "linha 1\nlinha 2\nlinha 3\nlinha 4\nlinha 5\nlinha 6\nlinha 7\nlinha 8"
    }
    AppWindowChrome {
        x: 30; y: 330; width: 700
        height: implicitHeight
        appName: "Calculadora"
        iconPath: "/usr/share/applications/no-such-app.desktop"
        status: sheet.status
        command: ""
        output: "()"
    }
}
