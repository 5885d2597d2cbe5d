import QtQuick
import Vusk.Shell

// The approval card over one request: the four answers do not fit one line at 420, so the last
// two take a second line at the trailing edge.
ApprovalCardView {
    request.id: "req-1"
    request.title: "Executar comando no terminal"
    request.consequence: "Apaga a pasta ~/Downloads/antigos e tudo o que ela contém. Não é possível desfazer."
    request.rule: "comandos que apagam arquivos pedem confirmação"
}
