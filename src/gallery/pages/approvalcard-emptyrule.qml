import QtQuick
import Vusk.Shell

// A request without a rule: the caption reads "Motivo: " alone.
ApprovalCardView {
    request.id: "req-2"
    request.title: "Abrir o aplicativo Calendário"
    request.consequence: "O aplicativo vem para a frente com a agenda de hoje."
    request.rule: ""
}
