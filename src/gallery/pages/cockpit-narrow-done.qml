import QtQuick
import "internal"

// A narrow window after a finished turn: the plan stays folded behind its header button, and
// the title has room again beside the controls.
CockpitPage {
    width: 720
    height: 600
    Component.onCompleted: {
        turnWithPlan()
        script.feed('{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t2","content":"Conta de luz: R$ 182,40"},{"type":"tool_result","tool_use_id":"t3","content":"ok"}]}}\n'
                    + '{"type":"assistant","message":{"content":[{"type":"text","text":"Pronto: a planilha **contas.csv** tem as duas contas."}]}}\n'
                    + '{"type":"result","subtype":"success","is_error":false}')
    }
}
