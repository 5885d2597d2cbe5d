#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A shell pattern ("*", "?", "[…]") matched against paths as bash's filename expansion matches it
// against the files there, without backtracking: the settings guard asks whether a word can name a
// guarded place once the shell expands it.
namespace ApprovalGate {

// The shell options a script may set that change how a pattern matches.
struct GlobOptions
{
    bool dotglob = false;  // a name starting with "." is matched by a wildcard too
    bool globstar = false; // a part "**" matches any number of folders
    bool nocase = false;   // letters match in either case
    bool extglob = false;  // "@(…)", "!(…)", "+(…)", "*(…)", "?(…)" are patterns of their own

    // The options a script's text may turn on, by their names anywhere in it (GLOBIGNORE turns
    // dotglob on as well).
    static GlobOptions of(QStringView text);
};

// Whether a word holds a character the shell matches files with.
bool isPattern(QStringView word);

// The work a text's patterns may cost in all: each step compares one part of a pattern with one
// character of a name. Past it a match is not known.
constexpr qint64 kMostGlobSteps = qint64(1) << 22;

// A bracket of a pattern ("[a-z]", "[!.]", "[[:alpha:]]"): the characters it takes.
struct GlobClass
{
    bool negated = false;
    QList<std::pair<char16_t, char16_t>> ranges;
    unsigned named = 0; // [:alpha:] and the like, as bits

    bool matches(char16_t c, bool nocase) const;
    // Reads the bracket that opens at `text[at]` ("["); where its "]" stands, or -1 when it has
    // none (then "[" is itself).
    static qsizetype read(QStringView text, qsizetype at, GlobClass* out);
};

class Glob
{
public:
    enum class Match { no, yes, unknown };

    Glob(QStringView pattern, const GlobOptions& options);

    // Whether the pattern matches the whole of the absolute `path`.
    Match matches(QStringView path, qint64* steps) const;
    // Whether it matches `folder` or a path below it (its first parts match the folder's).
    Match reaches(QStringView folder, qint64* steps) const;
    // A pattern this matcher cannot read in full (an extended pattern when extglob is on).
    bool unreadable() const { return m_unreadable; }

private:
    enum Kind : unsigned char { literal, any, star, klass };
    struct Token
    {
        Kind kind = literal;
        char16_t c = 0;      // literal: the character
        qsizetype klass = 0; // klass: the index of its class
    };
    struct Part
    {
        qsizetype from = 0, to = 0; // its tokens
        bool anywhere = false;      // "**" under globstar
        qsizetype fixed = 0;        // tokens that match one character each
        bool starred = false;
    };

    bool partMatches(const Part& part, QStringView name, qint64* steps, bool* ranOut) const;
    bool tokenMatches(const Token& t, char16_t c) const;
    Match walk(QStringView path, bool prefix, qint64* steps) const;

    GlobOptions m_options;
    QList<Token> m_tokens;
    QList<GlobClass> m_classes;
    QList<Part> m_parts;
    bool m_absolute = false;
    bool m_unreadable = false;
};

// A pattern matched against a whole string as fnmatch() does without FNM_PATHNAME or FNM_PERIOD:
// "*" and "?" take "/" and a leading "." too. find's -name, -path and their kin, and grep's
// --include, match so. Its walk keeps every place in the pattern the text so far may have reached,
// so a match costs at most the pattern's length times the text's.
class Wildcard
{
public:
    Wildcard(QStringView pattern, bool nocase);

    // Whether it matches all of `text`; unknown past the steps.
    Glob::Match matches(QStringView text, qint64* steps) const;
    // Whether some text that starts with `prefix` matches it (a path below a folder whose
    // contents are not known).
    Glob::Match startsMatch(QStringView prefix, qint64* steps) const;

private:
    // The places reached after `text`, from the start; empty when none is.
    QList<bool> walk(QStringView text, qint64* steps, bool* ranOut) const;
    void close(QList<bool>& at) const;

    enum Kind : unsigned char { literal, any, star, klass };
    struct Token
    {
        Kind kind = literal;
        char16_t c = 0;
        qsizetype klass = 0;
    };
    QList<Token> m_tokens;
    QList<GlobClass> m_classes;
    bool m_nocase = false;
};

} // namespace ApprovalGate
