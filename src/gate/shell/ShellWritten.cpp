// What echo and printf write, near enough to read it as the script a shell is piped: the texts
// a command feeds into "| sh" beside its words as they are.
#include "ShellNested.h"

namespace ApprovalGate::shell {

namespace {

// A word as echo writes it with its escapes decoded (bash's -e, dash's always): \\, \a \b \e \f \n
// \r \t \v, \0 and up to three octal digits, \x and up to two hex digits, \u and \U; \c ends all
// that is written (`ended`). Any other backslash stays.
QString echoEscapes(QStringView w, bool& ended)
{
    QString out;
    out.reserve(w.size());
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (w[i] != u'\\' || i + 1 == w.size()) {
            out += w[i];
            continue;
        }
        const char16_t c = w[++i].unicode();
        const auto digits = [&](int base, int most) {
            char32_t value = 0;
            int n = 0;
            for (; n < most && i + 1 < w.size(); ++n) {
                const char16_t d = w[i + 1].unicode();
                const int v = d >= u'0' && d <= u'9'   ? d - u'0'
                              : d >= u'a' && d <= u'f' ? d - u'a' + 10
                              : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                       : 99;
                if (v >= base)
                    break;
                value = value * char32_t(base) + char32_t(v);
                ++i;
            }
            return std::pair{value, n};
        };
        switch (c) {
        case u'\\': out += u'\\'; break;
        case u'a': out += u'\a'; break;
        case u'b': out += u'\b'; break;
        case u'e':
        case u'E': out += QChar(0x1b); break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'v': out += u'\v'; break;
        case u'c': ended = true; return out;
        case u'0': out += QChar(char16_t(digits(8, 3).first & 0xff)); break;
        case u'x':
        case u'u':
        case u'U': {
            const auto [value, n] = digits(16, c == u'x' ? 2 : c == u'u' ? 4 : 8);
            if (n == 0)
                out.append(u'\\').append(QChar(c));
            else
                out += QString::fromUcs4(&value, 1);
            break;
        }
        default: out.append(u'\\').append(QChar(c));
        }
    }
    return out;
}

} // namespace

// What "printf FORMAT ARGS" writes, near enough to read it as a script: the format's escapes
// decoded, each conversion given the next argument as it is (%b with its escapes decoded), "%%" a
// percent sign, and the format used again while arguments are left. Nothing with -v (it writes to
// a variable). The text stays within a few times the command's own: the joined words are read too.
QString printfOutput(const QList<ShellWord>& words, qsizetype from)
{
    if (words[from].text == u"-v")
        return {};
    if (words[from].text == u"--")
        ++from;
    if (from >= words.size())
        return {};
    const QString& format = words[from].text;
    qsizetype cap = 4096;
    for (qsizetype i = from; i < words.size(); ++i)
        cap += 2 * words[i].text.size();
    QString out;
    QString literal;
    qsizetype arg = from + 1;
    for (;;) {
        bool used = false;
        for (qsizetype i = 0; i < format.size() && out.size() < cap; ++i) {
            const QChar c = format[i];
            if (c != u'%') {
                literal += c;
                if (c == u'\\' && i + 1 < format.size())
                    literal += format[++i];
                continue;
            }
            out += decodedAnsiQuote(literal);
            literal.clear();
            if (i + 1 < format.size() && format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < format.size() && QStringView(u"-+ #0123456789.*").contains(format[j]))
                ++j;
            if (j >= format.size())
                break;
            const QString value = arg < words.size() ? words[arg++].text : QString();
            out += format[j] == u'b' ? decodedAnsiQuote(value) : value;
            used = true;
            i = j;
        }
        out += decodedAnsiQuote(literal);
        literal.clear();
        if (!used || arg >= words.size() || out.size() >= cap)
            return out;
    }
}

// What "echo" writes when given options or a backslash (otherwise the words joined by blanks are
// read already): the words after -n, -e, -E and their groups, joined by blanks, escapes decoded
// with -e, or with neither -e nor -E where a word holds a backslash.
QString echoOutput(const QList<ShellWord>& words, qsizetype from)
{
    bool escapes = false;
    bool told = false; // -e or -E says how escapes are taken
    qsizetype i = from;
    for (; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (w.size() < 2 || w[0] != u'-' || !std::all_of(w.cbegin() + 1, w.cend(), [](QChar c) {
                return c == u'n' || c == u'e' || c == u'E';
            }))
            break;
        for (const QChar c : w) {
            told = told || c == u'e' || c == u'E';
            escapes = c == u'e' ? true : c == u'E' ? false : escapes;
        }
    }
    if (i >= words.size())
        return {};
    // Unless told, dash's echo (sh's on Debian) decodes escapes where bash's writes them as they
    // are: a backslash among the words gives that writing too.
    if (!told)
        escapes = std::any_of(words.cbegin() + i, words.cend(), [](const ShellWord& w) { return w.text.contains(u'\\'); });
    if (i == from && !escapes)
        return {};
    QString out;
    bool ended = false;
    for (qsizetype k = i; k < words.size() && !ended; ++k) {
        if (k > i)
            out += u' ';
        out += escapes ? echoEscapes(words[k].text, ended) : words[k].text;
    }
    return out;
}

} // namespace ApprovalGate::shell
