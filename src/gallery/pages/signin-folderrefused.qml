import QtQuick
import "internal"

// A home folder that a shared group may write to: the data folder is refused, and the pane says
// why and how to mend it.
CockpitPage {
    width: 700
    height: 460
    Component.onCompleted: script.refuseDataFolder(
        "pasta de dados recusada: outros usuários podem gravar em /home/ana (modo 0775): o grupo users tem outros membros (bia, caio); nada será lido nem gravado nela, e o agente não funciona. Para corrigir: chmod g-w /home/ana")
}
