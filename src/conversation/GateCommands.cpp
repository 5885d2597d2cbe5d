#include "GateCommands.h"

#include "UnicodeText.h"

#include <QHash>

#include <algorithm>
#include <string_view>
#include <vector>

#include <utility>

namespace ApprovalGate {

// An option and its other spellings: its letters, alone or grouped behind one "-", and its long
// names behind "--", each also shortened to at least `shortest` letters as the program accepts.
struct CommandOption
{
    QLatin1String letters;
    QList<std::pair<QLatin1String, int>> longNames;
};

// A command whose options all have to be given: "rm -rf" is rm with both of its options.
struct CommandWithOptions
{
    QLatin1String program;
    QLatin1String subcommand;
    QList<CommandOption> options;
    QLatin1String lettersWithArgument;
    QList<QLatin1String> globalOptionsWithArgument;
};

namespace {

const CommandOption kRmRecursive{QLatin1String("r"), {{QLatin1String("recursive"), 1}}};
const CommandOption kRmForce{QLatin1String("f"), {{QLatin1String("force"), 1}}};
const CommandOption kPushForce{QLatin1String("f"),
                               {{QLatin1String("force"), 5}, {QLatin1String("force-with-lease"), 7}}};

const QHash<QLatin1String, CommandWithOptions>& commandsWithOptions()
{
    static const QHash<QLatin1String, CommandWithOptions> table{
        {QLatin1String("rm -rf"), {QLatin1String("rm"), {}, {kRmRecursive, kRmForce}, {}, {}}},
        {QLatin1String("rm -r"), {QLatin1String("rm"), {}, {kRmRecursive}, {}, {}}},
        {QLatin1String("git push --force"),
         {QLatin1String("git"),
          QLatin1String("push"),
          {kPushForce},
          QLatin1String("o"),
          // Lower-cased like the whole command, so "-c" stands for git's -C as well.
          {QLatin1String("-c"), QLatin1String("--git-dir"), QLatin1String("--work-tree"),
           QLatin1String("--namespace"), QLatin1String("--config-env")}}},
    };
    return table;
}

// A text made of words: matched where a word starts, any white space standing for a blank.
QRegularExpression phrasePattern(const QString& text)
{
    QStringList words;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts))
        words << QRegularExpression::escape(w);
    QString pattern = words.join(QStringLiteral("\\s+"));
    if (text.endsWith(u' '))
        pattern += QStringLiteral("\\s");
    if (text.front().isLetterOrNumber())
        pattern.prepend(QStringLiteral("(?<!\\w)"));
    return QRegularExpression(pattern);
}

// How the shell takes a code unit of a scanned text.
enum Mark : char {
    kQuoted = 1,     // inside quotes, after a backslash or decoded from an escape
    kDescriptor = 2, // the number (or {name}) a redirection is written on: no word of the command
    kTarget = 4,     // the word a redirection reads or writes
};

bool blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool separator(char16_t c)
{
    return c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' || c == u'`' || c == u'\n';
}

// One reading of a text's quoting, written into buffers with room for as many code units as the
// text has (no escape decodes to more units than it is written with).
struct Unquoting
{
    const char16_t* in;
    qsizetype n;
    bool decode; // the escapes of $'…' decoded, or else read as a backslash before a character
    char16_t* out;
    qsizetype* from;
    char* marks;
    qsizetype size = 0;
    bool escapes = false; // whether a $'…' quote holds a backslash

    void put(char16_t c, qsizetype at, bool quoted)
    {
        // Quote characters and backslashes never reach the text, also where the shell keeps them.
        if (c == u'\'' || c == u'"' || c == u'\\')
            return;
        out[size] = c;
        if (from)
            from[size] = at;
        if (marks)
            marks[size] = quoted ? kQuoted : 0;
        ++size;
    }

    void putDecoded(char32_t v, qsizetype at)
    {
        if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000))
            v = 0xFFFD;
        if (QChar::requiresSurrogates(v)) {
            put(QChar::highSurrogate(v), at, true);
            put(QChar::lowSurrogate(v), at, true);
        } else {
            put(char16_t(v), at, true);
        }
    }

    // A backslash before a line feed joins the two lines, also one that is itself escaped or
    // quoted: a shell run on the quoted text reads it once more. How many units it takes at `i`.
    qsizetype continuation(qsizetype i, qsizetype end) const
    {
        if (i + 1 < end && in[i + 1] == u'\n')
            return 2;
        if (i + 2 < end && in[i + 1] == u'\\' && in[i + 2] == u'\n')
            return 3;
        return 0;
    }

    // The body of a $'…' quote from `i`, just past its opening quote; where the text goes on.
    qsizetype ansiQuote(qsizetype i)
    {
        qsizetype end = i;
        while (end < n && in[end] != u'\'') {
            if (in[end] == u'\\') {
                escapes = true;
                ++end;
            }
            ++end;
        }
        end = std::min(end, n);
        for (qsizetype k = i; k < end;) {
            if (in[k] != u'\\') {
                put(in[k], k, true);
                ++k;
                continue;
            }
            if (const qsizetype joined = continuation(k, end)) {
                k += joined;
                continue;
            }
            if (k + 1 >= end)
                break;
            const qsizetype at = k;
            const char16_t e = in[k + 1];
            k += 2;
            if (!decode) {
                put(e, at + 1, true);
                continue;
            }
            char32_t v = e;
            bool byte = false;
            // The letters that stand for a control character, and those characters.
            constexpr std::u16string_view kLetters = u"abeEfnrtv";
            constexpr char32_t kControls[] = {0x07, 0x08, 0x1b, 0x1b, 0x0c, 0x0a, 0x0d, 0x09, 0x0b};
            if (const auto letter = kLetters.find(e); letter != std::u16string_view::npos) {
                putDecoded(kControls[letter], at);
                continue;
            }
            switch (e) {
            case u'x':
            case u'u':
            case u'U': {
                const int most = e == u'x' ? 2 : e == u'u' ? 4 : 8;
                int digits = 0;
                char32_t value = 0;
                for (; digits < most && k < end && UnicodeText::hexDigitValue(in[k]) >= 0; ++digits, ++k)
                    value = value * 16 + char32_t(UnicodeText::hexDigitValue(in[k]));
                // Without a digit the letter stays, as the shell keeps it.
                if (digits > 0) {
                    v = value;
                    byte = e == u'x';
                }
                break;
            }
            case u'c':
                if (k < end) {
                    const char16_t x = in[k++];
                    if (x == u'\\' && k < end && in[k] == u'\\')
                        ++k;
                    v = x == u'?' ? 0x7f : ((x >= u'a' && x <= u'z' ? x - 32 : x) & 0x1f);
                } else {
                    v = 0;
                }
                break;
            default:
                if (e >= u'0' && e <= u'7') {
                    v = e - u'0';
                    for (int d = 0; d < 2 && k < end && in[k] >= u'0' && in[k] <= u'7'; ++d, ++k)
                        v = v * 8 + (in[k] - u'0');
                    v &= 0xff;
                    byte = true;
                }
                break;
            }
            // The shell's string ends at a NUL.
            if (v == 0)
                break;
            // A lone byte of a multibyte character is none the shell reads as syntax.
            putDecoded(byte && v >= 0x80 ? 0xFFFD : v, at);
        }
        return end < n ? end + 1 : n;
    }

    void run()
    {
        enum class Quote { none, single, dbl } quote = Quote::none;
        for (qsizetype i = 0; i < n;) {
            const char16_t c = in[i];
            if (c == u'\\') {
                if (const qsizetype joined = continuation(i, n)) {
                    i += joined;
                } else if (quote == Quote::single || i + 1 == n) {
                    ++i; // in single quotes it holds nothing back
                } else {
                    put(in[i + 1], i + 1, true);
                    i += 2;
                }
                continue;
            }
            if (quote != Quote::none) {
                if (c == (quote == Quote::single ? u'\'' : u'"'))
                    quote = Quote::none;
                else
                    put(c, i, true);
                ++i;
                continue;
            }
            const char16_t next = i + 1 < n ? in[i + 1] : 0;
            if (c == u'\'') {
                quote = Quote::single;
            } else if (c == u'"') {
                quote = Quote::dbl;
            } else if (c == u'$' && next == u'\'') {
                i = ansiQuote(i + 2);
                continue;
            } else if (c == u'$' && next == u'"') {
                quote = Quote::dbl;
                ++i;
            } else {
                put(c, i, false);
            }
            ++i;
        }
    }
};

// A text as the shell reads its quoting. Where $'…' quotes hold escapes it is read twice: with the
// escapes as written (as a shell that reads the quoted text once more sees them, and as the text
// is where a quote was taken for another) and decoded; `joint` between the two readings, and
// `second` where the second starts.
QString unquoted(QStringView text, char16_t joint, QList<qsizetype>* origin, QByteArray* marks,
                 qsizetype* second)
{
    const qsizetype n = text.size();
    const char16_t* in = text.utf16();
    QString out(n, Qt::Uninitialized);
    if (origin)
        origin->resize(n);
    if (marks)
        marks->resize(n);
    Unquoting plain{in,
                    n,
                    false,
                    reinterpret_cast<char16_t*>(out.data()),
                    origin ? origin->data() : nullptr,
                    marks ? marks->data() : nullptr};
    plain.run();
    qsizetype size = plain.size;
    if (plain.escapes) {
        const qsizetype total = size + 1 + n;
        out.resize(total);
        out[size] = QChar(joint);
        if (origin) {
            origin->resize(total);
            (*origin)[size] = 0;
        }
        if (marks) {
            marks->resize(total);
            (*marks)[size] = 0;
        }
        if (second)
            *second = size + 1;
        Unquoting decoded{in,
                          n,
                          true,
                          reinterpret_cast<char16_t*>(out.data()) + size + 1,
                          origin ? origin->data() + size + 1 : nullptr,
                          marks ? marks->data() + size + 1 : nullptr};
        decoded.run();
        size += 1 + decoded.size;
    }
    out.truncate(size);
    if (origin)
        origin->resize(size);
    if (marks)
        marks->resize(size);
    return out;
}

// Lower-cased in place, each character by its simple mapping, so that every code unit keeps its
// place.
void lowerInPlace(QString& text)
{
    char16_t* t = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                t[i] = c + 32;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(t[i + 1])) {
            const char32_t low = QChar::toLower(QChar::surrogateToUcs4(c, t[i + 1]));
            if (QChar::requiresSurrogates(low)) {
                t[i] = QChar::highSurrogate(low);
                t[i + 1] = QChar::lowSurrogate(low);
            }
            ++i;
            continue;
        }
        const char32_t low = QChar::toLower(char32_t(c));
        if (!QChar::requiresSurrogates(low))
            t[i] = char16_t(low);
    }
}

// Whether the word before a redirection operator is the number (or bash's {name}) it is written
// on, as the shell reads it: the whole word, so "-r2>x" is the word "-r2" and ">x".
bool descriptorWord(const char16_t* w, qsizetype size)
{
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (size > 0 && std::all_of(w, w + size, digit))
        return true;
    if (size < 3 || w[0] != u'{' || w[size - 1] != u'}' || digit(w[1]))
        return false;
    return std::all_of(w + 1, w + size - 1,
                       [&](char16_t c) { return (c >= u'a' && c <= u'z') || digit(c) || c == u'_'; });
}

// The redirections of a scanned text: their operators made blanks, their numbers and target words
// marked. "&>", ">&" and "<&" belong to a redirection, "&", "&&", "|&" and "|" part commands;
// "<(" and ">(" open a process substitution, whose commands are read as any others, and the "$"
// of "$(" goes too. Whether any number or target was found.
bool readRedirections(QString& text, QByteArray& marks)
{
    char16_t* t = reinterpret_cast<char16_t*>(text.data());
    char* m = marks.data();
    const qsizetype n = text.size();
    auto endsWord = [](char16_t c) { return blank(c) || separator(c) || c == u'<' || c == u'>'; };
    bool any = false;
    qsizetype word = -1; // where the word being read starts
    for (qsizetype i = 0; i < n;) {
        const char16_t c = t[i];
        const char16_t next = i + 1 < n ? t[i + 1] : 0;
        qsizetype length = 0;
        bool numbered = true;
        if (c == u'&' && next == u'>') {
            length = i + 2 < n && t[i + 2] == u'>' ? 3 : 2;
            numbered = false;
        } else if (c == u'&' || c == u'|') {
            i += next == u'&' || (c == u'|' && next == u'|') ? 2 : 1;
            word = -1;
            continue;
        } else if ((c == u'<' || c == u'>' || c == u'$') && next == u'(') {
            t[i++] = u' ';
            word = -1;
            continue;
        } else if (c == u'<') {
            const char16_t third = i + 2 < n ? t[i + 2] : 0;
            length = next == u'<'                   ? (third == u'<' || third == u'-' ? 3 : 2)
                     : next == u'&' || next == u'>' ? 2
                                                    : 1;
        } else if (c == u'>') {
            length = next == u'>' || next == u'&' || next == u'|' ? 2 : 1;
        } else {
            if (endsWord(c))
                word = -1;
            else if (word < 0)
                word = i;
            ++i;
            continue;
        }
        if (numbered && word >= 0 && descriptorWord(t + word, i - word)) {
            std::fill(m + word, m + i, char(kDescriptor));
            any = true;
        }
        std::fill(t + i, t + i + length, u' ');
        i += length;
        word = -1;
        while (i < n && blank(t[i]))
            ++i;
        for (; i < n && !endsWord(t[i]); ++i) {
            m[i] |= kTarget;
            any = true;
        }
    }
    return any;
}

// The simple commands of a script: separated by ; & | and line feeds, their words by runs of the
// white space the shell reads as blanks; the number a redirection is written on is no word. The
// commands inside ( ) and ` ` are commands of their own, and the command around them goes on
// after them, read as if they gave nothing ("rm $(true) -rf"). A separator in quotes parts no
// commands: the quoted text may be an argument ("rm ';' -rf"), or a script a shell runs, whose
// commands are all found in the one they make up. The reading that starts at `second` is read on
// its own.
QList<SimpleCommand> simpleCommands(const QString& text, const QByteArray& marks, qsizetype second)
{
    QList<SimpleCommand> out;
    SimpleCommand current;
    // The commands around the open parentheses and backquotes: how deep each stands, only those
    // with words kept; and the kind of each opening.
    QList<std::pair<qsizetype, SimpleCommand>> around;
    QByteArray openings;
    auto finish = [&] {
        if (!current.words.isEmpty())
            out << std::exchange(current, {});
    };
    auto open = [&](char kind) {
        if (!current.words.isEmpty())
            around.append({openings.size(), std::exchange(current, {})});
        openings.append(kind);
    };
    auto flush = [&] {
        finish();
        while (!around.isEmpty()) {
            current = around.takeLast().second;
            finish();
        }
        openings.clear();
    };
    auto close = [&] {
        finish();
        openings.chop(1);
        if (!around.isEmpty() && around.last().first == openings.size())
            current = around.takeLast().second;
    };
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    const char* m = marks.constData();
    const qsizetype n = text.size();
    auto ends = [&](qsizetype i) { return separator(t[i]) || blank(t[i]); };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = t[i];
        if (!ends(i)) {
            const qsizetype from = i;
            while (i < n && !ends(i))
                ++i;
            if (m[from] & kDescriptor)
                continue;
            current.words << QStringView(t + from, i - from);
            current.at << from;
            continue;
        }
        ++i;
        if (blank(c) || (m[i - 1] & kQuoted))
            continue;
        if (i == second) {
            flush(); // the second reading starts afresh
            continue;
        }
        const char last = openings.isEmpty() ? 0 : openings.back();
        if (c == u'(')
            open('(');
        else if ((c == u')' && last == '(') || (c == u'`' && last == '`'))
            close();
        else if (c == u'`')
            open('`');
        else
            finish();
    }
    flush();
    return out;
}

// Where the commands run the rule's program with all of its options. A redirection's target is
// read as one of the command's words (in quotes it may be one), but it does not end the options
// and is passed over where the subcommand or an option's value is looked for.
//
// Each command is read once from its end: for every word, where the options read from it on are
// each first given, and where the search for the subcommand from it stops. A program is then
// looked up at once, however many words follow it.
QList<Hit> optionHits(const QList<SimpleCommand>& commands, const CommandWithOptions& rule, bool firstOnly,
                      const QByteArray& marks)
{
    QList<Hit> hits;
    const qsizetype options = rule.options.size();
    const qsizetype p = rule.program.size();
    // The program by its name or by a path that ends in it.
    auto program = [&](QStringView w) {
        return w.endsWith(rule.program) && (w.size() == p || w[w.size() - p - 1] == u'/');
    };
    std::vector<qsizetype> first;    // per word and option: where it is first given, or -1
    std::vector<qsizetype> stop;     // per word: the word the search for the subcommand stops at
    std::vector<qsizetype> unmarked; // per word: the first word from it on that is no target
    for (const SimpleCommand& command : commands) {
        const QList<QStringView>& words = command.words;
        const qsizetype size = words.size();
        if (std::none_of(words.cbegin(), words.cend(), program))
            continue;
        auto target = [&](qsizetype k) { return (marks[command.at[k]] & kTarget) != 0; };
        first.assign((size + 1) * options, -1);
        for (qsizetype i = size - 1; i >= 0; --i) {
            const QStringView arg = words[i];
            const bool redirected = target(i);
            if (!redirected && arg == QLatin1String("--"))
                continue; // the options end here
            quint32 given = 0;
            qsizetype next = i + 1;
            if (arg.startsWith(QLatin1String("--"))) {
                QStringView name = arg.mid(2);
                if (const qsizetype eq = name.indexOf(u'='); eq >= 0)
                    name = name.left(eq);
                for (qsizetype o = 0; o < options; ++o) {
                    for (const auto& [longName, shortest] : rule.options[o].longNames) {
                        if (name.size() >= shortest && longName.startsWith(name))
                            given |= 1u << o;
                    }
                }
            } else if (arg.size() > 1 && arg.startsWith(u'-')) {
                for (qsizetype k = 1; k < arg.size(); ++k) {
                    if (rule.lettersWithArgument.contains(arg[k])) {
                        // The rest of the word, or else the next word, is that option's value.
                        if (k == arg.size() - 1 && !redirected)
                            next = std::min(size, i + 2);
                        break;
                    }
                    for (qsizetype o = 0; o < options; ++o) {
                        if (rule.options[o].letters.contains(arg[k]))
                            given |= 1u << o;
                    }
                }
            }
            for (qsizetype o = 0; o < options; ++o)
                first[i * options + o] = given & (1u << o) ? i : first[next * options + o];
        }
        if (!rule.subcommand.isEmpty()) {
            stop.assign(size + 1, size);
            unmarked.assign(size + 1, size);
            for (qsizetype i = size - 1; i >= 0; --i) {
                unmarked[i] = target(i) ? unmarked[i + 1] : i;
                if (target(i))
                    stop[i] = words[i] == rule.subcommand ? i : stop[i + 1];
                else if (!words[i].startsWith(u'-'))
                    stop[i] = i;
                else if (rule.globalOptionsWithArgument.contains(words[i]))
                    stop[i] = stop[std::min(size, unmarked[i + 1] + 1)];
                else
                    stop[i] = stop[i + 1];
            }
        }
        for (qsizetype at = 0; at < size; ++at) {
            if (!program(words[at]))
                continue;
            qsizetype from = at + 1;
            if (!rule.subcommand.isEmpty()) {
                const qsizetype k = stop[from];
                if (k >= size || words[k] != rule.subcommand)
                    continue;
                from = k + 1;
            }
            qsizetype completed = options == 0 ? at : -1;
            for (qsizetype o = 0; o < options && (o == 0 || completed >= 0); ++o) {
                const qsizetype f = first[from * options + o];
                completed = f < 0 ? -1 : std::max(completed, f);
            }
            if (completed < 0)
                continue;
            hits << Hit{command.at[at], command.at[completed]};
            if (firstOnly)
                return hits;
        }
    }
    return hits;
}

} // namespace

QString withoutQuoting(const QString& text, QList<qsizetype>* origin)
{
    return unquoted(text, u'\n', origin, nullptr, nullptr);
}

const QList<CommandText>& commandTexts()
{
    static const QList<CommandText> table = [] {
        static const char* texts[] = {"rm -rf",       "rm -r",       "sudo ",
                                      "mkfs",         "drop table",  "git push --force",
                                      "shutdown",     "empty trash", "esvaziar a lixeira",
                                      "send message", "delete ",     "keystroke return",
                                      "key code 36",  "://send",     "mailto:",
                                      "sms:",         "whatsapp:"};
        QList<CommandText> out;
        for (const char* t : texts) {
            const QLatin1String text(t);
            const auto rule = commandsWithOptions().constFind(text);
            out << CommandText{text, rule != commandsWithOptions().cend() ? &*rule : nullptr,
                               phrasePattern(QString(text))};
        }
        return out;
    }();
    return table;
}

Scan::Scan(QStringView original, bool withOrigin)
{
    // The two readings are parted by a separator that is no blank, so that neither a phrase nor a
    // command runs from one into the other.
    text = unquoted(original, u';', withOrigin ? &origin : nullptr, &marks, &decoded);
    lowerInPlace(text);
    if (readRedirections(text, marks)) {
        withoutRedirections = text;
        char16_t* t = reinterpret_cast<char16_t*>(withoutRedirections.data());
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (marks[i] & (kDescriptor | kTarget))
                t[i] = u' ';
        }
    }
}

const QList<SimpleCommand>& Scan::simple()
{
    if (!commands)
        commands = simpleCommands(text, marks, decoded);
    return *commands;
}

QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (limit <= 0)
        return {};
    // The readings of a command find a match more than once: in the order of the original, each
    // place is kept once.
    auto ordered = [&](QList<Hit>& hits) {
        auto key = [&](const Hit& h) { return scan.origin.isEmpty() ? h.start : scan.originOf(h.start); };
        std::stable_sort(hits.begin(), hits.end(),
                         [&](const Hit& a, const Hit& b) { return key(a) < key(b); });
        hits.erase(std::unique(hits.begin(), hits.end(),
                               [&](const Hit& a, const Hit& b) { return key(a) == key(b); }),
                   hits.end());
        if (hits.size() > limit)
            hits.resize(limit);
    };
    if (rule.options) {
        QList<Hit> hits = optionHits(scan.simple(), *rule.options, limit == 1, scan.marks);
        ordered(hits);
        return hits;
    }
    auto hit = [](const QRegularExpressionMatch& m) {
        return Hit{m.capturedStart(), std::max(m.capturedStart(), m.capturedEnd() - 1)};
    };
    // A phrase of more than one word is read with the redirections' numbers and targets and
    // without them (a word alone is never put together by taking them out).
    const qsizetype space = rule.text.indexOf(u' ');
    const bool words = space >= 0 && space < rule.text.size() - 1;
    const QString* texts[] = {
        &scan.text, !words || scan.withoutRedirections.isEmpty() ? nullptr : &scan.withoutRedirections};
    QList<Hit> hits;
    if (limit == 1) {
        for (const QString* t : texts) {
            if (!t)
                continue;
            const QRegularExpressionMatch m = rule.phrase.match(*t);
            if (m.hasMatch())
                return {hit(m)};
        }
        return hits;
    }
    // Up to `limit` matches of each reading of each text: the first `limit` places are among them.
    for (const QString* t : texts) {
        if (!t)
            continue;
        for (int part = 0; part < (scan.decoded < 0 ? 1 : 2); ++part) {
            const qsizetype from = part ? scan.decoded : 0;
            const qsizetype to = part || scan.decoded < 0 ? t->size() : scan.decoded;
            QRegularExpressionMatchIterator it = rule.phrase.globalMatch(*t, from);
            for (qsizetype k = 0; k < limit && it.hasNext(); ++k) {
                const QRegularExpressionMatch m = it.next();
                if (m.capturedStart() >= to)
                    break;
                hits << hit(m);
            }
        }
    }
    ordered(hits);
    return hits;
}

} // namespace ApprovalGate
