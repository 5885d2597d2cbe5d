// The programs that run the word after them: where the program a simple command runs stands, past
// env, command, builtin, exec, nohup, time and xargs with their options.
#include "ShellReaderParts.h"

#include <cstring>
#include <span>

namespace ApprovalGate {

namespace {

// Options of the programs that run the word after them.
struct LongOption
{
    const char* name;
    int value; // 0: none, 1: its own or the next word, 2: only after "="
};

struct Options
{
    const char* flags;    // letters alone
    const char* required; // letters taking the rest of the word, or else the next word
    const char* optional; // letters taking the rest of the word only
    std::span<const LongOption> longs;
    bool assignments; // NAME=value words stand among them (env)
};

qsizetype pastOptions(const QList<ShellWord>& words, qsizetype i, const Options& o)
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
        ++i;
        if (a.startsWith(u"--")) {
            QStringView name = QStringView(a).mid(2);
            const qsizetype eq = name.indexOf(u'=');
            if (eq >= 0)
                name = name.left(eq);
            // The option it names in full or by a prefix only it has.
            int found = -1;
            int matches = 0;
            for (const LongOption& option : o.longs) {
                const QLatin1StringView full(option.name);
                if (full == name) {
                    found = option.value;
                    matches = 1;
                    break;
                }
                if (full.startsWith(name)) {
                    found = option.value;
                    ++matches;
                }
            }
            if (matches == 1 && found == 1 && eq < 0)
                ++i;
            continue;
        }
        for (qsizetype j = 1; j < a.size(); ++j) {
            const char c = a[j].toLatin1();
            if (c && std::strchr(o.required, c)) {
                if (j + 1 == a.size())
                    ++i;
                break;
            }
            if (c && std::strchr(o.optional, c))
                break;
        }
    }
    return i;
}

const LongOption kEnvLong[] = {
    {"ignore-environment", 0},   {"null", 0},         {"unset", 1},          {"chdir", 1},
    {"split-string", 1},         {"block-signal", 2}, {"default-signal", 2}, {"ignore-signal", 2},
    {"list-signal-handling", 0}, {"debug", 0}};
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

const Options kEnv{"i0v", "uCS", "", kEnvLong, true};
const Options kCommand{"pvV", "", "", {}, false};
const Options kExec{"cl", "a", "", {}, false};
const Options kNoOptions{"", "", "", {}, false};
const Options kTime{"pvaq", "fo", "", kTimeLong, false};
const Options kXargs{"0oprtx", "adEILnPs", "eil", kXargsLong, false};

} // namespace

qsizetype programIndex(const ShellCommand& command, bool* appends)
{
    const QList<ShellWord>& words = command.words;
    bool xargs = false;
    qsizetype i = 0;
    while (i < words.size()) {
        const QString& word = words[i].text;
        const QStringView name = QStringView(word).mid(word.lastIndexOf(u'/') + 1);
        if (name == u"env") {
            i = pastOptions(words, i + 1, kEnv);
        } else if (name == u"command") {
            i = pastOptions(words, i + 1, kCommand);
        } else if (name == u"builtin" || name == u"nohup") {
            i = pastOptions(words, i + 1, kNoOptions);
        } else if (name == u"exec") {
            i = pastOptions(words, i + 1, kExec);
        } else if (name == u"time") {
            i = pastOptions(words, i + 1, kTime);
        } else if (name == u"xargs") {
            i = pastOptions(words, i + 1, kXargs);
            xargs = true;
        } else {
            break;
        }
    }
    if (appends)
        *appends = xargs;
    return i;
}

} // namespace ApprovalGate
