import QtQuick
import Vusk.Shell
import Vusk.Gallery

// The first-run window's content with both critical permissions granted.
OnboardingView {
    // Given in a binding, so the view's first refresh already asks the fixture.
    readonly property bool answered: GalleryPermissions.answer({ screen: true, ax: true })
}
