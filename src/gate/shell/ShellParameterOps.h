// The operators of ${…} that change a value (removals, replacements, case changes, substrings,
// transformations), applied to one item of a variable's value as bash applies them
// (ShellParameters.h), with their words as the reading put them in. Internal to the shell reader.
#pragma once

#include "ShellParameters.h"
#include "ShellReaderParts.h"

#include <optional>

namespace ApprovalGate::shell {

// What the reference's operator makes of `item` (none: the variable is unset there), its pattern
// or offset and its replacement or length as the reading put them in (quoted units literal); none
// where only a run can tell, or where bash stops with an error.
std::optional<QString> operate(const Lexed::Ref& ref, const std::optional<QString>& item, const PatternText& word,
                               const std::optional<PatternText>& second);

} // namespace ApprovalGate::shell
