// The operators of ${…} that change a value, as bash applies them to one item.
#include "ShellParameterOps.h"

namespace ApprovalGate::shell {

// Turns the reader's reference into the operator and words applyParameter takes, and gives back
// the value it computes. The longest flag picks between the doubled and the single form of an
// operator, so "##" becomes RemoveLongestPrefix and "#" RemoveShortestPrefix. Operators that
// choose between the value and a word, and the length, fall to the default case and give none.
std::optional<QString> operate(const Lexed::Ref& ref, const std::optional<QString>& item, const PatternText& word,
                               const std::optional<PatternText>& second)
{
    using Op = Lexed::Ref::Op;
    ParameterOperator o;
    ParameterWords words;
    words.word = word;
    switch (ref.op) {
    case Op::removePrefix:
        o.op = ref.longest ? ParameterOp::RemoveLongestPrefix : ParameterOp::RemoveShortestPrefix;
        break;
    case Op::removeSuffix:
        o.op = ref.longest ? ParameterOp::RemoveLongestSuffix : ParameterOp::RemoveShortestSuffix;
        break;
    case Op::replace:
    case Op::replaceAll:
    case Op::replacePrefix:
    case Op::replaceSuffix:
        o.op = ref.op == Op::replace      ? ParameterOp::ReplaceFirst
               : ref.op == Op::replaceAll ? ParameterOp::ReplaceAll
               : ref.op == Op::replacePrefix ? ParameterOp::ReplacePrefix
                                             : ParameterOp::ReplaceSuffix;
        words.replacement = second;
        break;
    case Op::upper:
        o.op = ref.longest ? ParameterOp::UpperAll : ParameterOp::UpperFirst;
        break;
    case Op::lower:
        o.op = ref.longest ? ParameterOp::LowerAll : ParameterOp::LowerFirst;
        break;
    case Op::toggle:
        o.op = ref.longest ? ParameterOp::ToggleAll : ParameterOp::ToggleFirst;
        break;
    case Op::substring:
        o.op = ParameterOp::Substring;
        words.offset = word.text;
        // No second part leaves the length unset, which means to the end of the value. An empty
        // one is passed on and evaluates to 0, so "${x:1:}" gives an empty string.
        if (second)
            words.length = second->text;
        break;
    case Op::transform:
        o.op = ParameterOp::Transform;
        o.transform = ref.transform;
        break;
    default:
        return std::nullopt;
    }
    const ParameterResult r = applyParameter(o, item, words);
    // An error comes back as known, so both flags have to be tested before the value is used.
    if (!r.known || r.error)
        return std::nullopt;
    return r.value;
}

} // namespace ApprovalGate::shell
