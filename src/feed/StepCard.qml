import QtQuick
import Vusk.Ui
import Vusk.Stage
import Vusk.Feed

// One stage step: the skinned application window, or the card its kind and artifact call for,
// bounded as that view's frame says and placed at the leading edge. The view is built anew only
// when the choice changes (a finished listing turns a terminal into the file manager); a step that
// changes within its choice updates the view it has.
Item {
    id: root

    // The step: the stage model's roles (a delegate's model object or a plain object).
    property var step

    readonly property bool hasSkin: !!step && step.skinBrand !== undefined && step.skinBrand !== null
    readonly property var artifact: step && step.artifact !== undefined && step.artifact !== null ? step.artifact : null
    readonly property var choice: StepCardChoice.of(hasSkin, step && step.skinCard ? String(step.skinCard) : "",
                                                    step && step.kind ? String(step.kind) : "",
                                                    artifact && artifact.type ? String(artifact.type) : "")
    // The chosen view's name; the view is rebuilt only when this changes. A step's roles change
    // one after the other (kind, then artifact): the choice settles once they all have.
    readonly property string choiceNow: choice.card
    property string cardKind
    onChoiceNowChanged: settleLater.restart()
    Component.onCompleted: cardKind = choiceNow
    Timer {
        id: settleLater
        interval: 0
        onTriggered: root.cardKind = root.choiceNow
    }
    // How many views this card has built (each change of choice builds one).
    property int builds: 0
    readonly property Item view: loader.item

    implicitWidth: loader.width
    implicitHeight: loader.height

    function bounded(value, low, high) {
        let v = value
        if (high > 0)
            v = Math.min(v, high)
        return Math.max(v, low)
    }

    Loader {
        id: loader
        width: Math.min(root.width, root.choice.maxWidth)
        height: item ? root.bounded(item.implicitHeight, root.choice.minHeight, root.choice.maxHeight) : 0
        sourceComponent: root.cardKind !== "" ? root.componentFor(root.cardKind) : null
        onLoaded: root.builds += 1
    }

    function componentFor(kind) {
        switch (kind) {
        case "browser": return browserView
        case "codeEditor": return codeEditorView
        case "genericApp": return appWindowView
        case "terminal": return terminalView
        case "webSearch": return webSearchView
        case "appOp": return appOpView
        case "finder": return finderView
        case "sheet": return sheetView
        case "fileCreated": return fileCreatedView
        }
        return genericView
    }

    // The skinned windows take the step's look and state, role by role.
    Component {
        id: browserView
        BrowserWindow {
            appName: root.step.skinAppName ?? ""
            url: root.step.skinUrl
            iconPath: root.step.skinIconPath
            brand: root.step.skinBrand ?? "generic"
            status: root.step.status ?? "running"
            command: root.step.command
            output: root.step.output ?? ""
            startedAt: root.step.startedAt ?? new Date(0)
        }
    }
    Component {
        id: codeEditorView
        CodeEditorWindow {
            appName: root.step.skinAppName ?? ""
            url: root.step.skinUrl
            iconPath: root.step.skinIconPath
            brand: root.step.skinBrand ?? "generic"
            status: root.step.status ?? "running"
            command: root.step.command
            output: root.step.output ?? ""
            startedAt: root.step.startedAt ?? new Date(0)
        }
    }
    Component {
        id: appWindowView
        AppWindowChrome {
            appName: root.step.skinAppName ?? ""
            url: root.step.skinUrl
            iconPath: root.step.skinIconPath
            brand: root.step.skinBrand ?? "generic"
            status: root.step.status ?? "running"
            command: root.step.command
            output: root.step.output ?? ""
            startedAt: root.step.startedAt ?? new Date(0)
        }
    }
    Component {
        id: terminalView
        TerminalCard { step: root.step }
    }
    Component {
        id: webSearchView
        WebSearchCard { step: root.step }
    }
    Component {
        id: appOpView
        AppOpCard { step: root.step }
    }
    Component {
        id: genericView
        GenericStepCard { step: root.step }
    }
    Component {
        id: finderView
        FinderView {
            id: finder
            readonly property var listingArtifact: root.artifact
            onListingArtifactChanged: load()
            Component.onCompleted: load()
            function load() {
                if (listingArtifact && listingArtifact.type === "directory")
                    finder.listing.loadRows(listingArtifact.path ?? "", listingArtifact.rows ?? [])
            }
        }
    }
    Component {
        id: sheetView
        SheetGridView {
            id: grid
            readonly property var sheetArtifact: root.artifact
            onSheetArtifactChanged: load()
            Component.onCompleted: load()
            function load() {
                if (sheetArtifact && sheetArtifact.type === "sheet")
                    grid.sheet.loadSheet(sheetArtifact.sheet ?? {})
            }
        }
    }
    Component {
        id: fileCreatedView
        FileCreatedCard {
            path: root.artifact && root.artifact.path ? String(root.artifact.path) : ""
            kind: root.artifact && root.artifact.fileKind ? String(root.artifact.fileKind) : ""
        }
    }
}
