// The operators of ${…} that change a value, as bash applies them to one item.
#include "ShellParameterOps.h"

namespace ApprovalGate::shell {

std::optional<QString> operate(const Lexed::Ref& ref, const QString& item, const Piece& word, const Piece& second)
{
    using Op = Lexed::Ref::Op;
    Q_UNUSED(word);
    Q_UNUSED(second);
    // Nothing is left to remove, change or take from an empty value.
    if (item.isEmpty() && (ref.op == Op::removePrefix || ref.op == Op::removeSuffix || ref.op == Op::upper ||
                           ref.op == Op::lower || ref.op == Op::toggle || ref.op == Op::substring))
        return QString();
    return std::nullopt;
}

} // namespace ApprovalGate::shell
