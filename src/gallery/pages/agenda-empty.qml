import QtQuick
import Vusk.Feed
import Vusk.Gallery

// The agenda sheet (560 × 560) over an empty store: header, empty state, footer with two
// counters (no errors recorded).
AgendaView {
    id: sheet
    Component.onCompleted: GalleryAgenda.showEmpty(sheet.agenda)
}
