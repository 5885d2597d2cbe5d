// What echo and printf write, as bash's builtins write it (and as dash's do): what a command writes
// into a pipe or a file, or a substitution takes, and what "printf -v" stores.
// They work on the bytes bash works on (the words in UTF-8). A byte written that is no part of a
// whole UTF-8 character stands as one U+FFFD, as it does in a word $'\xa9' makes: bash takes it
// for one character of a word, and it is none of the shell's blanks or operators.
#include "ShellNested.h"
#include "ShellPatternParts.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ApprovalGate::shell {

namespace {

// The words as bash's builtins get them, or nothing when one could not be a word of bash's (it
// holds a NUL or a lone surrogate).
std::optional<QList<QByteArray>> wordBytes(const QList<ShellWord>& words, qsizetype from)
{
    QList<QByteArray> out;
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& w = words[i].text;
        for (qsizetype k = 0; k < w.size(); ++k) {
            const char16_t c = w[k].unicode();
            if (c == 0 || QChar::isLowSurrogate(c))
                return std::nullopt;
            if (QChar::isHighSurrogate(c) && !(k + 1 < w.size() && QChar::isLowSurrogate(w[++k].unicode())))
                return std::nullopt;
        }
        out.append(w.toUtf8());
    }
    return out;
}

// The bytes as text when they are whole UTF-8 characters (no overlong forms, surrogates or code
// points past U+10FFFF), else a null string.
QString strictText(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = b[i];
        const int more = c < 0x80 ? 0 : c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : -1;
        if (more < 0 || i + more >= n)
            return {};
        quint32 v = more == 0 ? c : c & (0x3f >> more);
        for (int k = 1; k <= more; ++k) {
            if ((b[i + k] & 0xc0) != 0x80)
                return {};
            v = (v << 6) | (b[i + k] & 0x3f);
        }
        static const quint32 kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (v < kLeast[more] || (v >= 0xd800 && v <= 0xdfff) || v > 0x10ffff)
            return {};
        i += more + 1;
    }
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes);
}

// The bytes as the reader's text, each byte that is no part of a whole UTF-8 character as one
// U+FFFD (QString::fromUtf8 takes such bytes one at a time, and no byte below 0x80 into one).
QString writtenText(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes);
}

// A code point as bash's \u and \U write it in a UTF-8 locale: in up to six bytes, surrogates and
// all (which strictText then refuses); past 0x7fffffff, nothing.
void putCodePoint(QByteArray& out, quint32 v)
{
    if (v < 0x80) {
        out += char(v);
        return;
    }
    const int count = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : v < 0x80000000 ? 6 : 0;
    if (count == 0)
        return;
    static const uchar kLead[] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    char bytes[6];
    for (int k = count - 1; k > 0; --k) {
        bytes[k] = char(0x80 | (v & 0x3f));
        v >>= 6;
    }
    bytes[0] = char(kLead[count] | v);
    out.append(bytes, count);
}

int hexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool octal(char c)
{
    return c >= '0' && c <= '7';
}

// How an escape is read: in printf's format, in its %b argument, or by echo -e.
// Escapes as bash's printf reads them in its format and in %b, as echo -e does, and as dash's
// printf does in its format and %b: no \x, \u, \U, \E, \?, \' or \" there.
enum class Escapes { Format, Argument, Echo, DashFormat, DashArgument };

// The escape after a backslash, `i` at the character after it, as bash's printf (tescape) and
// echo -e (ansicstr) read it: what it writes goes to `out`, `i` moves past it, and \c, where it
// ends all output, sets `ended`. One not known writes the backslash and leaves `i` where it is.
void escape(const QByteArray& s, qsizetype& i, QByteArray& out, Escapes how, bool& ended)
{
    const char c = s[i++];
    const bool dash = how == Escapes::DashFormat || how == Escapes::DashArgument;
    if (dash && (c == 'x' || c == 'u' || c == 'U' || c == 'E' || c == '?' || c == '\'' || c == '"')) {
        --i;
        out += '\\';
        return;
    }
    if (how == Escapes::DashFormat)
        how = Escapes::Format;
    else if (how == Escapes::DashArgument)
        how = Escapes::Argument;
    switch (c) {
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case 'e':
    case 'E': out += '\x1b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'v': out += '\v'; return;
    case '\\': out += '\\'; return;
    case 'x':
    case 'u':
    case 'U': {
        const int most = c == 'x' ? 2 : c == 'u' ? 4 : 8;
        quint32 v = 0;
        int digits = 0;
        for (; digits < most && i < s.size() && hexValue(s[i]) >= 0; ++digits)
            v = v * 16 + quint32(hexValue(s[i++]));
        if (digits == 0)
            break;
        if (c == 'x')
            out += char(v & 0xff);
        else
            putCodePoint(out, v);
        return;
    }
    case '\'':
    case '"':
    case '?':
        if (how != Escapes::Format)
            break;
        out += c;
        return;
    case 'c':
        if (how == Escapes::Format)
            break;
        ended = true;
        return;
    default:
        if (!octal(c) || (how == Escapes::Echo && c != '0'))
            break;
        {
            // printf's format reads up to three digits; \0 in %b and echo -e takes three after it.
            int v = c - '0';
            for (int more = 2 + (c == '0' && how != Escapes::Format); more > 0 && i < s.size() && octal(s[i]); --more)
                v = v * 8 + (s[i++] - '0');
            out += char(v & 0xff);
            return;
        }
    }
    // Not an escape: the backslash is written, and what follows it is read as it stands.
    --i;
    out += '\\';
}

// A text with its escapes decoded (printf's %b, echo -e); `ended` at \c, where the text stops.
QByteArray decoded(const QByteArray& s, Escapes how, bool& ended)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size() && !ended;) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i++];
            continue;
        }
        ++i;
        escape(s, i, out, how, ended);
    }
    return out;
}

// A word as dash's echo writes it: \\ \a \b \e \f \n \r \t \v, \0 and up to three octal digits
// after it, \ and one to three octal digits, \c to end all output; any other backslash stays.
QByteArray dashDecoded(const QByteArray& s, bool& ended)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        static const char kFrom[] = "\\abefnrtv";
        static const char kTo[] = "\\\a\b\x1b\f\n\r\t\v";
        if (c == 'c') {
            ended = true;
            return out;
        }
        if (const char* hit = c ? strchr(kFrom, c) : nullptr) {
            out += kTo[hit - kFrom];
        } else if (octal(c)) {
            if (c == '0' && i + 1 < s.size() && octal(s[i + 1]))
                c = s[++i];
            int v = c - '0';
            for (int more = 2; more > 0 && i + 1 < s.size() && octal(s[i + 1]); --more)
                v = v * 8 + (s[++i] - '0');
            out += char(v & 0xff);
        } else {
            out += '\\';
            --i;
        }
    }
    return out;
}

// The thread's locale is C.UTF-8's while this lives, as everything here assumes: the numbers
// printf reads and writes follow it, not the app's own locale (which may write a decimal comma).
class NumberLocale
{
public:
    NumberLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const locale_t wanted = utf8Locale() ? utf8Locale() : c;
        if (wanted)
            previous = uselocale(wanted);
    }
    ~NumberLocale()
    {
        if (previous)
            uselocale(previous);
    }
    NumberLocale(const NumberLocale&) = delete;
    NumberLocale& operator=(const NumberLocale&) = delete;

private:
    locale_t previous = locale_t(nullptr);
};

// bash's printf builtin over the bytes of its format and arguments: each conversion formatted by
// the C library as bash has it formatted (glibc's, in C.UTF-8), with bash's reading of numbers
// ("0x1f", "010", "'a" for a character's code; what a number that is not one still makes), its %b,
// %q and %Q, and its format used again while arguments are left. Nothing for what it cannot tell
// (%n, a precision written negative, a precision over a word that holds U+FFFD, which may stand
// for one byte or three) or past kMaxWritten, nor for what only a run decides (%(…)T: `timed`).
class Printf
{
public:
    Printf(const QByteArray& format, const QList<QByteArray>& args, bool dash) : f(format), args(args), dash(dash) {}

    std::optional<QByteArray> run()
    {
        NumberLocale numbers;
        do {
            bool ignored = false;
            for (qsizetype i = 0; i < f.size() && !stopped && !unknown;) {
                if (f[i] == '\\') {
                    if (++i == f.size())
                        out += '\\';
                    else
                        escape(f, i, out, dash ? Escapes::DashFormat : Escapes::Format, ignored);
                } else if (f[i] != '%') {
                    out += f[i++];
                } else {
                    conversion(i);
                }
                unknown = unknown || out.size() > kMaxWritten;
            }
        } while (!stopped && !unknown && next > 0 && next < args.size());
        if (unknown)
            return std::nullopt;
        return out;
    }

private:
    const QByteArray& f;
    const QList<QByteArray>& args;
    const bool dash; // as dash's printf writes (sh's on Debian)
    qsizetype next = 0; // the next argument
    QByteArray out;
    bool stopped = false; // an error or \c ended what is written
    bool unknown = false;

public:
    bool timed = false; // %(…)T writes the time

private:

    QByteArray text() { return next < args.size() ? args[next++] : QByteArray(); }
    // A character's code after a leading quote, as bash reads "'a": the first character's code
    // point when it is whole, else its first byte (dash's always takes the byte).
    intmax_t code(const QByteArray& a) const
    {
        if (a.size() < 2)
            return 0;
        const uchar b = uchar(a[1]);
        if (dash)
            return b;
        const int more = b >= 0xc2 && b <= 0xdf ? 1 : b >= 0xe0 && b <= 0xef ? 2 : b >= 0xf0 && b <= 0xf4 ? 3 : 0;
        if (more > 0 && a.size() >= 2 + more) {
            const QString c = strictText(a.mid(1, 1 + more));
            if (!c.isNull())
                return intmax_t(codePoints(c).front());
        }
        return b;
    }
    // Numbers as strtoimax, strtoumax and strtold (dash: strtod) read them; what precedes a
    // character that is none is the number (bash complains, and writes it).
    intmax_t integer()
    {
        if (next >= args.size())
            return 0;
        const QByteArray& a = args[next++];
        if (a.startsWith('\'') || a.startsWith('"'))
            return code(a);
        char* end = nullptr;
        return strtoimax(a.constData(), &end, 0);
    }
    uintmax_t unsignedInteger()
    {
        if (next >= args.size())
            return 0;
        const QByteArray& a = args[next++];
        if (a.startsWith('\'') || a.startsWith('"'))
            return uintmax_t(code(a));
        char* end = nullptr;
        return strtoumax(a.constData(), &end, 0);
    }
    long double floating()
    {
        if (next >= args.size())
            return 0;
        const QByteArray& a = args[next++];
        if (a.startsWith('\'') || a.startsWith('"'))
            return (long double)(code(a));
        char* end = nullptr;
        return dash ? strtod(a.constData(), &end) : strtold(a.constData(), &end);
    }

    // One conversion from the "%" at `i`.
    void conversion(qsizetype& i)
    {
        const qsizetype start = i++;
        if (i < f.size() && f[i] == '%') {
            out += '%';
            ++i;
            return;
        }
        const auto at = [&](const char* set) { return i < f.size() && f[i] != 0 && strchr(set, f[i]); };
        // dash takes no ' flag and no length modifier: either is an invalid directive there.
        while (at(dash ? "#-+ 0" : "#'-+ 0"))
            ++i;
        bool starWidth = false;
        bool starPrecision = false;
        intmax_t width = 0;
        intmax_t precision = -1; // -1: none
        if (at("*")) {
            ++i;
            starWidth = true;
            width = integer();
        } else {
            for (; at("0123456789"); ++i)
                width = std::min<intmax_t>(width * 10 + (f[i] - '0'), kMaxWritten + 1);
        }
        if (at(".")) {
            ++i;
            precision = 0;
            if (at("*")) {
                ++i;
                starPrecision = true;
                precision = integer();
            } else if (at("-")) {
                unknown = true; // glibc's reading of a precision written negative is its own
                return;
            }
            for (; at("0123456789"); ++i)
                precision = std::min<intmax_t>(precision * 10 + (f[i] - '0'), kMaxWritten + 1);
        }
        if (width > kMaxWritten || width < -kMaxWritten || precision > kMaxWritten || precision < INT_MIN) {
            unknown = true;
            return;
        }
        const qsizetype modifiers = i;
        if (dash && at("hjlLtz'")) {
            stopped = true;
            return;
        }
        while (at("hjlLtz"))
            ++i;
        if (i >= f.size()) {
            stopped = true; // "missing format character"
            return;
        }
        const char conv = f[i++];
        const QByteArray spec = f.mid(start, modifiers - start);
        const Field field{spec, int(width), int(precision), starWidth, starPrecision};
        switch (conv) {
        case 'c': {
            const QByteArray arg = text();
            formatted(field, "c", int(arg.isEmpty() ? 0 : uchar(arg[0])));
            break;
        }
        case 's': {
            const QByteArray arg = text();
            if (!cutUntold(field, arg))
                formatted(field, "s", arg.constData());
            break;
        }
        case 'b': {
            bool ended = false;
            const QByteArray arg = text();
            if (cutUntold(field, arg))
                break;
            padded(field, decoded(arg, dash ? Escapes::DashArgument : Escapes::Argument, ended), false);
            stopped = ended;
            break;
        }
        case 'q':
        case 'Q':
            if (dash) {
                stopped = true; // an invalid directive in dash: it writes no more
                break;
            }
            quoted(field, conv == 'Q');
            break;
        case 'd':
        case 'i': formatted(field, conv == 'd' ? "jd" : "ji", integer()); break;
        case 'o': formatted(field, "jo", unsignedInteger()); break;
        case 'u': formatted(field, "ju", unsignedInteger()); break;
        case 'x': formatted(field, "jx", unsignedInteger()); break;
        case 'X': formatted(field, "jX", unsignedInteger()); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            if (dash) {
                const char tail[] = {conv, '\0'};
                formatted(field, tail, double(floating()));
            } else {
                const char tail[] = {'L', conv, '\0'};
                formatted(field, tail, floating());
            }
            break;
        }
        case 'n':
        case '(':
            if (dash)
                stopped = true; // an invalid directive in dash
            else if (conv == 'n')
                unknown = true; // %n assigns a variable
            else
                unknown = timed = true;
            break;
        default: stopped = true; // "invalid format character"
        }
    }

    struct Field
    {
        QByteArray spec; // from the "%" to the conversion, without length modifiers
        int width;
        int precision;
        bool starWidth; // width and precision given as "*": passed as arguments
        bool starPrecision;
    };

    // A precision cuts a word by its bytes: where the word holds U+FFFD, that may be one byte bash
    // has (from $'\xa9') or the three of a U+FFFD written in the text, so the cut cannot be told.
    bool cutUntold(const Field& field, const QByteArray& arg)
    {
        if (field.precision >= 0 && arg.contains("\xEF\xBF\xBD"))
            unknown = true;
        return unknown;
    }

    template <typename T> void formatted(const Field& field, const char* conversion, T value)
    {
        const QByteArray spec = field.spec + conversion;
        const auto call = [&](char* buffer, size_t size) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            if (field.starWidth && field.starPrecision)
                return snprintf(buffer, size, spec.constData(), field.width, field.precision, value);
            if (field.starWidth)
                return snprintf(buffer, size, spec.constData(), field.width, value);
            if (field.starPrecision)
                return snprintf(buffer, size, spec.constData(), field.precision, value);
            return snprintf(buffer, size, spec.constData(), value);
#pragma GCC diagnostic pop
        };
        const int size = call(nullptr, 0);
        if (size < 0 || out.size() + size > kMaxWritten) {
            unknown = true;
            return;
        }
        const qsizetype at = out.size();
        out.resize(at + size + 1);
        call(out.data() + at, size_t(size) + 1);
        out.resize(at + size);
    }

    // A text padded to its width and cut to its precision in bytes, as bash's printstr writes %b,
    // %q and %Q (`whole`: the precision was applied before, as %Q's).
    void padded(const Field& field, const QByteArray& s, bool whole)
    {
        bool left = false;
        qsizetype k = 1;
        for (; k < field.spec.size() && strchr("#'-+ 0", field.spec[k]); ++k)
            left = left || field.spec[k] == '-';
        qsizetype width = field.width;
        if (width < 0) {
            width = -width;
            left = true;
        }
        qsizetype precision = field.precision;
        const qsizetype count = !whole && precision >= 0 && precision <= s.size() ? precision : s.size();
        const qsizetype pad = std::max<qsizetype>(0, width - count);
        if (out.size() + pad + count > kMaxWritten) {
            unknown = true;
            return;
        }
        if (!left)
            out.append(pad, ' ');
        out.append(s.constData(), count);
        if (left)
            out.append(pad, ' ');
    }

    // %q: the argument quoted as bash's printf quotes it; %Q cuts the argument to the precision
    // before quoting.
    void quoted(const Field& field, bool cutFirst)
    {
        QByteArray arg = text();
        if (cutUntold(field, arg))
            return;
        if (cutFirst && field.precision >= 0 && field.precision < arg.size())
            arg.truncate(field.precision);
        const QString value = strictText(arg);
        const std::optional<QString> q = value.isNull() ? std::nullopt : shellQuoted(value, Quoting::Backslash);
        if (!q) {
            unknown = true;
            return;
        }
        padded(field, q->toUtf8(), cutFirst);
    }
};

std::optional<QByteArray> printfBytes(const QByteArray& format, const QList<QByteArray>& args, bool dash,
                                      bool* timed)
{
    Printf p(format, args, dash);
    std::optional<QByteArray> out = p.run();
    if (timed)
        *timed = p.timed;
    return out;
}

// printf's options from `from`: the index of its format, with "-v NAME" read into `name`; -1
// where bash refuses them (an unknown option, no name, no format).
qsizetype printfFormat(const QList<ShellWord>& words, qsizetype from, std::optional<QString>& name)
{
    qsizetype i = from;
    while (i < words.size()) {
        const QString& w = words[i].text;
        if (w.size() < 2 || w[0] != u'-')
            break;
        ++i;
        if (w == u"--")
            break;
        if (w[1] != u'v')
            return -1;
        if (w.size() > 2) {
            name = w.mid(2);
        } else if (i < words.size()) {
            name = words[i++].text;
        } else {
            return -1;
        }
    }
    return i < words.size() ? i : -1;
}

// Whether bash takes `name` for printf -v: a name, or a name with a subscript.
bool assignable(const QString& name)
{
    qsizetype i = 0;
    if (name.isEmpty() || !nameStart(name[0].unicode()))
        return false;
    while (i < name.size() && nameChar(name[i].unicode()))
        ++i;
    return i == name.size() || (name[i] == u'[' && name.endsWith(u']') && name.size() > i + 2);
}

std::optional<QByteArray> printfRun(const QList<ShellWord>& words, qsizetype format, bool dash = false,
                                    bool* timed = nullptr)
{
    const std::optional<QList<QByteArray>> bytes = wordBytes(words, format);
    if (!bytes)
        return std::nullopt;
    return printfBytes(bytes->front(), bytes->mid(1), dash, timed);
}

} // namespace

QString printfOutput(const QList<ShellWord>& words, qsizetype from, bool dash, bool* untold)
{
    if (untold)
        *untold = false;
    std::optional<QString> name;
    const qsizetype format = printfFormat(words, from, name);
    if (format < 0 || name)
        return QStringLiteral(""); // bash refuses the options, or -v stores what it writes
    bool timed = false;
    const std::optional<QByteArray> written = printfRun(words, format, dash, &timed);
    if (!written && untold)
        *untold = !timed;
    return written ? writtenText(*written) : QString();
}

std::optional<PrintfStore> printfStored(const QList<ShellWord>& words, qsizetype from)
{
    std::optional<QString> name;
    const qsizetype format = printfFormat(words, from, name);
    if (format < 0 || !name || !assignable(*name))
        return std::nullopt;
    PrintfStore store{*name, QString(), false, false};
    store.open = std::any_of(words.cbegin() + format, words.cend(), [](const ShellWord& w) { return w.open; });
    if (std::optional<QByteArray> written = printfRun(words, format)) {
        // The variable takes the text up to the first NUL.
        const qsizetype nul = written->indexOf('\0');
        store.value = writtenText(nul < 0 ? *written : written->left(nul));
        store.known = true;
    }
    return store;
}

QString dashEchoOutput(const QList<ShellWord>& words, qsizetype from)
{
    const std::optional<QList<QByteArray>> bytes = wordBytes(words, from);
    if (!bytes)
        return {};
    // dash takes only "-n" as an option, and decodes the escapes of every word.
    QByteArray out;
    bool ended = false;
    bool newline = true;
    qsizetype k = 0;
    if (!bytes->isEmpty() && bytes->front() == "-n") {
        newline = false;
        ++k;
    }
    for (qsizetype first = k; k < bytes->size() && !ended; ++k) {
        if (k > first)
            out += ' ';
        out += dashDecoded(bytes->at(k), ended);
    }
    if (newline && !ended)
        out += '\n';
    return writtenText(out);
}

QString echoOutput(const QList<ShellWord>& words, qsizetype from)
{
    bool escapes = false;
    bool newline = true;
    qsizetype i = from;
    for (; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (w.size() < 2 || w[0] != u'-' || !std::all_of(w.cbegin() + 1, w.cend(), [](QChar c) {
                return c == u'n' || c == u'e' || c == u'E';
            }))
            break;
        for (const QChar c : w) {
            escapes = c == u'e' ? true : c == u'E' ? false : escapes;
            newline = newline && c != u'n';
        }
    }
    const std::optional<QList<QByteArray>> bytes = wordBytes(words, i);
    if (!bytes)
        return {};
    QByteArray out;
    bool ended = false;
    for (qsizetype k = 0; k < bytes->size() && !ended; ++k) {
        if (k > 0)
            out += ' ';
        out += escapes ? decoded(bytes->at(k), Escapes::Echo, ended) : bytes->at(k);
    }
    if (newline && !ended)
        out += '\n';
    return writtenText(out);
}

} // namespace ApprovalGate::shell
