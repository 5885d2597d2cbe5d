import QtQuick
import Vusk.Shell
import Vusk.Gallery

// The permissions sheet with every permission that has a check granted.
PermissionsView {
    settings: QtObject {
        property bool autoApproveAll: false
        property bool takeoverEnabled: false
    }
    // Given in a binding, so the view's first refresh already asks the fixture.
    readonly property bool answered: GalleryPermissions.answer({
        screen: true, ax: true, mic: true, speech: true, contacts: true, calendar: true })
}
