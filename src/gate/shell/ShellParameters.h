// The value side of bash's parameter expansion: what ${NAME<op>WORD} makes of a variable's value
// once the reader has lexed it and expanded the operator's words, and the pattern matching and
// quoting it shares with printf. Pure functions of their arguments. Internal to the gate; not
// installed.
//
// They compute what bash computes in a UTF-8 locale whose other rules are C's (C.UTF-8: characters
// are code points, ranges and case follow Unicode as glibc has it), with the options bash starts
// with (extglob and nocasematch off, patsub_replacement on). What they do not model, or would cost
// more than their caps, they answer "cannot tell" to, never a guess.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace ApprovalGate::shell {

// An operator's word after expansion: its code units, and for each whether it came quoted or
// escaped (literal) or not (plain). In a pattern a literal code unit matches only itself, where a
// plain "*", "?", "[" or "\" has its pattern meaning (a plain backslash, as a variable's value may
// put one, makes the next character literal). In a replacement a literal "&" or "\" is itself,
// where a plain "&" stands for what matched. `literal` shorter than `text`: the rest is plain.
struct PatternText
{
    QString text;
    QByteArray literal;

    static PatternText plain(QString text) { return {std::move(text), {}}; }
    static PatternText quoted(QString text)
    {
        const qsizetype size = text.size();
        return {std::move(text), QByteArray(size, '\1')};
    }
    bool isLiteral(qsizetype i) const { return i < literal.size() && literal[i] != 0; }
};

// How much matching one call may do: the steps of every match it tries (a step is one character
// of the text against one element of the pattern). Past it the call cannot tell. Matching is
// linear in text times pattern (no backtracking), so this holds a text of 16K characters against
// a pattern of 256 elements, each once.
constexpr qsizetype kMaxPatternWork = qsizetype(1) << 22;

// Whether `text` as a whole matches `pattern` as bash matches a pattern of ${…}, case and [[ == ]]:
// "*", "?", brackets with ranges, "!" or "^" to negate, [:class:], [=c=] and [.c.]; an unclosed
// "[" is itself. Nothing when it cannot tell (a collating symbol of more than one character, or
// past kMaxPatternWork).
std::optional<bool> patternMatches(const PatternText& pattern, QStringView text);

// The replacement for a match of / // /# /%, as bash builds it: where an unquoted "&" stands, the
// match takes its place ("\&" is an "&", "\\" a "\").
QString replacementFor(const PatternText& replacement, QStringView match);

// bash's quoting of a value so that a shell reads it back as that one word: '' when empty, $'…'
// with escapes when it holds a character not printable, else `how`.
enum class Quoting {
    Single,    // 'a b', each ' as '\'' ("${x@Q}")
    Backslash, // a\ b, a backslash before each character the shell treats specially (printf %q)
};
// Nothing when it cannot tell (a lone surrogate).
std::optional<QString> shellQuoted(QStringView value, Quoting how);

enum class ParameterOp {
    Length,                                     // ${#NAME}
    Default, Assign, Alternative, Error,        // - = + ? (colon: also when empty)
    RemoveShortestPrefix, RemoveLongestPrefix,  // # ##
    RemoveShortestSuffix, RemoveLongestSuffix,  // % %%
    ReplaceFirst, ReplaceAll,                   // / //
    ReplacePrefix, ReplaceSuffix,               // /# /%
    UpperFirst, UpperAll, LowerFirst, LowerAll, // ^ ^^ , ,,
    ToggleFirst, ToggleAll,                     // ~ ~~
    Substring,                                  // :offset and :offset:length
    Transform,                                  // @Q @E @P @A @K @a @k @U @u @L
};

// An operator as written after the name in ${NAME…}.
struct ParameterOperator
{
    ParameterOp op = ParameterOp::Default;
    bool colon = false; // ":-", ":=", ":+", ":?"
    QChar transform;    // the letter after "@"
    qsizetype size = 0; // the code units the operator takes; its words follow
};

// The operator `rest` starts with, `rest` being what follows the name in ${NAME…} (not "}": a
// name alone has none). A ":" that starts none of ":-", ":=", ":+", ":?" is Substring, of size 1:
// the offset follows, and the length after the next ":" outside parentheses. "@" takes its letter
// only where "}" or the end follows. Nothing where bash reports a bad substitution. Length is told
// by the "#" before the name, not here. (bash anchors "/" by a plain "#" or "%" its expanded
// pattern starts with, written or not: applyParameter does that, so "/#" may be read either way.)
std::optional<ParameterOperator> parameterOperator(QStringView rest);

// The operator's words, each expanded by the reader.
struct ParameterWords
{
    // The word after the operator: the value of - = + ? (its text), the message of ?, the pattern
    // of # ## % %% / // /# /% and of the case operators (empty: every character).
    PatternText word;
    // The replacement of / // /# /% (nothing: "${x/pat}" deletes what matched).
    std::optional<PatternText> replacement;
    // Substring's offset and length (nothing: "${x:1}" runs to the end) as written: arithmetic of
    // whole numbers (decimal, 0x…, 0…, base#…), unary and binary + and -, *, parentheses and
    // blanks. Anything else (a name, "$", /, %, ++, …) cannot be told.
    QString offset;
    std::optional<QString> length;
};

struct ParameterResult
{
    QString value;       // what the expansion makes ("" for an unset variable's)
    bool known = true;   // false: only a run decides (value is empty then)
    bool error = false;  // bash reports an error and runs nothing of the command (":?" on an unset
                         // variable, a substring's end before its start, a bad number)
    bool assigns = false; // = or := gives the variable `value`
};

// What ${NAME<op>WORDS} expands to where NAME holds `value` (nothing: unset). Pattern operators
// cost at most kMaxPatternWork; past it, or where bash's answer depends on more than the value
// (@P with escapes or expansions in it, @A and @a, which tell the variable's attributes), known is
// false.
ParameterResult applyParameter(const ParameterOperator& op, const std::optional<QString>& value,
                               const ParameterWords& words);

} // namespace ApprovalGate::shell
