#include "GateCommands.h"

#include <QHash>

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

// The simple commands of a script: separated by ; & | ( ) ` and line feeds, their words by runs of
// the white space the shell reads as blanks.
QList<SimpleCommand> simpleCommands(const QString& text)
{
    auto separator = [](char16_t c) {
        return c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' || c == u'`' || c == u'\n';
    };
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    QList<SimpleCommand> out;
    SimpleCommand current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (separator(c)) {
            if (!current.words.isEmpty())
                out << std::exchange(current, {});
            ++i;
        } else if (blank(c)) {
            ++i;
        } else {
            const qsizetype from = i;
            while (i < n && !separator(text[i].unicode()) && !blank(text[i].unicode()))
                ++i;
            current.words << QStringView(text).mid(from, i - from);
            current.at << from;
        }
    }
    if (!current.words.isEmpty())
        out << current;
    return out;
}

// Where the commands run the rule's program with all of its options.
QList<Hit> optionHits(const QList<SimpleCommand>& commands, const CommandWithOptions& rule, bool firstOnly)
{
    QList<Hit> hits;
    for (const SimpleCommand& command : commands) {
        const QList<QStringView>& words = command.words;
        const qsizetype p = rule.program.size();
        for (qsizetype at = 0; at < words.size(); ++at) {
            const QStringView w = words[at];
            // The program by its name or by a path that ends in it.
            if (!w.endsWith(rule.program) || (w.size() > p && w[w.size() - p - 1] != u'/'))
                continue;
            qsizetype i = at + 1;
            if (!rule.subcommand.isEmpty()) {
                while (i < words.size() && words[i].startsWith(u'-'))
                    i += rule.globalOptionsWithArgument.contains(words[i]) ? 2 : 1;
                if (i >= words.size() || words[i] != rule.subcommand)
                    continue;
                ++i;
            }
            QList<bool> given(rule.options.size(), false);
            qsizetype completed = rule.options.isEmpty() ? command.at[at] : -1;
            for (; i < words.size() && words[i] != QLatin1String("--"); ++i) {
                const QStringView arg = words[i];
                const qsizetype argAt = command.at[i];
                if (arg.startsWith(QLatin1String("--"))) {
                    QStringView name = arg.mid(2);
                    if (const qsizetype eq = name.indexOf(u'='); eq >= 0)
                        name = name.left(eq);
                    for (qsizetype o = 0; o < rule.options.size(); ++o) {
                        for (const auto& [longName, shortest] : rule.options[o].longNames) {
                            if (name.size() >= shortest && longName.startsWith(name))
                                given[o] = true;
                        }
                    }
                } else if (arg.size() > 1 && arg.startsWith(u'-')) {
                    for (qsizetype k = 1; k < arg.size(); ++k) {
                        if (rule.lettersWithArgument.contains(arg[k])) {
                            // The rest of the word, or else the next word, is that option's value.
                            if (k == arg.size() - 1)
                                ++i;
                            break;
                        }
                        for (qsizetype o = 0; o < rule.options.size(); ++o) {
                            if (rule.options[o].letters.contains(arg[k]))
                                given[o] = true;
                        }
                    }
                }
                if (completed < 0 && !given.contains(false))
                    completed = argAt;
            }
            if (!given.contains(false)) {
                hits << Hit{command.at[at], completed};
                if (firstOnly)
                    return hits;
            }
        }
    }
    return hits;
}

// Lower-cased one character at a time, so that each code unit of the result knows the character
// it came from, also where lower-casing changes a character's length ("İ" becomes two).
QString lowered(QStringView text, QList<qsizetype>* origin)
{
    QString out;
    out.reserve(text.size());
    if (origin) {
        origin->clear();
        origin->reserve(text.size());
    }
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += QChar(c >= u'A' && c <= u'Z' ? c + 32 : c);
            if (origin)
                *origin << i;
            ++i;
            continue;
        }
        const qsizetype width =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString low = text.mid(i, width).toString().toLower();
        out += low;
        if (origin) {
            for (qsizetype k = 0; k < low.size(); ++k)
                *origin << i;
        }
        i += width;
    }
    return out;
}

} // namespace

QString withoutQuoting(const QString& text, QList<qsizetype>* origin)
{
    const qsizetype n = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    QString out(n, Qt::Uninitialized);
    char16_t* kept = reinterpret_cast<char16_t*>(out.data());
    if (origin)
        origin->resize(n);
    qsizetype* from = origin ? origin->data() : nullptr;
    qsizetype size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c == u'\\') {
            // A backslash before a line feed joins the two lines.
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
            continue;
        }
        if (c != u'\'' && c != u'"') {
            kept[size] = c;
            if (from)
                from[size] = i;
            ++size;
        }
    }
    out.truncate(size);
    if (origin)
        origin->resize(size);
    return out;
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
    if (!withOrigin) {
        text = withoutQuoting(original.toString().toLower());
        return;
    }
    QList<qsizetype> lowerOrigin;
    const QString lower = lowered(original, &lowerOrigin);
    QList<qsizetype> kept;
    text = withoutQuoting(lower, &kept);
    origin.resize(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        origin[i] = lowerOrigin[kept[i]];
}

const QList<SimpleCommand>& Scan::simple()
{
    if (!commands)
        commands = simpleCommands(text);
    return *commands;
}

// Where the command text matches in the scanned text (offsets in the scan), at most `limit` of them.
QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (rule.options) {
        QList<Hit> hits = optionHits(scan.simple(), *rule.options, limit == 1);
        if (hits.size() > limit)
            hits.resize(limit);
        return hits;
    }
    QList<Hit> hits;
    auto hit = [](const QRegularExpressionMatch& m) {
        return Hit{m.capturedStart(), std::max(m.capturedStart(), m.capturedEnd() - 1)};
    };
    if (limit == 1) {
        const QRegularExpressionMatch m = rule.phrase.match(scan.text);
        if (m.hasMatch())
            hits << hit(m);
        return hits;
    }
    QRegularExpressionMatchIterator it = rule.phrase.globalMatch(scan.text);
    while (it.hasNext() && hits.size() < limit)
        hits << hit(it.next());
    return hits;
}

} // namespace ApprovalGate
