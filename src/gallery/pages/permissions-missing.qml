import QtQuick
import Vusk.Shell
import Vusk.Gallery

// The permissions sheet (560 × 640) with both switches off; screen recording and contacts granted,
// the other four missing, automation and full disk unknown.
PermissionsView {
    settings: QtObject {
        property bool autoApproveAll: false
        property bool takeoverEnabled: false
    }
    // Given in a binding, so the view's first refresh already asks the fixture.
    readonly property bool answered: GalleryPermissions.answer({ screen: true, contacts: true })
}
