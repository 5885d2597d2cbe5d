// What the files of parameter expansion and of echo and printf share inside the reader: the
// compiled pattern and its searches (ShellPatterns.cpp), and the locale bash's character rules
// are taken from. Internal to the gate; not installed.
#pragma once

#include "ShellParameters.h"

#include <locale.h>

#include <string>
#include <string_view>
#include <vector>

namespace ApprovalGate::shell {

// glibc's C.UTF-8 locale, whose character classes, case mapping and number formats the values
// follow; nullptr where the system has none (then only ASCII can be told).
locale_t utf8Locale();

// A text as code points (a lone surrogate stays as its code unit), and back.
std::u32string codePoints(QStringView text);
QString fromCodePoints(std::u32string_view text);

// What matching may still do, shared by every search of one call.
struct PatternWork
{
    qsizetype left = kMaxPatternWork;
    bool spent = false;
    bool spend(qsizetype steps)
    {
        left -= steps;
        spent = spent || left < 0;
        return !spent;
    }
};

// A pattern compiled to a sequence of elements, each matching one character or, for "*", any run
// of them. Searches simulate all ways through it at once: a step per character and element, never
// backtracking. A search that runs out of `work` answers nothing.
class Pattern
{
public:
    explicit Pattern(const PatternText& pattern);

    // False where the pattern holds a form not modelled: nothing it says can be told.
    bool valid() const { return ok; }
    bool empty() const { return elements.empty(); }
    // The same pattern read backwards, to match suffixes as prefixes of the reversed text.
    Pattern reversed() const;

    std::optional<bool> matches(std::u32string_view text, PatternWork& work) const;
    // Where the shortest (or longest) prefix of `text` that matches ends, or -1.
    std::optional<qsizetype> prefix(std::u32string_view text, bool longest, PatternWork& work) const;
    // The leftmost match at or after `from`, longest there: its start and end, or -1 and -1.
    struct Span
    {
        qsizetype begin = -1;
        qsizetype end = -1;
    };
    std::optional<Span> search(std::u32string_view text, qsizetype from, PatternWork& work) const;

private:
    struct Set
    {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        std::vector<wctype_t> classes;
        bool word = false;  // [:word:]: alphanumeric or "_"
        bool ascii = false; // [:ascii:]
    };
    struct Element
    {
        enum Kind : char { One, Any, Star, InSet, None } kind;
        char32_t c = 0;
        qsizetype set = 0;
    };
    struct Token
    {
        char32_t c;
        bool escaped; // quoted, or after a plain backslash
    };

    std::vector<Element> elements;
    std::vector<Set> sets;
    bool ok = true;

    Pattern() = default;
    void add(Element e);
    // The bracket expression whose "[" stands before tokens[i]: where it ends (past its "]"), or
    // -1 when it has none (the "[" is itself), or -2 when it can match nothing.
    qsizetype bracket(const std::vector<Token>& tokens, qsizetype i, Set& set);
    bool inSet(const Set& set, char32_t c) const;
    bool accepts(const Element& e, char32_t c) const;
    // The states reachable from those marked in `at` without reading (past stars).
    void close(std::vector<qsizetype>& at) const;
    // The states `at` leads to by reading `c`, closed, into `at` (`next` is room for them).
    void step(std::vector<qsizetype>& at, std::vector<qsizetype>& next, char32_t c) const;
};

} // namespace ApprovalGate::shell
