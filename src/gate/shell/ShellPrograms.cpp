// The programs that run the word after them: where the program a simple command runs stands, past
// env, command, builtin, exec, nohup, time, xargs, nice, timeout, setsid, stdbuf, ionice, chrt,
// taskset, flock, doas, watch and busybox with their options and operands, and past sudo's options
// for the program sudo runs. Also the command env runs when told to split a string into words
// (env -S): GNU env's own splitting, and the ${NAME} it expands from its environment, which the
// shell never sees.
#include "ShellReaderParts.h"

#include <cstring>
#include <span>

namespace ApprovalGate {

namespace {

// What an option does besides taking a value.
enum class Role : char {
    none,
    stops,  // the program then runs nothing it is given (ionice -p, chrt -p, taskset -p)
    script, // its value is a script a shell runs (flock -c)
    exec,   // the words are run as they are, not through a shell (watch -x)
    split,  // its value is split into the words of the command env runs (env -S)
};

// Options of the programs that run the word after them.
struct LongOption
{
    const char* name;
    int value; // 0: none, 1: its own or the next word, 2: only after "="
    Role role = Role::none;
};

struct Options
{
    const char* flags;    // letters alone
    const char* required; // letters taking the rest of the word, or else the next word
    const char* optional; // letters taking the rest of the word only
    std::span<const LongOption> longs;
    bool assignments;        // NAME=value words stand among them (env, sudo)
    const char* stops = "";  // letters after which the program runs nothing it is given
    const char* script = ""; // letters whose value is a script
    const char* exec = "";   // letters that make it run the words as they are
    char split = 0;          // the letter whose value env splits into words
};

// What the options read by pastOptions did besides being stepped past.
struct Seen
{
    bool stops = false;
    bool script = false;
    bool exec = false;
    // The first "watch" without -x: the words from here on are joined and run by "sh -c".
    qsizetype joinedFrom = -1;
    // The first string to split: the words [splitFrom, splitTo) hold the option and its value.
    qsizetype splitFrom = -1;
    qsizetype splitTo = -1;
    QString split;

    void role(Role r)
    {
        stops = stops || r == Role::stops;
        script = script || r == Role::script;
        exec = exec || r == Role::exec;
    }
    void splitAt(qsizetype from, qsizetype to, QStringView value)
    {
        if (splitFrom >= 0)
            return;
        splitFrom = from;
        splitTo = to;
        split = value.toString();
    }
};

// The long option `name` names, in full or by a prefix only it has; nullptr for none or several.
const LongOption* longOption(QStringView name, std::span<const LongOption> longs)
{
    const LongOption* found = nullptr;
    int matches = 0;
    for (const LongOption& option : longs) {
        const QLatin1StringView full(option.name);
        if (full == name)
            return &option;
        if (full.startsWith(name)) {
            found = &option;
            ++matches;
        }
    }
    return matches == 1 ? found : nullptr;
}

qsizetype pastOptions(const QList<ShellWord>& words, qsizetype i, const Options& o, Seen& seen)
{
    const qsizetype size = words.size();
    bool ended = false; // "--" was given
    while (i < size) {
        const QString& a = words[i].text;
        if (o.assignments && a.contains(u'=') && !a.startsWith(u'-')) {
            ++i;
            continue;
        }
        if (ended || !a.startsWith(u'-'))
            return i;
        if (a == u"--") {
            ended = true;
            ++i;
            continue;
        }
        if (a == u"-") {
            if (!o.assignments)
                return i;
            ++i; // env's "-" is -i
            continue;
        }
        const qsizetype word = i++;
        if (a.startsWith(u"--")) {
            QStringView name = QStringView(a).mid(2);
            const qsizetype eq = name.indexOf(u'=');
            if (eq >= 0)
                name = name.left(eq);
            const LongOption* option = longOption(name, o.longs);
            if (!option)
                continue;
            seen.role(option->role);
            const bool next = option->value == 1 && eq < 0;
            if (option->role == Role::split) {
                if (!next)
                    seen.splitAt(word, word + 1, QStringView(a).mid(2 + eq + 1));
                else if (i < size)
                    seen.splitAt(word, word + 2, words[i].text);
            }
            if (next)
                ++i;
            continue;
        }
        for (qsizetype j = 1; j < a.size(); ++j) {
            const char c = a[j].toLatin1();
            if (!c)
                continue;
            if (std::strchr(o.stops, c))
                seen.stops = true;
            if (std::strchr(o.script, c))
                seen.script = true;
            if (std::strchr(o.exec, c))
                seen.exec = true;
            if (std::strchr(o.required, c)) {
                const bool rest = j + 1 < a.size();
                if (c == o.split) {
                    if (rest)
                        seen.splitAt(word, word + 1, QStringView(a).mid(j + 1));
                    else if (i < size)
                        seen.splitAt(word, word + 2, words[i].text);
                }
                if (!rest)
                    ++i;
                break;
            }
            if (std::strchr(o.optional, c))
                break;
        }
    }
    return std::min(i, size);
}

// Whether a word is a whole number, as a priority is given.
// A whole number as strtol takes it: blanks before it, then a sign.
bool number(QStringView w)
{
    while (!w.isEmpty() && (w.front() == u' ' || (w.front() >= u'\t' && w.front() <= u'\r')))
        w = w.mid(1);
    if (w.startsWith(u'-') || w.startsWith(u'+'))
        w = w.mid(1);
    return !w.isEmpty() && std::all_of(w.begin(), w.end(), [](QChar c) { return shell::digit(c.unicode()); });
}

const LongOption kEnvLong[] = {
    {"ignore-environment", 0},        {"null", 0},         {"unset", 1},          {"chdir", 1},
    {"split-string", 1, Role::split}, {"block-signal", 2}, {"default-signal", 2}, {"ignore-signal", 2},
    {"list-signal-handling", 0},      {"debug", 0}};
const LongOption kTimeLong[] = {{"portability", 0}, {"verbose", 0}, {"append", 0},
                                {"quiet", 0},       {"format", 1},  {"output", 1}};
const LongOption kXargsLong[] = {{"null", 0},
                                 {"open-tty", 0},
                                 {"interactive", 0},
                                 {"no-run-if-empty", 0},
                                 {"verbose", 0},
                                 {"exit", 0},
                                 {"show-limits", 0},
                                 {"arg-file", 1},
                                 {"delimiter", 1},
                                 {"max-args", 1},
                                 {"max-procs", 1},
                                 {"max-chars", 1},
                                 {"process-slot-var", 1},
                                 {"eof", 2},
                                 {"replace", 2},
                                 {"max-lines", 2}};
const LongOption kNiceLong[] = {{"adjustment", 1}};
const LongOption kTimeoutLong[] = {
    {"foreground", 0}, {"kill-after", 1}, {"preserve-status", 0}, {"signal", 1}, {"verbose", 0}};
const LongOption kSetsidLong[] = {{"ctty", 0}, {"fork", 0}, {"wait", 0}};
const LongOption kStdbufLong[] = {{"input", 1}, {"output", 1}, {"error", 1}};
const LongOption kIoniceLong[] = {{"class", 1},
                                  {"classdata", 1},
                                  {"ignore", 0},
                                  {"pid", 1, Role::stops},
                                  {"pgid", 1, Role::stops},
                                  {"uid", 1, Role::stops}};
const LongOption kChrtLong[] = {{"all-tasks", 0},
                                {"batch", 0},
                                {"deadline", 0},
                                {"ext", 0},
                                {"fifo", 0},
                                {"idle", 0},
                                {"max", 0},
                                {"other", 0},
                                {"pid", 0, Role::stops},
                                {"rr", 0},
                                {"reset-on-fork", 0},
                                {"verbose", 0},
                                {"sched-runtime", 1},
                                {"sched-period", 1},
                                {"sched-deadline", 1}};
const LongOption kTasksetLong[] = {{"all-tasks", 0}, {"cpu-list", 0}, {"pid", 0, Role::stops}};
const LongOption kFlockLong[] = {
    {"shared", 0}, {"exclusive", 0}, {"unlock", 0},  {"nonblock", 0},
    {"nb", 0},     {"timeout", 1},   {"wait", 1},    {"conflict-exit-code", 1},
    {"close", 0},  {"no-fork", 0},   {"verbose", 0}, {"command", 1, Role::script}};
const LongOption kWatchLong[] = {{"beep", 0},    {"color", 0},    {"no-color", 0}, {"differences", 2},
                                 {"errexit", 0}, {"chgexit", 0},  {"equexit", 1},  {"interval", 1},
                                 {"precise", 0}, {"no-title", 0}, {"no-wrap", 0},  {"exec", 0},
                                 {"no-rerun", 0}};
const LongOption kSudoLong[] = {{"askpass", 0},
                                {"auth-type", 1},
                                {"background", 0},
                                {"bell", 0},
                                {"close-from", 1},
                                {"login-class", 1},
                                {"chdir", 1},
                                {"preserve-env", 2},
                                {"edit", 0},
                                {"group", 1},
                                {"set-home", 0},
                                {"host", 1},
                                {"login", 0},
                                {"remove-timestamp", 0},
                                {"reset-timestamp", 0},
                                {"list", 0},
                                {"non-interactive", 0},
                                {"preserve-groups", 0},
                                {"prompt", 1},
                                {"chroot", 1},
                                {"role", 1},
                                {"stdin", 0},
                                {"shell", 0},
                                {"type", 1},
                                {"command-timeout", 1},
                                {"other-user", 1},
                                {"user", 1},
                                {"validate", 0}};

const Options kEnv{"i0v", "uCS", "", kEnvLong, true, "", "", "", 'S'};
const Options kCommand{"pvV", "", "", {}, false, "vV"};
const Options kExec{"cl", "a", "", {}, false};
const Options kNoOptions{"", "", "", {}, false};
const Options kTime{"pvaq", "fo", "", kTimeLong, false};
const Options kXargs{"0oprtx", "adEILnPs", "eil", kXargsLong, false};
const Options kNice{"", "n", "", kNiceLong, false};
const Options kTimeout{"fpv", "ks", "", kTimeoutLong, false};
const Options kSetsid{"cfw", "", "", kSetsidLong, false};
const Options kStdbuf{"", "ioe", "", kStdbufLong, false};
const Options kIonice{"t", "cnpPu", "", kIoniceLong, false, "pPu"};
const Options kChrt{"abdefimoprRv", "TPD", "", kChrtLong, false, "p"};
const Options kTaskset{"acp", "", "", kTasksetLong, false, "p"};
const Options kFlock{"sexnoFu", "wEc", "", kFlockLong, false, "", "c"};
const Options kDoas{"Lns", "Cu", "", {}, false};
const Options kWatch{"bcCegprtwx", "nq", "d", kWatchLong, false, "", "", "x"};
const Options kSudo{"ABbEeHiKklNnPSsVv", "aCcDghpRrTtUu", "", kSudoLong, true};

} // namespace

// Most programs are told here, by their length and first letter.
bool shell::mayWrap(QStringView name)
{
    // Without its folder. A wrapper's name is 3 to 7 letters long: a folder that ends further back
    // leaves a name too long.
    constexpr qsizetype kLongest = 7;
    const qsizetype size = name.size();
    for (qsizetype k = size; k > 0 && k >= size - kLongest; --k) {
        if (name[k - 1] == u'/') {
            name = name.mid(k);
            break;
        }
    }
    static constexpr QLatin1StringView wrappers[] = {
        QLatin1StringView("env"),     QLatin1StringView("command"), QLatin1StringView("builtin"),
        QLatin1StringView("nohup"),   QLatin1StringView("busybox"), QLatin1StringView("exec"),
        QLatin1StringView("time"),    QLatin1StringView("xargs"),   QLatin1StringView("nice"),
        QLatin1StringView("timeout"), QLatin1StringView("setsid"),  QLatin1StringView("stdbuf"),
        QLatin1StringView("ionice"),  QLatin1StringView("chrt"),    QLatin1StringView("taskset"),
        QLatin1StringView("flock"),   QLatin1StringView("doas"),    QLatin1StringView("watch")};
    // Their first letters, one bit each from `a`.
    static constexpr quint32 firsts = [] {
        quint32 bits = 0;
        for (QLatin1StringView w : wrappers)
            bits |= 1u << (w.data()[0] - 'a');
        return bits;
    }();
    if (name.size() < 3 || name.size() > kLongest)
        return false;
    const char16_t first = name.front().unicode();
    if (first < u'a' || first > u'z' || !(firsts & (1u << (first - u'a'))))
        return false;
    return std::any_of(std::begin(wrappers), std::end(wrappers), [&](QLatin1StringView w) {
        return w.size() == name.size() && w.front() == name.front() && name == w;
    });
}

namespace {

// Where the program stands from `i` on, past the wrappers there, and what their options did.
qsizetype walk(const QList<ShellWord>& words, qsizetype i, bool& xargs, Seen& seen)
{
    const qsizetype size = words.size();
    while (i < size) {
        const QString& word = words[i].text;
        if (!shell::mayWrap(word))
            break;
        const QStringView name = QStringView(word).mid(word.lastIndexOf(u'/') + 1);
        Seen own;
        if (name == u"env") {
            i = pastOptions(words, i + 1, kEnv, own);
            if (own.splitFrom >= 0)
                seen.splitAt(own.splitFrom, own.splitTo, own.split);
        } else if (name == u"command") {
            i = pastOptions(words, i + 1, kCommand, own);
        } else if (name == u"builtin" || name == u"nohup" || name == u"busybox") {
            i = pastOptions(words, i + 1, kNoOptions, own);
        } else if (name == u"exec") {
            i = pastOptions(words, i + 1, kExec, own);
        } else if (name == u"time") {
            i = pastOptions(words, i + 1, kTime, own);
        } else if (name == u"xargs") {
            i = pastOptions(words, i + 1, kXargs, own);
            xargs = true;
        } else if (name == u"nice") {
            i = pastOptions(words, i + 1, kNice, own);
        } else if (name == u"timeout") {
            // Then the duration.
            i = std::min(size, pastOptions(words, i + 1, kTimeout, own) + 1);
        } else if (name == u"setsid") {
            i = pastOptions(words, i + 1, kSetsid, own);
        } else if (name == u"stdbuf") {
            i = pastOptions(words, i + 1, kStdbuf, own);
        } else if (name == u"ionice") {
            i = pastOptions(words, i + 1, kIonice, own);
        } else if (name == u"chrt") {
            // Then the priority: a word that is none is taken for the program, which newer chrt
            // runs with the policies that need no priority.
            i = pastOptions(words, i + 1, kChrt, own);
            if (i < size && number(words[i].text))
                ++i;
        } else if (name == u"taskset") {
            // Then the mask or the list of processors.
            i = std::min(size, pastOptions(words, i + 1, kTaskset, own) + 1);
        } else if (name == u"flock") {
            // Then the file; a "-c" or "--command" after it gives a script: flock runs a shell.
            const qsizetype file = pastOptions(words, i + 1, kFlock, own);
            const qsizetype after = std::min(size, file + 1);
            if (own.script ||
                (after < size && (words[after].text == u"-c" ||
                                  (words[after].text.size() > 2 &&
                                   QLatin1StringView("--command").startsWith(words[after].text)))))
                return i;
            i = after;
        } else if (name == u"doas") {
            i = pastOptions(words, i + 1, kDoas, own);
        } else if (name == u"watch") {
            // With -x it runs the words; without it, the words joined by blanks through "sh -c",
            // which for plain words runs the same.
            i = pastOptions(words, i + 1, kWatch, own);
            if (!own.exec && seen.joinedFrom < 0)
                seen.joinedFrom = i;
        } else {
            break;
        }
        if (own.stops)
            return size;
    }
    return i;
}

// One word GNU env makes of the string -S gives it: its text, and where each ${NAME} it expands
// stands in it, with the name (the value goes in at that place, as text no splitting sees again).
struct SplitWord
{
    QString text;
    std::vector<std::pair<qsizetype, QString>> names;
};

// The words GNU env makes of the string -S gives it: split at blanks, '…' and "…" quoting,
// backslash escapes, a "#" at a word's start beginning a comment, ${NAME} outside single quotes
// standing for a variable of env's environment. Where env would stop with an error (a "$" that
// starts no ${NAME}), the words are still made, the "$" as written: more words can only make the
// gate ask more.
QList<SplitWord> splitString(QStringView s)
{
    QList<SplitWord> out;
    bool sq = false, dq = false;
    bool sep = true; // a new word starts with the next character
    auto start = [&] {
        if (sep)
            out.append(SplitWord());
        sep = false;
    };
    auto add = [&](QChar c) {
        start();
        out.last().text.append(c);
    };
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'\'':
            if (dq)
                break;
            sq = !sq;
            start();
            continue;
        case u'"':
            if (sq)
                break;
            dq = !dq;
            start();
            continue;
        case u' ':
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
            if (sq || dq)
                break;
            sep = true;
            continue;
        case u'#':
            if (sep && !sq && !dq)
                return out;
            break;
        case u'$': {
            if (sq || i + 1 >= n || s[i + 1] != u'{' || i + 2 >= n || !shell::nameStart(s[i + 2].unicode()))
                break;
            qsizetype e = i + 3;
            while (e < n && shell::nameChar(s[e].unicode()))
                ++e;
            if (e >= n || s[e] != u'}')
                break;
            start();
            out.last().names.push_back({out.last().text.size(), s.mid(i + 2, e - i - 2).toString()});
            i = e;
            continue;
        }
        case u'\\': {
            const char16_t e = i + 1 < n ? s[i + 1].unicode() : 0;
            if (sq && e != u'\\' && e != u'\'')
                break;
            if (!e)
                break;
            ++i;
            switch (e) {
            case u'_':
                if (!dq) {
                    sep = true;
                    continue;
                }
                add(u' ');
                continue;
            case u'c':
                if (!dq)
                    return out;
                add(e);
                continue;
            case u'f':
                add(u'\f');
                continue;
            case u'n':
                add(u'\n');
                continue;
            case u'r':
                add(u'\r');
                continue;
            case u't':
                add(u'\t');
                continue;
            case u'v':
                add(u'\v');
                continue;
            default: // \" \# \$ \' \\, and what env refuses, as the character
                add(e);
                continue;
            }
        }
        default:
            break;
        }
        add(c);
    }
    return out;
}

// What the wrappers before the program do, through sudo and the wrappers after it too; where the
// last program stands.
qsizetype walkThroughSudo(const QList<ShellWord>& words, Seen& seen)
{
    bool xargs = false;
    qsizetype at = walk(words, 0, xargs, seen);
    while (at < words.size()) {
        const QString& word = words[at].text;
        if (QStringView(word).mid(word.lastIndexOf(u'/') + 1) != u"sudo")
            break;
        Seen own;
        at = walk(words, pastOptions(words, at + 1, kSudo, own), xargs, seen);
    }
    return at;
}

// How many times env's -S is followed inside the string it splits.
constexpr int kMaxSplits = 16;

} // namespace

qsizetype programIndexFrom(const QList<ShellWord>& words, qsizetype from, bool* appends)
{
    // Most commands start with their program: told at once.
    from = std::max<qsizetype>(from, 0);
    if (from >= words.size() || !shell::mayWrap(words[from].text)) {
        if (appends)
            *appends = false;
        return from;
    }
    bool xargs = false;
    Seen seen;
    const qsizetype i = walk(words, std::max<qsizetype>(from, 0), xargs, seen);
    if (appends)
        *appends = xargs;
    return i;
}

qsizetype programIndex(const ShellCommand& command, bool* appends)
{
    return programIndexFrom(command.words, 0, appends);
}

qsizetype sudoRuns(const QList<ShellWord>& words, qsizetype at)
{
    Seen seen;
    return pastOptions(words, at + 1, kSudo, seen);
}

QList<ProgramScript> programScripts(const ShellCommand& command)
{
    QList<ProgramScript> out;
    const QList<ShellWord>& words = command.words;
    Seen seen;
    const qsizetype at = walkThroughSudo(words, seen);
    if (seen.joinedFrom >= 0 && seen.joinedFrom < words.size()) {
        ProgramScript joined{{}, words[seen.joinedFrom].at, words.last().end};
        for (qsizetype k = seen.joinedFrom; k < words.size(); ++k)
            joined.text += (k > seen.joinedFrom ? QStringLiteral(" ") : QString()) + words[k].text;
        out.append(joined);
    }
    shell::gitScripts(command, at, out);
    return out;
}

namespace shell {

namespace {

// What env's environment may give the variable `name` for a ${NAME} of the string it splits, the
// string's option being words[at]: what the words before it set (the command's assignments, then
// NAME=value words of the env and sudo before), else what the shell exports to it (a variable the
// text assigns without exporting it may still be one it inherited, and so exported), else the home
// folder for HOME. A name the text never gives holds what only a run knows, or nothing.
Variable environmentValue(const ShellCommand& command, const QList<ShellWord>& words, qsizetype at,
                          const QString& name, const Environment& env, const QString& home)
{
    const ShellWord* given = nullptr;
    const auto sets = [&](const ShellWord& w) {
        if (w.text.size() > name.size() && w.text.startsWith(name) && w.text[name.size()] == u'=')
            given = &w;
    };
    for (const ShellWord& a : command.assignments)
        sets(a);
    for (qsizetype k = 1; k < at; ++k)
        sets(words[k]);
    Variable v;
    if (given) {
        v.values = {Value{{given->text.mid(name.size() + 1)}, given->open}};
        v.unset = v.inherited = false;
        return v;
    }
    if (const auto it = env.variables.constFind(name); it != env.variables.cend()) {
        v = *it;
        v.unset = v.unset || !v.exported;
        return v;
    }
    if (name == u"HOME" && !home.isEmpty()) {
        v.values = {Value{{home}, false}};
        v.unset = v.inherited = false;
    }
    return v;
}

// What a ${NAME} of a string env splits may put in its word: a text, or (open) what only a run
// knows, the ${NAME} kept as written.
struct EnvironmentChoice
{
    QString text;
    bool open = false;
    bool operator==(const EnvironmentChoice&) const = default;
};

QList<EnvironmentChoice> environmentChoices(const Variable& v, const QString& name)
{
    const EnvironmentChoice written{QStringLiteral("${") + name + u'}', true};
    QList<EnvironmentChoice> out;
    const auto add = [&](const EnvironmentChoice& c) {
        if (!out.contains(c))
            out.append(c);
    };
    if (v.inherited || v.overflow)
        add(written);
    for (const Value& value : v.values)
        add(value.open ? written : EnvironmentChoice{value.items.value(0), false});
    if (v.unset)
        add({});
    if (out.isEmpty())
        add(written);
    return out;
}

// The commands env runs where it splits the string the words [from, to) give: one for each value
// each ${NAME} of it may take, within kMaxReadings in all (`room`); past it, each ${NAME} as
// written, and ReadLimits::readings.
void splitOnce(const ShellCommand& command, const QList<ShellWord>& words, qsizetype from, qsizetype to,
               const QString& string, const Environment& env, const QString& home, ReadBudget& budget,
               qsizetype room, std::vector<QList<ShellWord>>& into)
{
    const qsizetype at = words[from].at;
    const qsizetype end = words[to - 1].end;
    if (room <= 0) {
        budget.limits.readings = true;
        return;
    }
    const QList<SplitWord> split = splitString(string);
    QStringList names;
    QHash<QString, qsizetype> index;
    for (const SplitWord& w : split) {
        for (const auto& [_, name] : w.names) {
            if (!index.contains(name)) {
                index.insert(name, names.size());
                names << name;
            }
        }
    }
    std::vector<QList<EnvironmentChoice>> choices;
    qsizetype count = 1;
    for (const QString& name : names) {
        choices.push_back(environmentChoices(environmentValue(command, words, from, name, env, home), name));
        count = std::min<qsizetype>(count * choices.back().size(), kMaxReadings + 1);
    }
    if (count > room) {
        budget.limits.readings = true;
        for (qsizetype i = 0; i < names.size(); ++i)
            choices[size_t(i)] = {{QStringLiteral("${") + names[i] + u'}', true}};
        count = 1;
    }
    for (qsizetype k = 0; k < count; ++k) {
        QList<ShellWord> next;
        next.reserve(words.size() + split.size());
        next.append(words.first(from));
        // The choice of each name in this reading.
        std::vector<const EnvironmentChoice*> picked(choices.size());
        for (qsizetype i = 0, rest = k; i < qsizetype(choices.size()); ++i) {
            const qsizetype size = choices[size_t(i)].size();
            picked[size_t(i)] = &choices[size_t(i)][rest % size];
            rest /= size;
        }
        qsizetype units = 0;
        for (const SplitWord& w : split) {
            ShellWord word{QString(), at, end};
            qsizetype taken = 0;
            for (const auto& [place, name] : w.names) {
                const EnvironmentChoice& c = *picked[size_t(index.value(name))];
                // Values put in many places make a word bigger than the text: drawn on the budget
                // before they are made.
                units += place - taken + c.text.size();
                if (units > budget.unitsLeft()) {
                    budget.spend(0, units);
                    return;
                }
                word.text += QStringView(w.text).mid(taken, place - taken);
                word.text += c.text;
                word.open = word.open || c.open;
                taken = place;
            }
            units += w.text.size() - taken;
            word.text += QStringView(w.text).mid(taken);
            next.append(std::move(word));
        }
        next.append(words.sliced(to));
        if (!budget.spend(next.size(), units))
            return;
        const auto same = [&](const QList<ShellWord>& other) {
            return std::equal(other.cbegin(), other.cend(), next.cbegin(), next.cend(),
                              [](const ShellWord& a, const ShellWord& b) { return a.text == b.text && a.open == b.open; });
        };
        if (std::none_of(into.cbegin(), into.cend(), same))
            into.push_back(std::move(next));
    }
}

} // namespace

SplitString splitStringCommand(const ShellCommand& command, const Environment& env, const QString& home,
                               ReadBudget& budget, QList<ShellCommand>& into)
{
    std::vector<QList<ShellWord>> pending{command.words};
    SplitString result = SplitString::none;
    const auto made = [&](const QList<ShellWord>& words) {
        ShellCommand c;
        c.words = words;
        c.assignments = command.assignments;
        c.redirections = command.redirections;
        c.redirectionModes = command.redirectionModes;
        into.append(std::move(c));
    };
    for (int round = 0; !pending.empty(); ++round) {
        std::vector<QList<ShellWord>> next;
        for (const QList<ShellWord>& words : pending) {
            Seen seen;
            walkThroughSudo(words, seen);
            if (seen.splitFrom < 0) {
                if (round > 0)
                    made(words);
                continue;
            }
            if (round == kMaxSplits) {
                result = SplitString::limit;
                made(words);
                continue;
            }
            if (result == SplitString::none)
                result = SplitString::split;
            splitOnce(command, words, seen.splitFrom, seen.splitTo, seen.split, env, home, budget,
                      kMaxReadings - qsizetype(next.size()), next);
        }
        pending = std::move(next);
    }
    return result;
}

} // namespace shell

} // namespace ApprovalGate
