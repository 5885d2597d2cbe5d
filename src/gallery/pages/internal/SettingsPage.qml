import QtQuick
import Vusk.Shell

// The settings window's content with one of its tabs chosen as a click on it would choose it.
SettingsView {
    id: view
    property string tab

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    Component.onCompleted: {
        if (tab !== "")
            find(view, "tab_" + tab).clicked()
    }
}
