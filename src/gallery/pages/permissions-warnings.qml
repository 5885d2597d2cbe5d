import QtQuick
import Vusk.Shell
import Vusk.Gallery

// The permissions sheet with both switches on: the orange caution and the red take-over line.
PermissionsView {
    settings: QtObject {
        property bool autoApproveAll: true
        property bool takeoverEnabled: true
    }
    // Given in a binding, so the view's first refresh already asks the fixture.
    readonly property bool answered: GalleryPermissions.answer({ screen: true, ax: false, mic: true })
}
