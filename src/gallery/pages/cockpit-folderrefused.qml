import QtQuick
import "internal"

// Signed in with a refused data folder: the red line sits under the activity bar, over the columns.
CockpitPage {
    Component.onCompleted: {
        script.refuseDataFolder(
            "pasta de dados recusada: outros usuários podem gravar em /home/ana (modo 0775): o grupo users tem outros membros (bia, caio); nada será lido nem gravado nela, e o agente não funciona. Para corrigir: chmod g-w /home/ana")
        script.signInNow()
    }
}
