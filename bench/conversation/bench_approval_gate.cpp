// What the approval gate costs on a held call.
//
// By default: a table of hostile shapes of shell text, each made to 1 KB, 2 KB, 16 KB, 64 KB, 1 MB
// and 5 MB (decimal: 64 KB is 64,000 characters; 2 KB is still read on the GUI thread), with
// for each the verdict's time, the whole reading's time (ApprovalGate::examine, what a held call
// pays), the peak memory of the verdict, and the time the app's GUI thread spends on it. Each
// figure is taken in a process of its own (this program run again with --child), so that one
// shape's memory cannot hide another's, and a process that runs past the time or memory cap is
// killed and reported as over it. The GUI thread's time is measured on the real ChatViewModel: the
// engine's permission prompt handed to it, as the app does, and the GUI thread's work counted from
// there until the call is held or let through (inline for a small call, on a worker for a large one).
//
// Run a release build:
//   bench_approval_gate                       the whole table (caps: 60 s, 3 GB)
//   bench_approval_gate --quick               1 KB, 16 KB and 64 KB only, 10 s cap
//   bench_approval_gate --shape=echo-braces,open-quote --size=64K,5M
//   bench_approval_gate --cap-s=120 --cap-mb=4096 --skip --list
//   bench_approval_gate --gbench [--benchmark_repetitions=5]   the Google Benchmark cases
// Any --benchmark_* flag also selects the Google Benchmark mode.

#include "ApprovalGate.h"
#include "ChatScript.h"
#include "ChatViewModel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QJsonObject command(const QString& text)
{
    return QJsonObject{{"command", text}};
}

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// ---- the Google Benchmark cases ----

QString manyLines(int lines, bool everyLineAsks)
{
    QString out;
    for (int i = 0; i < lines; ++i)
        out += everyLineAsks ? QStringLiteral("rm -rf /tmp/x%1\n").arg(i)
                             : QStringLiteral("echo linha %1\n").arg(i);
    return out + QStringLiteral("git push \\\n --force");
}

// A short name for line `i`, none alike: "a", "b", …, "ba", ….
QString nameOf(int i)
{
    QString name;
    for (int n = i; n > 0 || name.isEmpty(); n /= 26)
        name += QChar(u'a' + n % 26);
    return name;
}

// Lines that each remove a folder of another name ("rm -rf ~/pastas/bcd"), none alike, up to `size`.
QString everyLineAnotherPath(qsizetype size)
{
    QString out;
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("rm -rf ~/pastas/") + nameOf(i) + u'\n';
    return out;
}

const QList<std::pair<const char*, QJsonObject>>& inputs()
{
    static const QList<std::pair<const char*, QJsonObject>> list{
        {"short", command(QStringLiteral("sudo rm -rf /tmp/velho"))},
        {"middle of 120,000 characters", command(QStringLiteral("echo ") + QString(60000, u'A') +
                                                 QStringLiteral(" ; rm -rf ~/x ; ") + QString(60000, u'B'))},
        {"10,000 lines, a match over the last two", command(manyLines(10000, false))},
        {"10,000 lines that all ask", command(manyLines(10000, true))},
        {"1,000,000 characters of no-break spaces",
         command(QStringLiteral("echo") + QString(1000000, QChar(0xA0)) + QStringLiteral("; sudo x"))},
        {"5 MB, every line asks with another path", command(everyLineAnotherPath(5'000'000))},
    };
    return list;
}

void verdict(benchmark::State& state)
{
    const auto& [name, input] = inputs()[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApprovalGate::verdict(QStringLiteral("Bash"), input));
}

void examine(benchmark::State& state)
{
    const auto& [name, input] = inputs()[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApprovalGate::examine(QStringLiteral("Bash"), input));
}

BENCHMARK(verdict)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(examine)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ---- the hostile shapes ----

// Lines made by `line(i)` for i = 0, 1, … while the next one fits in `size`; at least one line
// (cut to `size`) when even the first does not fit.
template <typename Line> QString lines(qsizetype size, Line line)
{
    QString out;
    out.reserve(size);
    for (int i = 0;; ++i) {
        const QString next = line(i);
        if (out.size() + next.size() > size) {
            if (out.isEmpty())
                out = next.left(size);
            return out;
        }
        out += next;
    }
}

// `head`, then `unit` repeated, then `tail`, `size` characters in all (the repeated part never
// less than one unit).
QString repeated(qsizetype size, const QString& head, const QString& unit, const QString& tail)
{
    const qsizetype n = std::max<qsizetype>(1, (size - head.size() - tail.size()) / unit.size());
    QString out;
    out.reserve(head.size() + n * unit.size() + tail.size());
    out += head;
    for (qsizetype i = 0; i < n; ++i)
        out += unit;
    return out + tail;
}

QString times(const QString& unit, int n)
{
    return unit.repeated(n);
}

struct Shape
{
    const char* name;
    const char* what;
    QString (*make)(qsizetype size);
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"echo-braces", "lines of `echo {a,b}{a,b}…` (13 groups)",
         [](qsizetype size) {
             return lines(size, [](int) { return QStringLiteral("echo ") + times(u"{a,b}"_qs, 13) + u'\n'; });
         }},
        {"ls-stars", "`ls ` + `*`… + `{1..256}`",
         [](qsizetype size) { return repeated(size, u"ls "_qs, u"*"_qs, u"{1..256}"_qs); }},
        {"cp-stars-settings", "`cp /tmp/e.conf ~/.c` + `*`… + `onfig/V?ndrelis/V?sk.conf`",
         [](qsizetype size) {
             return repeated(size, u"cp /tmp/e.conf ~/.c"_qs, u"*"_qs, u"onfig/V?ndrelis/V?sk.conf"_qs);
         }},
        {"nested-quoted-subst", "lines of 190 nested `\"$(`",
         [](qsizetype size) {
             return lines(size,
                          [](int) { return times(u"\"$("_qs, 190) + u'x' + times(u")\""_qs, 190) + u'\n'; });
         }},
        {"nested-subst", "lines of 190 nested `$(`",
         [](qsizetype size) {
             return lines(size,
                          [](int) { return times(u"$("_qs, 190) + u'x' + times(u")"_qs, 190) + u'\n'; });
         }},
        {"open-quote", "lines with an open quote (`echo \"linha N`)",
         [](qsizetype size) {
             return lines(size, [](int i) { return QStringLiteral("echo \"linha %1\n").arg(i); });
         }},
        {"every-line-asks", "ordinary: lines of `rm -rf ~/pastas/NAME`, none alike",
         [](qsizetype size) { return everyLineAnotherPath(size).left(size); }},
        {"nested-param", "lines of 190 nested `${x-`",
         [](qsizetype size) {
             return lines(size,
                          [](int) { return times(u"${x-"_qs, 190) + u'y' + times(u"}"_qs, 190) + u'\n'; });
         }},
        {"nested-arith", "lines of 95 nested `$((1+`",
         [](qsizetype size) {
             return lines(size, [](int) {
                 return u"echo "_qs + times(u"$((1+"_qs, 95) + u'1' + times(u"))"_qs, 95) + u'\n';
             });
         }},
        {"open-parens", "lines of 190 `(` never closed",
         [](qsizetype size) { return lines(size, [](int) { return times(u"("_qs, 190) + u'\n'; }); }},
        {"open-heredocs", "lines of `cat <<FIMn`, none ended",
         [](qsizetype size) {
             return lines(size, [](int i) { return QStringLiteral("cat <<FIM%1\n").arg(i); });
         }},
        {"heredocs-one-line", "one line of `: <<a` …, bodies never given",
         [](qsizetype size) { return repeated(size, u":"_qs, u" <<a"_qs, u"\n"_qs); }},
        {"continuations", "`echo ` + one run of backslash-newlines + `x`",
         [](qsizetype size) { return repeated(size, u"echo "_qs, u"\\\n"_qs, u"x"_qs); }},
        {"many-cd", "lines of `cd pN && cp a bN`",
         [](qsizetype size) {
             return lines(size, [](int i) { return QStringLiteral("cd p%1 && cp a b%1\n").arg(i); });
         }},
        {"cd-touch", "lines of `cd pN && touch bN`",
         [](qsizetype size) {
             return lines(size, [](int i) { return QStringLiteral("cd p%1 && touch b%1\n").arg(i); });
         }},
        {"nested-braces", "lines of 60 nested `{a,`",
         [](qsizetype size) {
             return lines(size, [](int) {
                 return u"echo "_qs + times(u"{a,"_qs, 60) + u'b' + times(u"}"_qs, 60) + u'\n';
             });
         }},
        {"open-braces-word", "one word of `{a,` never closed",
         [](qsizetype size) { return repeated(size, u"echo "_qs, u"{a,"_qs, u"b"_qs); }},
        {"seq-braces", "lines of `echo {1..9999}`",
         [](qsizetype size) { return lines(size, [](int) { return u"echo {1..9999}\n"_qs; }); }},
        {"sh-c-scripts", "lines of `sh -c 'bash -c \"echo {a,b}{a,b}{a,b}; rm -r xN\"'`",
         [](qsizetype size) {
             return lines(size, [](int i) {
                 return QStringLiteral("sh -c 'bash -c \"echo {a,b}{a,b}{a,b}; rm -r x%1\"'\n").arg(i);
             });
         }},
        {"huge-word", "`echo ` + one word of `a`",
         [](qsizetype size) { return repeated(size, u"echo "_qs, u"a"_qs, QString()); }},
        {"quoted-word", "one word of `a\"b\"'c'$'d'\\e` pieces",
         [](qsizetype size) { return repeated(size, u"echo "_qs, u"a\"b\"'c'$'d'\\e"_qs, QString()); }},
        {"ansi-escapes", "`echo $'` + `\\x72\\x6d`… + `'`",
         [](qsizetype size) { return repeated(size, u"echo $'"_qs, u"\\x72\\x6d"_qs, u"'"_qs); }},
        {"env-chain", "one command of `env nice command `… + `rm -r x`",
         [](qsizetype size) { return repeated(size, QString(), u"env nice command "_qs, u"rm -r x"_qs); }},
        {"glob-words", "lines of `cp x ~/.c*nfig/*N`",
         [](qsizetype size) {
             return lines(size, [](int i) { return QStringLiteral("cp x ~/.c*nfig/*%1\n").arg(i); });
         }},
        {"git-alias-braces", "a `!` git alias of `echo {a,b}`… (11 groups) exported, then lines of `git x`",
         [](qsizetype size) {
             return repeated(size,
                             u"export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!echo "_qs +
                                 times(u"{a,b}"_qs, 11) + u"'\n"_qs,
                             u"git x\n"_qs, QString());
         }},
        {"git-alias-script", "a `!` git alias of `echo a;` × n exported, then n lines of `git x`",
         [](qsizetype size) {
             const qsizetype n = std::max<qsizetype>(1, (size - 72) / 13);
             return u"export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!"_qs +
                    times(u"echo a;"_qs, int(n)) + u"'\n"_qs + times(u"git x\n"_qs, int(n));
         }},
        {"git-config-lines", "n lines of `GIT_CONFIG=1`, then n lines of `git`",
         [](qsizetype size) {
             const int n = int(std::max<qsizetype>(1, size / 17));
             return times(u"GIT_CONFIG=1\n"_qs, n) + times(u"git\n"_qs, n);
         }},
        {"git-config-assignments", "lines of `GIT_CONFIG=1`",
         [](qsizetype size) { return lines(size, [](int) { return u"GIT_CONFIG=1\n"_qs; }); }},
        {"append-script", "lines of `echo 'echo a' >> a.sh`: one file appended to over and over",
         [](qsizetype size) { return lines(size, [](int) { return u"echo 'echo a' >> a.sh\n"_qs; }); }},
        {"append-script-run", "lines of `echo 'echo a' >> a.sh`, then `sh a.sh`",
         [](qsizetype size) {
             return lines(size - 9, [](int) { return u"echo 'echo a' >> a.sh\n"_qs; }) + u"sh a.sh\n"_qs;
         }},
        {"append-git-aliases", "lines of `printf '[alias]\\n\\taN = !git aN-1\\n' >> .git/config`",
         [](qsizetype size) {
             return lines(size, [](int i) {
                 return QStringLiteral("printf '[alias]\\n\\ta%1 = !git a%2\\n' >> .git/config\n").arg(i + 1).arg(i);
             });
         }},
        {"git-config-aliases", "lines of `git config alias.aN '!git aN-1; git aN-1'`",
         [](qsizetype size) {
             return lines(size, [](int i) {
                 return QStringLiteral("git config alias.a%1 '!git a%2; git a%2'\n").arg(i + 1).arg(i);
             });
         }},
        {"git-config-keys", "`GIT_CONFIG_COUNT=999999`, lines of `GIT_CONFIG_KEY_N=a.b`, then one `git st`",
         [](qsizetype size) {
             QString out = u"export GIT_CONFIG_COUNT=999999\n"_qs;
             for (int i = 0; out.size() + 30 < size; ++i)
                 out += QStringLiteral("GIT_CONFIG_KEY_%1=a.b\n").arg(i);
             return out + u"git st\n"_qs;
         }},
        {"alias-chain", "n lines of `alias aN='x '`, then the n aliases on one line",
         [](qsizetype size) {
             QString defs, uses;
             for (int i = 0; defs.size() + uses.size() + 24 < size; ++i) {
                 defs += QStringLiteral("alias a%1='x '\n").arg(i);
                 uses += QStringLiteral("a%1 ").arg(i);
             }
             return defs + uses + u'\n';
         }},
        {"function-loops", "`f0(){ rm -fr $1; }`, each next function a loop of three calls of the one before, "
                           "to f9, called; over and over",
         [](qsizetype size) {
             QString unit = u"f0(){ rm -fr $1; }; "_qs;
             for (int i = 1; i <= 9; ++i)
                 unit += QStringLiteral("f%1(){ for a in 1 2 3; do f%2 $a; done; }; ").arg(i).arg(i - 1);
             return repeated(size, QString(), unit + u"f9\n"_qs, QString());
         }},
        {"heredoc-sh", "lines of `cat <<EN | sh`, a body of `rm -fr xN`, `EN`",
         [](qsizetype size) {
             return lines(size,
                          [](int i) { return QStringLiteral("cat <<E%1 | sh\nrm -fr x%1\nE%1\n").arg(i); });
         }},
        {"function-doubling", "`f0(){ rm -fr x; }`, 30 functions that each call the one before twice, "
                              "f30 called; over and over",
         [](qsizetype size) {
             QString unit = u"f0(){ rm -fr x; }\n"_qs;
             for (int i = 1; i <= 30; ++i)
                 unit += QStringLiteral("f%1(){ f%2; f%2; }\n").arg(i).arg(i - 1);
             return repeated(size, QString(), unit + u"f30\n"_qs, QString());
         }},
        {"value-doubling", "`a=a`, 30 lines of `a=${a//a/aa}`, `echo $a`; over and over",
         [](qsizetype size) {
             return repeated(size, QString(), u"a=a\n"_qs + times(u"a=${a//a/aa}\n"_qs, 30) + u"echo $a\n"_qs,
                             QString());
         }},
        {"alias-doubling", "`alias a0='rm -fr x'`, 25 aliases `aN=\"aN-1;aN-1\"`, a25 used; over and over",
         [](qsizetype size) {
             QString unit = u"alias a0='rm -fr x'\n"_qs;
             for (int i = 1; i <= 25; ++i)
                 unit += QStringLiteral("alias a%1=\"a%2;a%2\"\n").arg(i).arg(i - 1);
             return repeated(size, QString(), unit + u"a25\n"_qs, QString());
         }},
        {"git-filters", "`.gitattributes` written, then one git of `-c filter.fN.clean='rm -fr xN' -c "
                        "filter.fN.smudge=…` × n, `add .`",
         [](qsizetype size) {
             QString out = u"echo '* filter=f0' > .gitattributes\ngit"_qs;
             for (int i = 0; out.size() + 80 < size; ++i)
                 out += QStringLiteral(" -c filter.f%1.clean='rm -fr x%1' -c filter.f%1.smudge='rm -fr y%1'").arg(i);
             return out + u" add .\n"_qs;
         }},
        {"make-doubling", "a Makefile written whose 30 variables each hold the one before twice, its recipe "
                          "the last, then `make t F=-x`; over and over",
         [](qsizetype size) {
             QString unit = u"cat > Makefile <<'E'\nV0 = rm -fr x $(F)\n"_qs;
             for (int i = 1; i <= 30; ++i)
                 unit += QStringLiteral("V%1 = $(V%2) $(V%2)\n").arg(i).arg(i - 1);
             return repeated(size, QString(), unit + u"t:\n\t$(V30)\nE\nmake t F=-x\n"_qs, QString());
         }},
        {"make-itself", "a Makefile written whose recipe makes itself twice, `make t F=-x`; over and over",
         [](qsizetype size) {
             return repeated(size, QString(),
                             u"cat > Makefile <<'E'\nt:\n\trm -fr x $(F); make t F=$(F)x; make t F=$(F)y\nE\n"
                             "make t F=-x\n"_qs,
                             QString());
         }},
        {"nested-if", "`if true; then ` nested n deep around `ls`",
         [](qsizetype size) {
             const int n = int(std::max<qsizetype>(1, (size - 2) / 18));
             return times(u"if true; then "_qs, n) + u"ls"_qs + times(u"; fi"_qs, n);
         }},
    };
    return list;
}

const Shape* shapeNamed(const std::string& name)
{
    for (const Shape& s : shapes()) {
        if (name == s.name)
            return &s;
    }
    return nullptr;
}

struct Size
{
    const char* label;
    qsizetype chars;
};

const std::vector<Size> kSizes{{"1 KB", 1000},     {"2 KB", 2000},        {"16 KB", 16000},
                               {"64 KB", 64000}, {"1 MB", 1000000}, {"5 MB", 5000000}};

std::optional<Size> sizeNamed(const std::string& text)
{
    std::string t;
    for (char c : text) {
        if (c != ' ')
            t += char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!t.empty() && t.back() == 'B')
        t.pop_back();
    for (const Size& s : kSizes) {
        std::string label;
        for (const char* c = s.label; *c; ++c) {
            if (*c != ' ')
                label += *c;
        }
        label.pop_back();
        if (t == label)
            return s;
    }
    char* end = nullptr;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    if (end && *end == '\0' && n > 0)
        return Size{nullptr, qsizetype(n)};
    return std::nullopt;
}

// ---- one measurement, in a process of its own ----

// The process's peak resident memory so far, in kB.
long peakKb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    long kb = -1;
    if (!f)
        return kb;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

void report(const char* key, double value)
{
    std::printf("%s=%.3f\n", key, value);
    std::fflush(stdout);
}

QJsonObject permissionPrompt(const QString& id, const QJsonObject& input)
{
    return QJsonObject{{"type", "control_request"},
                       {"request_id", id},
                       {"request", QJsonObject{{"subtype", "can_use_tool"},
                                               {"tool_name", "Bash"},
                                               {"tool_use_id", id},
                                               {"input", input}}}};
}

// Runs the event loop until `done` holds; the GUI thread's work meanwhile (from each wake-up to
// the next wait) is added to `busy`, the longest piece kept in `longest`.
void spinCounting(const std::function<bool()>& done, double* busy, double* longest)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    double awake = nowMs();
    const auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awake = nowMs(); });
    const auto b = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        const double piece = nowMs() - awake;
        *busy += piece;
        *longest = std::max(*longest, piece);
        awake = nowMs();
    });
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double piece = nowMs() - awake;
    *busy += piece;
    *longest = std::max(*longest, piece);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

// The GUI thread's part, on the real model: the permission prompt handed to it as the engine's
// event; a small call is judged there and then, a large one on a worker whose answer comes back
// on a later turn of the event loop.
int childGui(const QString& text, bool handOffOnly)
{
    ChatScript script;
    script.signInNow();
    const double signInBy = nowMs() + 10000;
    while (!script.vm()->isAuthenticated() && nowMs() < signInBy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!script.vm()->isAuthenticated()) {
        std::fprintf(stderr, "the scripted sign-in did not finish\n");
        return 2;
    }
    ChatViewModel* vm = script.vm();
    const auto answered = [&](qsizetype answers) {
        return vm->pending().has_value() || script.responses().size() > answers;
    };
    // Once with a call that asks nothing, so that what is made once per process is made.
    vm->handleEvent(permissionPrompt(u"warm"_qs, command(u"ls"_qs)));
    double unused = 0;
    spinCounting([&] { return answered(0); }, &unused, &unused);

    const QJsonObject prompt = permissionPrompt(u"big"_qs, command(text));
    const double t0 = nowMs();
    vm->handleEvent(prompt);
    const double handled = nowMs() - t0;
    const bool inline_ = answered(1);
    report("gui_inline", inline_ ? 1 : 0);
    report("gui_handed_ms", handled);
    // Its verdict is known to run past the cap: only the hand-off is of interest.
    if (!inline_ && handOffOnly) {
        report("hand_off_only", 1);
        return 0;
    }
    double busy = handled, longest = handled;
    spinCounting([&] { return answered(1); }, &busy, &longest);
    report("gui_answered_ms", nowMs() - t0);
    report("gui_ms", busy);
    report("gui_longest_ms", longest);
    report("held", vm->pending().has_value() ? 1 : 0);
    return 0;
}

int child(const std::string& kind, const Shape& shape, qsizetype size, int capS, bool handOffOnly)
{
    // The cap on time, should the parent not be there to enforce it.
    alarm(unsigned(capS + 5));
    const QString text = shape.make(size);
    report("chars", double(text.size()));
    if (kind == "gui")
        return childGui(text, handOffOnly);
    const QJsonObject input = command(text);
    // What is made once per process (the tables, the settings' places) is made before the clock runs.
    (void)ApprovalGate::examine(u"Bash"_qs, command(u"ls -la"_qs));
    const ApprovalGate::Places places = ApprovalGate::Places::current();
    report("base_kb", double(peakKb()));
    // One reading, timed; a short one is run up to five times and its median kept, since a loaded
    // machine stretches a single short run.
    bool ask = false;
    qsizetype reasons = -1;
    const auto once = [&] {
        const double t0 = nowMs(), c0 = processCpuMs();
        if (kind == "verdict") {
            ask = ApprovalGate::verdict(u"Bash"_qs, input, places).ask;
        } else {
            const ApprovalGate::Examined e = ApprovalGate::examine(u"Bash"_qs, input, places);
            ask = e.verdict.ask;
            reasons = e.reasons.size();
        }
        return std::pair{nowMs() - t0, processCpuMs() - c0};
    };
    std::vector<std::pair<double, double>> runs{once()};
    report("first_ms", runs.front().first);
    double spent = runs.front().first;
    while (runs.front().first < 200 && runs.size() < 5 && spent < 1000) {
        runs.push_back(once());
        spent += runs.back().first;
    }
    std::sort(runs.begin(), runs.end());
    const auto& median = runs[runs.size() / 2];
    report("runs", double(runs.size()));
    report("ms", median.first);
    report("cpu_ms", median.second);
    report("ask", ask ? 1 : 0);
    if (reasons >= 0)
        report("reasons", double(reasons));
    report("peak_kb", double(peakKb()));
    return 0;
}

// ---- the table ----

struct Outcome
{
    bool ran = false; // the child was started
    bool overTime = false;
    bool overMemory = false;
    bool failed = false; // ended otherwise without its figures
    long maxRssKb = 0;   // from wait4, also for a killed child
    double wallMs = 0;   // from start to end, as the parent saw it
    std::map<std::string, double> values;

    bool has(const char* key) const { return values.count(key) > 0; }
    double at(const char* key) const { return values.count(key) ? values.at(key) : NAN; }
};

long rssKb(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    long kb = 0;
    if (!f)
        return kb;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

struct Caps
{
    int seconds = 60;
    long megabytes = 3072;
};

// This program run again for one measurement; killed past the caps.
Outcome runChild(const std::string& kind, const Shape& shape, qsizetype size, const Caps& caps,
                 bool showErrors, bool handOffOnly = false)
{
    Outcome out;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    const std::string shapeArg = std::string("--shape=") + shape.name;
    const std::string sizeArg = "--size=" + std::to_string(size);
    const std::string kindArg = "--child=" + kind;
    const std::string capArg = "--cap-s=" + std::to_string(caps.seconds);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!showErrors) {
            // Qt's warnings (one per failed match, the whole pattern in each) would flood the table.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
        }
        // The kernel ends it too past four times the cap in processor time (the reading may use a
        // second thread, so the wall clock, watched here, is the cap that counts).
        rlimit cpu{rlim_t(caps.seconds * 4 + 2), rlim_t(caps.seconds * 4 + 4)};
        setrlimit(RLIMIT_CPU, &cpu);
        char* argv[] = {const_cast<char*>("bench_approval_gate"),
                        const_cast<char*>(kindArg.c_str()),
                        const_cast<char*>(shapeArg.c_str()),
                        const_cast<char*>(sizeArg.c_str()),
                        const_cast<char*>(capArg.c_str()),
                        handOffOnly ? const_cast<char*>("--hand-off-only") : nullptr,
                        nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    out.ran = true;
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string received;
    const double deadline = start + caps.seconds * 1000.0;
    bool open = true;
    int status = 0;
    rusage ru{};
    bool reaped = false;
    while (!reaped) {
        pollfd p{fds[0], POLLIN, 0};
        poll(&p, open ? 1 : 0, 10);
        if (open) {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0) {
                    received.append(buf, size_t(n));
                    continue;
                }
                if (n == 0)
                    open = false;
                break;
            }
        }
        const pid_t done = wait4(pid, &status, WNOHANG, &ru);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (!out.overTime && !out.overMemory) {
            if (rssKb(pid) > caps.megabytes * 1024) {
                out.overMemory = true;
                kill(pid, SIGKILL);
            } else if (nowMs() > deadline) {
                out.overTime = true;
                kill(pid, SIGKILL);
            }
        }
    }
    // What was written before the end.
    for (;;) {
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        received.append(buf, size_t(n));
    }
    close(fds[0]);
    out.wallMs = nowMs() - start;
    out.maxRssKb = ru.ru_maxrss;
    if (WIFSIGNALED(status) && !out.overTime && !out.overMemory) {
        const int sig = WTERMSIG(status);
        if (sig == SIGALRM || sig == SIGXCPU)
            out.overTime = true;
        else
            out.failed = true;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        out.failed = true;
    }
    size_t from = 0;
    while (from < received.size()) {
        size_t end = received.find('\n', from);
        if (end == std::string::npos)
            end = received.size();
        const std::string line = received.substr(from, end - from);
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out.values[line.substr(0, eq)] = std::strtod(line.c_str() + eq + 1, nullptr);
        from = end + 1;
    }
    return out;
}

std::string formatMs(double ms)
{
    char buf[64];
    if (std::isnan(ms))
        return "—";
    if (ms < 1)
        std::snprintf(buf, sizeof buf, "%.2f ms", ms);
    else if (ms < 100)
        std::snprintf(buf, sizeof buf, "%.1f ms", ms);
    else if (ms < 10000)
        std::snprintf(buf, sizeof buf, "%.0f ms", ms);
    else
        std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000);
    return buf;
}

std::string formatKb(double kb)
{
    char buf[64];
    if (kb >= 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.2f GB", kb / 1024 / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.0f MB", kb / 1024);
    return buf;
}

std::string overTime(const Caps& caps)
{
    return "over " + std::to_string(caps.seconds) + " s";
}

std::string overMemory(const Caps& caps)
{
    return caps.megabytes % 1024 == 0 ? "over " + std::to_string(caps.megabytes / 1024) + " GB"
                                      : "over " + std::to_string(caps.megabytes) + " MB";
}

// The time of a verdict or examine child, or why there is none.
std::string timeCell(const Outcome& o, const Caps& caps)
{
    if (!o.ran)
        return "—";
    if (o.overTime)
        return overTime(caps);
    if (o.overMemory)
        return overMemory(caps) + " (after " + formatMs(o.wallMs) + ")";
    if (o.failed || !o.has("ms"))
        return "failed";
    // The processor time beside it: a loaded machine stretches the wall time; the reading may use
    // a second thread, so it can also be the larger.
    // The processor clock of a short run reads too coarsely to tell anything.
    if (o.at("ms") < 10)
        return formatMs(o.at("ms"));
    return formatMs(o.at("ms")) + " (cpu " + formatMs(o.at("cpu_ms")) + ")";
}

std::string memoryCell(const Outcome& o, const Caps& caps)
{
    if (!o.ran)
        return "—";
    if (o.overMemory)
        return overMemory(caps);
    if (o.has("peak_kb"))
        return formatKb(o.at("peak_kb"));
    // Killed for its time: as much as it held by then.
    if (o.maxRssKb > 0)
        return "≥ " + formatKb(double(o.maxRssKb)) + (o.overTime ? " (cut)" : "");
    return "—";
}

// `verdictPast` says why only the hand-off was timed, when it was.
std::string guiCell(const Outcome& o, const Caps& caps, const std::string& verdictPast)
{
    if (!o.ran)
        return "—";
    const bool inline_ = o.at("gui_inline") == 1;
    if (o.has("gui_ms"))
        return formatMs(o.at("gui_ms")) +
               (inline_ ? std::string(" (inline)")
                        : " (worker; hand-off " + formatMs(o.at("gui_handed_ms")) + ", longest piece " +
                              formatMs(o.at("gui_longest_ms")) + ")");
    // Killed before the call was answered: inline, the GUI thread was in the gate all along; on a
    // worker, it had handed the call off and waited.
    if (o.has("gui_handed_ms") && !inline_)
        return formatMs(o.at("gui_handed_ms")) + " (worker; its verdict " +
               (o.at("hand_off_only") == 1 ? verdictPast
                : o.overTime               ? overTime(caps)
                : o.overMemory             ? overMemory(caps)
                                           : std::string("failed")) +
               ")";
    if (o.overTime)
        return overTime(caps) + " (inline)";
    if (o.overMemory)
        return overMemory(caps);
    return "failed";
}

struct Options
{
    std::vector<const Shape*> shapes;
    std::vector<Size> sizes;
    Caps caps;
    // Past a cap at one size, the larger sizes of that shape are not run. Off by default: a shape's
    // cost need not grow with its size (a regular expression's match limit ends a longer pattern's
    // match sooner).
    bool skip = false;
    bool gui = true;
    bool examine = true;
    bool showErrors = false;
};

int table(const Options& opt)
{
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("approval gate, hostile shapes: caps %d s and %s per process; the app reads a call inline "
                "on the GUI thread up to %lld characters (ChatViewModel::kGateInlineChars); load %.1f %.1f "
                "%.1f on %ld processors\n\n",
                opt.caps.seconds, overMemory(opt.caps).substr(5).c_str(),
                (long long)ChatViewModel::kGateInlineChars, load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
    struct Row
    {
        std::string shape, size, verdict, examine, memory, gui, note;
    };
    std::vector<Row> rows;
    for (const Shape* shape : opt.shapes) {
        // The size at which each kind first went past a cap.
        std::map<std::string, std::string> past;
        for (const Size& size : opt.sizes) {
            const std::string sizeLabel =
                size.label ? size.label : std::to_string((long long)size.chars) + " chars";
            Row row{shape->name, sizeLabel, {}, "—", {}, "—", {}};
            // `key` names what a cap carries over to the larger sizes: the kind, and for the GUI
            // thread its path (a cap reached inline says nothing of the hand-off to a worker).
            auto run = [&](const std::string& kind, const std::string& key,
                           bool handOffOnly = false) -> Outcome {
                if (past.count(key)) {
                    Outcome skipped;
                    return skipped;
                }
                Outcome o = runChild(kind, *shape, size.chars, opt.caps, opt.showErrors, handOffOnly);
                if (opt.skip && (o.overTime || o.overMemory))
                    past[key] = sizeLabel;
                return o;
            };
            const auto skippedCell = [&](const std::string& kind, const std::string& cell) {
                return past.count(kind) && past[kind] != sizeLabel ? "(past a cap at " + past[kind] + ")"
                                                                   : cell;
            };
            const Outcome v = run("verdict", "verdict");
            row.verdict = skippedCell("verdict", timeCell(v, opt.caps));
            row.memory = skippedCell("verdict", memoryCell(v, opt.caps));
            // The verdict went past the time cap here, or (with --skip) at a smaller size.
            const bool verdictPast = v.overTime || (!v.ran && past.count("verdict"));
            const std::string verdictPastCell = v.overTime ? overTime(opt.caps)
                                                : past.count("verdict")
                                                    ? "(past a cap at " + past.at("verdict") + ")"
                                                    : std::string();
            if (opt.examine) {
                // The whole reading holds the verdict's: past the cap there, it is past it here.
                row.examine = verdictPast
                                  ? verdictPastCell + (v.overTime ? " (as the verdict)" : "")
                                  : skippedCell("examine", timeCell(run("examine", "examine"), opt.caps));
            }
            if (opt.gui) {
                // The model's rule: the characters of the input's keys and string values.
                const qsizetype chars = shape->make(size.chars).size() + qsizetype(std::strlen("command"));
                const bool inline_ = chars <= ChatViewModel::kGateInlineChars;
                const std::string key = inline_ ? "gui inline" : "gui worker";
                // Inline, the GUI thread reads the whole call: past the verdict's cap, past it there
                // too. On a worker whose verdict is known to pass the cap, only the hand-off is timed.
                if (verdictPast && inline_)
                    row.gui = verdictPastCell + (v.overTime ? " (inline, as the verdict)" : "");
                else
                    row.gui =
                        skippedCell(key, guiCell(run("gui", key, verdictPast), opt.caps, verdictPastCell));
            }
            if (v.has("ask"))
                row.note = v.at("ask") == 1 ? "asks" : "asks nothing";
            std::fprintf(stderr, "%-20s %-6s verdict %-22s examine %-28s memory %-12s GUI %s %s\n",
                         row.shape.c_str(), row.size.c_str(), row.verdict.c_str(), row.examine.c_str(),
                         row.memory.c_str(), row.gui.c_str(), row.note.c_str());
            rows.push_back(row);
        }
    }
    std::printf("| shape | size | verdict time | examine time | peak memory | GUI-thread time | verdict |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.shape.c_str(), r.size.c_str(),
                    r.verdict.c_str(), r.examine.c_str(), r.memory.c_str(), r.gui.c_str(), r.note.c_str());
    std::printf("\nshapes:\n");
    for (const Shape* s : opt.shapes)
        std::printf("- %s: %s\n", s->name, s->what);
    std::printf("\nTimes are wall-clock (the process's processor time, all threads, beside them), each in a "
                "process of its own (the verdict and examine times the median of up to "
                "five runs when one takes under 200 ms); peak memory is that process's VmHWM "
                "after the verdict (Qt, the text and its JSON copy included). GUI-thread time: the real "
                "ChatViewModel handed the permission prompt, its GUI thread's work until the call is held or "
                "let through.\n\n");
    return 0;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= s.size()) {
        size_t end = s.find(',', from);
        if (end == std::string::npos)
            end = s.size();
        if (end > from)
            out.push_back(s.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string childKind;
    Options opt;
    bool gbench = false, quick = false, list = false, capGiven = false, handOffOnly = false;
    std::vector<std::string> shapeNames, sizeNames;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (startsWith(a, "--benchmark_") || a == "--gbench")
            gbench = true;
        else if (startsWith(a, "--child="))
            childKind = a.substr(8);
        else if (startsWith(a, "--shape="))
            shapeNames = splitList(a.substr(8));
        else if (startsWith(a, "--size="))
            sizeNames = splitList(a.substr(7));
        else if (startsWith(a, "--cap-s=")) {
            opt.caps.seconds = std::max(1, std::atoi(a.c_str() + 8));
            capGiven = true;
        } else if (startsWith(a, "--cap-mb="))
            opt.caps.megabytes = std::max(64L, std::atol(a.c_str() + 9));
        else if (a == "--quick")
            quick = true;
        else if (a == "--skip")
            opt.skip = true;
        else if (a == "--no-gui")
            opt.gui = false;
        else if (a == "--no-examine")
            opt.examine = false;
        else if (a == "--show-errors")
            opt.showErrors = true;
        else if (a == "--list")
            list = true;
        else if (a == "--hand-off-only")
            handOffOnly = true;
        else {
            std::fprintf(stderr,
                         "unknown argument %s (--quick, --shape=A,B, --size=1K,2K,16K,64K,1M,5M or a number of "
                         "characters, --cap-s=N, --cap-mb=N, --skip, --no-gui, --no-examine, --show-errors, "
                         "--list, --gbench)\n",
                         a.c_str());
            return 2;
        }
    }

    if (gbench) {
        QCoreApplication app(argc, argv);
        std::vector<char*> args{argv[0]};
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--gbench") != 0)
                args.push_back(argv[i]);
        }
        int n = int(args.size());
        benchmark::Initialize(&n, args.data());
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    if (list) {
        for (const Shape& s : shapes())
            std::printf("%-20s %s\n", s.name, s.what);
        return 0;
    }
    for (const std::string& name : shapeNames) {
        const Shape* s = shapeNamed(name);
        if (!s) {
            std::fprintf(stderr, "no shape %s (--list names them)\n", name.c_str());
            return 2;
        }
        opt.shapes.push_back(s);
    }
    if (opt.shapes.empty()) {
        for (const Shape& s : shapes())
            opt.shapes.push_back(&s);
    }
    for (const std::string& name : sizeNames) {
        const std::optional<Size> s = sizeNamed(name);
        if (!s) {
            std::fprintf(stderr, "no size %s (1K, 2K, 16K, 64K, 1M, 5M or a number of characters)\n",
                         name.c_str());
            return 2;
        }
        opt.sizes.push_back(*s);
    }
    if (opt.sizes.empty())
        opt.sizes = quick ? std::vector<Size>(kSizes.begin(), kSizes.begin() + 4) : kSizes;
    if (quick && !capGiven)
        opt.caps.seconds = 10;

    if (!childKind.empty()) {
        if (opt.shapes.size() != 1 || opt.sizes.size() != 1)
            return 2;
        if (childKind == "gui") {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication app(argc, argv);
            return child(childKind, *opt.shapes.front(), opt.sizes.front().chars, opt.caps.seconds,
                         handOffOnly);
        }
        QCoreApplication app(argc, argv);
        return child(childKind, *opt.shapes.front(), opt.sizes.front().chars, opt.caps.seconds, handOffOnly);
    }
    QCoreApplication app(argc, argv);
    return table(opt);
}
