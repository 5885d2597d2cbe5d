// The settings guard's readers that have a form that writes: sort (-o), uniq and xxd (a second
// operand is the file they write), less (a log file), and sed and awk, whose script may write a
// file or run a command. Read without such a form, every word of theirs is a file they read or what
// they are told; a script the guard cannot read in full (from a file, or what only a run decides)
// leaves every word other.

#include "GateSettingsParts.h"

#include <algorithm>

namespace ApprovalGate::settings {

namespace {

void mark(QList<Role>& roles, qsizetype at, Role role)
{
    if (at >= 0 && at < roles.size())
        roles[at] = role;
}

bool isNameCharacter(QChar c)
{
    return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
}

// -- sed ------------------------------------------------------------------------------------------

// Past a regular expression that `delimiter` closes, from `i` (just after the opening one): where
// the closing one stands, or the script's end.
qsizetype pastRegex(QStringView s, qsizetype i, QChar delimiter)
{
    for (; i < s.size(); ++i) {
        if (s.at(i) == u'\\')
            ++i;
        else if (s.at(i) == delimiter)
            return i;
    }
    return s.size();
}

// Whether a sed script only reads: no `w`, `W` or `e` command, no `w` or `e` flag of `s`. A command
// the guard does not know may be one that writes.
bool sedScriptReads(QStringView s)
{
    const auto lineEnd = [&](qsizetype i) {
        while (i < s.size() && s.at(i) != u'\n') {
            if (s.at(i) == u'\\')
                ++i;
            ++i;
        }
        return i;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        // Blanks, separators and blocks; addresses: numbers, steps, ranges, "$", "!" and patterns.
        if (c.isSpace() || QStringView(u";{}!,~+$0123456789").contains(c)) {
            ++i;
        } else if (c == u'/' || c == u'\\') {
            const QChar delimiter = c == u'/' ? c : (i + 1 < s.size() ? s.at(i + 1) : c);
            i = pastRegex(s, i + (c == u'/' ? 1 : 2), delimiter) + 1;
            while (i < s.size() && (s.at(i) == u'I' || s.at(i) == u'M'))
                ++i;
        } else if (c == u'#') {
            i = lineEnd(i);
        } else if (c == u's' || c == u'y') {
            if (i + 1 >= s.size())
                return false;
            const QChar delimiter = s.at(i + 1);
            i = pastRegex(s, i + 2, delimiter) + 1;
            i = pastRegex(s, i, delimiter) + 1;
            for (; c == u's' && i < s.size() && !QStringView(u";}\n").contains(s.at(i)); ++i) {
                if (s.at(i) == u'w' || s.at(i) == u'e')
                    return false;
            }
        } else if (QStringView(u"aicrRbtT:").contains(c)) {
            // Text, a file read or a label: to the line's end (a label or jump also to a ";").
            const bool label = QStringView(u"btT:").contains(c);
            qsizetype end = lineEnd(i);
            if (label)
                end = std::min(end, s.indexOf(u';', i) < 0 ? end : s.indexOf(u';', i));
            i = end;
        } else if (QStringView(u"=dDgGhHlLnNpPqQxzFv").contains(c)) {
            ++i;
        } else {
            return false; // w, W, e, or a command not known
        }
    }
    return true;
}

// sed: its words read unless it edits in place (-i, --in-place), takes its script from a file, or
// its script writes.
bool sedReads(const ShellCommand& c, qsizetype program)
{
    QList<const ShellWord*> scripts;
    QList<QStringView> texts;
    qsizetype firstOperand = -1;
    bool dashes = false;
    const auto script = [&](qsizetype at, QStringView text) {
        scripts << &c.words[at];
        texts << text;
    };
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            if (firstOperand < 0)
                firstOperand = i;
            continue;
        }
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            const bool valued = among(option, {"--expression", "--line-length"});
            if (!valued &&
                !among(option, {"--quiet", "--silent", "--regexp-extended", "--separate", "--unbuffered",
                                "--null-data", "--zero-terminated", "--posix", "--sandbox", "--debug"}))
                return false; // --in-place, --file, or one not known
            if (valued && eq < 0 && i + 1 >= c.words.size())
                return false;
            if (option == QLatin1String("--expression"))
                script(eq < 0 ? i + 1 : i,
                       eq < 0 ? QStringView(c.words[i + 1].text) : QStringView(w).mid(eq + 1));
            i += valued && eq < 0 ? 1 : 0;
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            const QChar letter = w.at(k);
            if (letter == u'e' || letter == u'l') {
                const bool apart = k + 1 == w.size();
                if (apart && i + 1 >= c.words.size())
                    return false;
                if (letter == u'e')
                    script(apart ? i + 1 : i,
                           apart ? QStringView(c.words[i + 1].text) : QStringView(w).mid(k + 1));
                i += apart ? 1 : 0;
                break;
            }
            if (!QStringView(u"nErsuz").contains(letter))
                return false; // -i, -f, or one not known
        }
    }
    if (scripts.isEmpty() && firstOperand >= 0)
        script(firstOperand, c.words[firstOperand].text);
    for (qsizetype k = 0; k < scripts.size(); ++k) {
        if (scripts[k]->open || !sedScriptReads(texts[k]))
            return false;
    }
    return !scripts.isEmpty();
}

// -- awk ------------------------------------------------------------------------------------------

// Whether an awk program only reads: nothing printed into a file or a command (">", ">>", "|"),
// no command run (system, a pipe into getline), no directive of gawk's (@load, @include). Its
// strings and patterns are set aside first; a ">" anywhere in a print statement counts.
bool awkScriptReads(QStringView s)
{
    QString code;
    QChar before = u'(';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool regex = c == u'/' && QStringView(u"(,{};!~&|=\n").contains(before);
        if (c == u'"' || regex) {
            bool bracket = false;
            for (++i; i < s.size(); ++i) {
                if (s.at(i) == u'\\')
                    ++i;
                else if (regex && s.at(i) == u'[')
                    bracket = true;
                else if (regex && s.at(i) == u']')
                    bracket = false;
                else if (s.at(i) == c && !bracket)
                    break;
            }
            code += u'"';
            before = u'"';
            continue;
        }
        if (c == u'#') {
            while (i < s.size() && s.at(i) != u'\n')
                ++i;
            code += u'\n';
            before = u'\n';
            continue;
        }
        code += c;
        if (!c.isSpace() || c == u'\n')
            before = c;
    }
    if (code.contains(u'@') || code.contains(QLatin1String("system")))
        return false;
    for (qsizetype i = code.indexOf(u'|'); i >= 0; i = code.indexOf(u'|', i + 2)) {
        if (i + 1 >= code.size() || code.at(i + 1) != u'|')
            return false;
    }
    // The statements that print: from "print" or "printf" to the end of the statement.
    for (qsizetype i = code.indexOf(QLatin1String("print")); i >= 0;
         i = code.indexOf(QLatin1String("print"), i + 1)) {
        if (i > 0 && isNameCharacter(code.at(i - 1)))
            continue;
        for (qsizetype k = i + 5; k < code.size() && !QStringView(u";}\n").contains(code.at(k)); ++k) {
            if (code.at(k) == u'>')
                return false;
        }
    }
    return true;
}

// awk: its words read unless an option may write or load (-f, -i, -o, -p, -d, -l, -E, and others
// not known) or its program does.
bool awkReads(const ShellCommand& c, qsizetype program)
{
    QList<const ShellWord*> scripts;
    QList<QStringView> texts;
    bool dashes = false, programGiven = false;
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            if (!programGiven) {
                scripts << &c.words[i];
                texts << QStringView(w);
                programGiven = true;
            }
            dashes = true; // the rest are files and assignments
            continue;
        }
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            const bool valued = among(option, {"--field-separator", "--assign", "--source"});
            if (!valued &&
                !among(option, {"--posix", "--traditional", "--re-interval", "--characters-as-bytes",
                                "--sandbox", "--bignum", "--non-decimal-data", "--use-lc-numeric", "--lint",
                                "--optimize", "--no-optimize", "--csv"}))
                return false;
            if (valued && eq < 0 && i + 1 >= c.words.size())
                return false;
            if (option == QLatin1String("--source")) {
                scripts << &c.words[eq < 0 ? i + 1 : i];
                texts << (eq < 0 ? QStringView(c.words[i + 1].text) : QStringView(w).mid(eq + 1));
                programGiven = true;
            }
            i += valued && eq < 0 ? 1 : 0;
            continue;
        }
        const QChar letter = w.at(1);
        if (QStringView(u"Fve").contains(letter)) {
            const bool apart = w.size() == 2;
            if (apart && i + 1 >= c.words.size())
                return false;
            if (letter == u'e') {
                scripts << &c.words[apart ? i + 1 : i];
                texts << (apart ? QStringView(c.words[i + 1].text) : QStringView(w).mid(2));
                programGiven = true;
            }
            i += apart ? 1 : 0;
            continue;
        }
        if (!std::all_of(w.cbegin() + 1, w.cend(),
                         [](QChar l) { return QStringView(u"bcCLMNnOPrsStV").contains(l); }))
            return false;
    }
    for (qsizetype k = 0; k < scripts.size(); ++k) {
        if (scripts[k]->open || !awkScriptReads(texts[k]))
            return false;
    }
    return !scripts.isEmpty();
}

// -- The others ---------------------------------------------------------------------------------

// Where the operands of uniq or xxd stand, past their options and the values they take.
QList<qsizetype> operandsOf(const ShellCommand& c, qsizetype program, QStringView valued,
                            std::initializer_list<const char*> valuedWords)
{
    QList<qsizetype> out;
    bool dashes = false;
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            out << i;
        } else if (w == QLatin1String("--")) {
            dashes = true;
        } else if (among(w, valuedWords) ||
                   (!w.startsWith(QLatin1String("--")) && w.size() == 2 && valued.contains(w.at(1)))) {
            ++i;
        }
    }
    return out;
}

} // namespace

bool readerRoles(const ShellCommand& c, qsizetype program, QStringView name, QList<Role>& roles)
{
    const auto allRead = [&] { std::fill(roles.begin() + program + 1, roles.end(), Role::read); };
    if (among(name, {"sed", "gsed"})) {
        if (sedReads(c, program))
            allRead();
        return true;
    }
    if (among(name, {"awk", "gawk", "mawk", "nawk"})) {
        if (awkReads(c, program))
            allRead();
        return true;
    }
    if (name == QLatin1String("uniq") || name == QLatin1String("xxd")) {
        // A second operand is the file it writes.
        const QList<qsizetype> operands =
            name == QLatin1String("uniq")
                ? operandsOf(c, program, u"fsw", {"--skip-fields", "--skip-chars", "--check-chars"})
                : operandsOf(c, program, u"cglosnR",
                             {"-cols", "-groupsize", "-len", "-offset", "-seek", "-name", "-C"});
        // A first operand that bash may make several words of (a pattern, what only a run decides)
        // may put the file it writes in the second place.
        allRead();
        const bool splits =
            !operands.isEmpty() && (c.words[operands.first()].pattern || c.words[operands.first()].open);
        for (qsizetype k = splits ? 0 : 1; k < operands.size(); ++k)
            roles[operands[k]] = Role::other;
        return true;
    }
    if (name == QLatin1String("sort") || name == QLatin1String("less")) {
        // sort: the file -o writes, the folder -T fills and a program --compress-program runs;
        // less: the file -o and -O log to, and its commands ("+…") that may save or run one.
        const bool sort = name == QLatin1String("sort");
        allRead();
        bool dashes = false;
        for (qsizetype i = program + 1; i < c.words.size(); ++i) {
            const QString& w = c.words[i].text;
            if (dashes || w == QLatin1String("--")) {
                dashes = true;
                continue;
            }
            if (!sort && w.startsWith(u'+')) {
                roles[i] = Role::other;
                continue;
            }
            if (!isOption(w))
                continue;
            if (w.startsWith(QLatin1String("--"))) {
                const qsizetype eq = w.indexOf(u'=');
                const QString option = eq < 0 ? w : w.left(eq);
                const bool writes =
                    sort ? among(option, {"--output", "--temporary-directory", "--compress-program"})
                         : among(option, {"--log-file", "--LOG-FILE"});
                if (writes)
                    mark(roles, eq < 0 ? i + 1 : i, Role::other);
                continue;
            }
            // A letter that takes a value ends the bundle: the value is the rest, or the next word.
            const QStringView letters = sort ? u"oT" : u"oO";
            for (qsizetype k = 1; k < w.size(); ++k) {
                const bool valued = sort && QStringView(u"ktS").contains(w.at(k));
                if (!valued && !letters.contains(w.at(k)))
                    continue;
                const qsizetype value = k + 1 == w.size() ? i + 1 : i;
                if (!valued)
                    mark(roles, value, Role::other);
                i = std::max(i, value);
                break;
            }
        }
        return true;
    }
    return false;
}

} // namespace ApprovalGate::settings
