import QtQuick
import Vusk.Feed
import Vusk.Gallery

// The agenda sheet (560 × 560) seen at 01/01 09:00: a one-time task ahead, a daily task with a
// long title, a screen-gated interval task with a last result, a switched-off interval task and
// a one-time task that ran; the footer with one error in red.
AgendaView {
    id: sheet
    Component.onCompleted: GalleryAgenda.showTasks(sheet.agenda)
}
