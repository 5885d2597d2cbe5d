// What the readings of a command's words (ShellVariables.cpp) and the expansion of each parameter
// or substitution in one reading (ShellReferences.cpp) share: the choice a reading makes for each
// variable, and the word with its expansions read through as those choices say. Internal to the
// shell reader.
#pragma once

#include "ShellReaderParts.h"

#include <optional>
#include <utility>
#include <vector>

namespace ApprovalGate::shell {

// What one variable stands for in one reading.
struct Choice
{
    // whole: set, but only a run knows to what, and every pattern the text matches against it
    // matches all of it (so that a replacement leaves just what the text puts in its place).
    enum Kind : char { value, unset, unknown, whole };
    Kind kind = unknown;
    const Value* v = nullptr;
};

// Whether the reference replaces what a pattern matches: / // /# /%.
inline bool replaces(const Lexed::Ref& r)
{
    using Op = Lexed::Ref::Op;
    return r.op == Op::replace || r.op == Op::replaceAll || r.op == Op::replacePrefix || r.op == Op::replaceSuffix;
}

// The choice of each variable in one reading, by name.
using Scope = std::vector<std::pair<const QString*, Choice>>;

// The name a substitution's outputs take among the variables of a reading.
inline QString outputName(const Lexed::Ref& r)
{
    return QChar(1) + QString::number(quintptr(r.outputs.get()), 16);
}

// What one reading expands a word with.
struct Context
{
    const Scope& scope;
    const Environment& env;
    Output& out;
    QString ifs;
    bool vanished = false; // a quoted "$@" (or an array's) with no items
    // Where given, what each ${x:=w} or ${x=w} assigns where it applies its word: x and the value.
    std::vector<std::pair<QString, Value>>* defaults = nullptr;
};

// The variable ${!x…} stands for where x, the reference's own parameter, holds `v`: its name and
// subscript (a positional parameter is "@" with its number). None where its value names no one
// variable (nothing, a name bash refuses, "@", "*", a special parameter) or only a run can tell.
std::optional<std::pair<QString, QString>> indirectTarget(const Lexed::Ref& r, const Value& v);

// The word with its expansions read through as the scope says. `quoted`: the word stands in double
// quotes, where nothing is split.
Piece substitute(const Lexed& w, Context& c, bool quoted);

// Whether the word is no more than a quoted "$@" (or an array's items) that has none: bash then
// passes no word at all.
bool vanishes(const Piece& p);

} // namespace ApprovalGate::shell
