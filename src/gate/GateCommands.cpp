#include "GateCommands.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
const CommandOption kPushForce{
    QLatin1String("f"),
    {{QLatin1String("force"), 5}, {QLatin1String("force-with-lease"), 7}, {QLatin1String("mirror"), 1}}};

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
QList<Hit> optionHits(const QList<SimpleCommand>& commands, const char16_t* base, const CommandWithOptions& rule,
                      bool firstOnly, const QByteArray& marks)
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
        // Where a word stands in the scanned text.
        auto place = [&](qsizetype k) { return qsizetype(words[k].utf16() - base); };
        auto target = [&](qsizetype k) { return (marks[place(k)] & kTarget) != 0; };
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
            hits << Hit{place(at), place(completed)};
            if (firstOnly)
                return hits;
        }
    }
    return hits;
}

constexpr qsizetype kReadApart = 65536; // a longer text is read on a thread of its own

// Where the command text matches in the scanned text, offsets in the scan: up to `limit` places
// of each reading.
QList<Hit> scannedHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (rule.options)
        return optionHits(scan.simple(), reinterpret_cast<const char16_t*>(scan.text.utf16()), *rule.options, limit == 1, scan.marks);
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
                if (limit == 1)
                    return hits;
            }
        }
    }
    return hits;
}

} // namespace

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
                               phrasePattern(QString(text)), programOf(text)};
        }
        return out;
    }();
    return table;
}

Scan::Scan(QStringView original, bool withOrigin, const QString& home) : original(original), home(home)
{
    if (original.size() > kReadApart)
        reading = std::async(std::launch::async, [original, home, call = CallBudget::shared()] {
            const CallBudget stand(call);
            ReadLimits reached;
            QList<ShellCommand> commands = readShell(original, home, &reached);
            return std::pair{std::move(commands), reached};
        }).share();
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

const QList<ShellCommand>& Scan::commandsRun()
{
    if (!shell) {
        if (reading.valid()) {
            const auto& [commands, reached] = reading.get();
            shell = commands;
            limits.add(reached);
        } else {
            shell = readShell(original, home, &limits);
        }
    }
    return *shell;
}

void Scan::searchEach(qsizetype n, const std::function<void(qsizetype)>& search)
{
    if (!reading.valid()) {
        for (qsizetype i = 0; i < n; ++i)
            search(i);
        return;
    }
    (void)simple();
    (void)lowerCased();
    (void)commandsRun();
    const qsizetype used = std::min<qsizetype>(std::clamp(int(std::thread::hardware_concurrency()), 1, 4), n);
    // The programs each command may run, told once for all the command texts, a part on each thread.
    const QList<ShellCommand>& run = *shell;
    if (programs.size() != size_t(run.size())) {
        programs.assign(size_t(run.size()), 0);
        const qsizetype part = (run.size() + used - 1) / std::max<qsizetype>(used, 1);
        const auto tell = [&](qsizetype from) {
            for (qsizetype c = from; c < std::min(from + part, run.size()); ++c)
                programs[size_t(c)] = programRules(run[c]);
        };
        std::vector<std::future<void>> parts;
        for (qsizetype from = part; from < run.size(); from += part)
            parts.push_back(std::async(std::launch::async, tell, from));
        tell(0);
        for (std::future<void>& p : parts)
            p.get();
    }
    std::vector<std::future<void>> others;
    for (qsizetype t = 1; t < used; ++t) {
        others.push_back(std::async(std::launch::async, [&search, n, t, used, call = CallBudget::shared()] {
            const CallBudget stand(call);
            for (qsizetype i = t; i < n; i += used)
                search(i);
        }));
    }
    for (qsizetype i = 0; i < n; i += std::max<qsizetype>(used, 1))
        search(i);
    for (std::future<void>& o : others)
        o.get();
}

void Scan::letGo()
{
    if (!reading.valid())
        return;
    struct Held
    {
        QString text, withoutRedirections;
        QList<qsizetype> origin;
        QByteArray marks;
        std::optional<QList<SimpleCommand>> commands;
        std::optional<QList<ShellCommand>> shell;
        std::shared_future<std::pair<QList<ShellCommand>, ReadLimits>> reading;
        std::optional<QString> lowered;
        std::vector<std::uint8_t> programs;
    };
    auto held = std::make_unique<Held>(Held{std::move(text), std::move(withoutRedirections), std::move(origin),
                                            std::move(marks), std::move(commands), std::move(shell),
                                            std::move(reading), std::move(lowered), std::move(programs)});
    try {
        std::thread([held = std::move(held)]() mutable { held.reset(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: freed here, as it would have been.
    }
}

const QString& Scan::lowerCased()
{
    if (!lowered)
        lowered = original.toString().toLower();
    return *lowered;
}

QList<Hit> plainHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    QList<Hit> hits;
    const QString& text = scan.lowerCased();
    // Lower-casing keeps the length of nearly every text; where it did not, places are only near.
    const qsizetype last = std::max<qsizetype>(0, scan.original.size() - 1);
    const bool letterFirst = rule.text.size() > 0 && QChar(rule.text.front()).isLetter();
    for (qsizetype at = text.indexOf(rule.text); at >= 0 && hits.size() < limit;
         at = text.indexOf(rule.text, at + 1)) {
        if (letterFirst && at > 0) {
            char32_t before = text[at - 1].unicode();
            if (QChar::isLowSurrogate(before) && at > 1 && text[at - 2].isHighSurrogate())
                before = QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
            if (QChar::isLetter(before) || QChar::isDigit(before))
                continue;
        }
        hits << Hit{std::min(at, last), std::min(at + rule.text.size() - 1, last)};
    }
    return hits;
}

QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (limit <= 0)
        return {};
    // The text as written first: nothing reads it as asking less.
    QList<Hit> hits = plainHits(rule, scan, limit);
    if (limit == 1 && !hits.isEmpty())
        return hits;
    // The scanned text's matches, in offsets of the original.
    QList<Hit> scanned = scannedHits(rule, scan, limit);
    if (limit == 1 && !scanned.isEmpty())
        return scanned.mid(0, 1);
    if (!scan.origin.isEmpty()) {
        for (Hit& h : scanned)
            h = Hit{scan.originOf(h.start), scan.originOf(h.end)};
    }
    hits << scanned;
    if (rule.program != Program::none)
        hits << programHits(rule.program, scan.commandsRun(), limit == 1, &scan.programs);
    // The readings of a command find a match more than once: in the order of the original, each
    // place is kept once.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });
    hits.erase(
        std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start == b.start; }),
        hits.end());
    if (hits.size() > limit)
        hits.resize(limit);
    return hits;
}

} // namespace ApprovalGate
