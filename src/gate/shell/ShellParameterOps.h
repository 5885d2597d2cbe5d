// The operators of ${…} that change a value (removals, replacements, case changes, substrings,
// transformations), applied to one item of a variable's value as bash applies them. Internal to the
// shell reader.
#pragma once

#include "ShellReaderParts.h"

#include <optional>

namespace ApprovalGate::shell {

// What the reference's operator makes of `item`, with its pattern (or offset) and second word
// (a replacement, a length) as the reading put them in; none where only a run can tell.
std::optional<QString> operate(const Lexed::Ref& ref, const QString& item, const Piece& word, const Piece& second);

} // namespace ApprovalGate::shell
