// The scripts a command hands to a shell, by the road it takes: a shell's "-c" script or its
// standard input (here-strings, here-document bodies, what the command piped into it writes);
// eval's words, a file source reads and a trap's action, read in the same shell; the makefile make
// reads on its standard input. A file the text wrote is read where it is written (Reader::writtenScripts), not
// where it runs. The programs that pass a script on are in ShellGivenPrograms.cpp.
#include "ShellGiven.h"

#include <algorithm>
#include <utility>

namespace ApprovalGate::shell {

namespace {

// The paths by which a shell or "source" is told to read its standard input.
bool standardInput(const QString& path)
{
    return path == u"/dev/stdin" || path == u"/dev/fd/0" || path == u"/proc/self/fd/0";
}

} // namespace

void appendQuoted(QString& text, const QString& word)
{
    text += u'\'';
    for (const QChar c : word) {
        if (c == u'\'')
            text += QLatin1StringView("'\\''");
        else
            text += c;
    }
    text += u'\'';
}

QStringView Given::baseName(const QString& word)
{
    return QStringView(word).mid(word.lastIndexOf(u'/') + 1);
}

bool Given::isShell(QStringView name)
{
    static const QLatin1StringView kShells[] = {
        QLatin1StringView("sh"),   QLatin1StringView("bash"),  QLatin1StringView("rbash"), QLatin1StringView("dash"),
        QLatin1StringView("zsh"),  QLatin1StringView("ksh"),   QLatin1StringView("ksh93"), QLatin1StringView("mksh"),
        QLatin1StringView("lksh"), QLatin1StringView("pdksh"), QLatin1StringView("oksh"),  QLatin1StringView("yash"),
        QLatin1StringView("posh"), QLatin1StringView("ash"),   QLatin1StringView("hush")};
    return std::any_of(std::begin(kShells), std::end(kShells),
                       [&](QLatin1StringView shell) {
                           return name.size() == shell.size() && name.front() == QLatin1Char(shell.front()) &&
                                  name == shell;
                       });
}

Value Given::parametersFrom(const QList<ShellWord>& words, qsizetype from)
{
    Value out;
    for (qsizetype k = from; k < words.size(); ++k) {
        out.items << words[k].text;
        out.open = out.open || words[k].open;
    }
    return out.open ? openValue() : out;
}

void Given::addWord(const ShellWord& word)
{
    if (!word.text.isEmpty())
        into.append({word.text, word.at, word.end});
}


void Given::run()
{
    const ShellCommand& c = commands[index];
    bool appends = false;
    const qsizetype program = programIndex(c, &appends);
    given(c.words, program, appends, 0);
}

void Given::given(const QList<ShellWord>& words, qsizetype program, bool appends, int hops)
{
    if (program >= words.size())
        return;
    const QStringView name = baseName(words[program].text);
    if (isShell(name)) {
        shellRun(words, program, name, appends);
    } else if (name == u"busybox") {
        busybox(words, program, appends);
    } else if (name == u"eval") {
        eval(words, program);
    } else if (name == u"trap") {
        trap(words, program);
    } else if (name == u"su" || name == u"runuser") {
        su(words, program + 1);
    } else if (name == u"flock") {
        if (hops < kMaxHops)
            flock(words, program + 1, hops);
    } else if (name == u"find") {
        if (hops < kMaxHops)
            find(words, program + 1, hops);
    } else if (name == u"source" || name == u".") {
        source(words, program);
    } else if (name == u"make" || name == u"gmake") {
        make(words, program);
    } else {
        unknown(words, program, hops);
    }
}

// A shell run by name: sh, dash and ash read as dash does.
void Given::shellRun(const QList<ShellWord>& words, qsizetype program, QStringView name, bool appends)
{
    const qsizetype before = into.size();
    shell(words, program + 1, appends);
    if (name == u"sh" || name == u"dash" || name == u"ash")
        asPosix(into, before);
}

// "busybox sh …": busybox's shell is ash, which reads as dash does.
void Given::busybox(const QList<ShellWord>& words, qsizetype program, bool appends)
{
    const qsizetype before = into.size();
    if (program + 1 < words.size() && isShell(baseName(words[program + 1].text)))
        shell(words, program + 2, appends);
    asPosix(into, before);
}

// A shell's options from `i`: "-c" (also grouped, "-ec"), "-s", "-o opt" and "+o opt" (and
// bash's -O, +O, --rcfile, --init-file) with their value; "--" or "-" ends them. The script of
// "-c" is the first operand; without "-c", a shell with "-s", no operand or /dev/stdin reads
// its standard input.
void Given::shell(const QList<ShellWord>& words, qsizetype i, bool appends)
{
    bool command = false;
    bool fromInput = false;
    while (i < words.size()) {
        const QString& w = words[i].text;
        if (w == u"--" || w == u"-") {
            ++i;
            break;
        }
        if (w.size() < 2 || (w[0] != u'-' && w[0] != u'+'))
            break;
        ++i;
        if (w.startsWith(u"--")) {
            if ((w == u"--rcfile" || w == u"--init-file") && i < words.size())
                ++i;
            continue;
        }
        for (qsizetype j = 1; j < w.size(); ++j) {
            const char16_t c = w[j].unicode();
            if (c == u'c')
                command = true;
            else if (c == u's')
                fromInput = true;
            else if ((c == u'o' || c == u'O') && i < words.size())
                ++i;
        }
    }
    const bool operand = i < words.size();
    if (command) {
        commandOption(words, i, operand, appends);
    } else if (!operand || fromInput || standardInput(words[i].text)) {
        standardInputShell(words, i, fromInput, operand);
    } else if (words[i].text.startsWith(u"<(")) {
        // "bash <(…)": the script is what the process substitution writes, run as a script file
        // is, with the words after it as its parameters.
        const qsizetype before = into.size();
        fileScripts(words[i]);
        const Value parameters = parametersFrom(words, i + 1);
        for (qsizetype k = before; k < into.size(); ++k)
            into[k].parameters = parameters;
    }
}

// "sh -c SCRIPT $0 $1 …": the first operand, with the words after $0 as its parameters; xargs adds
// words only a run knows.
void Given::commandOption(const QList<ShellWord>& words, qsizetype i, bool operand, bool appends)
{
    if (operand) {
        const qsizetype before = into.size();
        addWord(words[i]);
        if (into.size() > before && !appends)
            into.back().parameters = parametersFrom(words, i + 2);
    }
    // xargs hands the shell what it reads, as the script itself when none is given, or
    // put in place of a replace string.
    if (appends)
        standardInputScripts();
}

// A shell that reads its standard input: "bash -s A B", "bash /dev/stdin A B" (what follows are
// its parameters), or a shell with no operand.
void Given::standardInputShell(const QList<ShellWord>& words, qsizetype i, bool fromInput, bool operand)
{
    const qsizetype before = into.size();
    standardInputScripts();
    const Value parameters = fromInput ? parametersFrom(words, i)
                             : operand  ? parametersFrom(words, i + 1)
                                        : Value();
    for (qsizetype k = before; k < into.size(); ++k)
        into[k].parameters = parameters;
}

// What the command reads on its standard input: the texts fed to it (here-documents,
// here-strings, what the commands before it in a pipeline write into it).
void Given::standardInputScripts()
{
    for (const ShellWord& fed : commands[index].fed)
        addWord(fed);
}

// make: the makefile it reads on its standard input ("-f -", "-f /dev/stdin"); and where its
// command line gives variables ("make c F=-rf"), each file the text wrote that may be a makefile,
// its recipes read again with them (read where it was written, they stood for what the makefile
// gives them).
void Given::make(const QList<ShellWord>& words, qsizetype program)
{
    QHash<QString, QString> given;
    bool input = false;
    for (qsizetype i = program + 1; i < words.size(); ++i) {
        const QString& w = words[i].text;
        std::optional<QString> file;
        const auto next = [&] { return i + 1 < words.size() ? std::optional<QString>(words[++i].text) : std::nullopt; };
        if (w == u"-f" || w == u"--file" || w == u"--makefile") {
            file = next();
        } else if (w.startsWith(QLatin1StringView("--file=")) || w.startsWith(QLatin1StringView("--makefile="))) {
            file = w.mid(w.indexOf(u'=') + 1);
        } else if (w.size() > 1 && w.startsWith(u'-') && !w.startsWith(QLatin1StringView("--"))) {
            // Short options grouped: the first that takes a value takes the rest of the word.
            for (qsizetype k = 1; k < w.size(); ++k) {
                if (!QStringView(u"CfIoW").contains(w[k]))
                    continue;
                const std::optional<QString> value = k + 1 < w.size() ? std::optional<QString>(w.mid(k + 1)) : next();
                if (w[k] == u'f')
                    file = value;
                break;
            }
        } else if (const qsizetype eq = w.indexOf(u'='); eq > 0 && !w.startsWith(u'-')) {
            given.insert(w.left(eq), w.mid(eq + 1));
        }
        input = input || (file && (*file == u"-" || standardInput(*file)));
    }
    // make's variables from its environment, under the makefile's own: what the shell exported,
    // and what the command sets for it.
    QHash<QString, QString> environment;
    if (env) {
        for (auto v = env->variables.cbegin(); v != env->variables.cend(); ++v) {
            for (const Value& value : v->values) {
                if (v->exported && !value.open && value.items.size() == 1 && !environment.contains(v.key()))
                    environment.insert(v.key(), value.items.front());
            }
        }
    }
    for (const ShellWord& a : commands[index].assignments) {
        if (const qsizetype eq = a.text.indexOf(u'='); eq > 0 && !a.open)
            environment.insert(a.text.left(eq), a.text.mid(eq + 1));
    }
    const qsizetype before = into.size();
    if (input) {
        standardInputScripts();
        for (qsizetype k = before; k < into.size(); ++k)
            into[k].text = recipeLines(into[k].text, given, environment);
    }
    // A make a recipe runs (a script nested two deep) does not read them again: a recipe that
    // makes itself would read them over and over.
    const bool nested = budget && budget->scripts >= 2;
    if ((!given.isEmpty() || !environment.isEmpty()) && env && !words.isEmpty() && !nested) {
        for (auto f = env->files.cbegin(); f != env->files.cend(); ++f) {
            for (const Value& v : *f) {
                const QString text = v.items.isEmpty() ? QString() : v.items.front();
                if (budget && !budget->scan(text.size()))
                    return;
                if (makefileLike(text))
                    into.append({recipeLines(text, given, environment, budget), words[program].at, words.back().end});
            }
        }
    }
    for (qsizetype k = before; k < into.size(); ++k)
        into[k].posix = true;
}

// sh here is dash, which has no $'…' or $"…" quoting: there "$'x'" is a "$" and a quoted
// "x". Nor has it a "time" reserved word: there "time" runs the program of that name, which
// runs the words after its options, nor brace expansion; its echo decodes escapes, and its
// printf fewer than bash's; a descriptor is one digit. The scripts from `from` on are read that
// way too.
void Given::asPosix(QList<GivenScript>& into, qsizetype from)
{
    for (qsizetype k = from, n = into.size(); k < n; ++k) {
        GivenScript posix = into[k];
        const bool quoting =
            posix.text.contains(QLatin1String("$'")) || posix.text.contains(QLatin1String("$\""));
        const bool timed = timeAsProgram(posix.text);
        // Brace words, and an echo or printf (however quoted) with escapes to decode.
        const bool braces = posix.text.contains(u'{') &&
                            (posix.text.contains(u',') || posix.text.contains(QLatin1String("..")));
        bool escapes = false;
        if (posix.text.contains(u'\\')) {
            QString bare = posix.text;
            bare.removeIf([](QChar c) { return c == u'"' || c == u'\'' || c == u'\\'; });
            escapes = bare.contains(QLatin1String("echo")) || bare.contains(QLatin1String("printf"));
        }
        // dash takes one digit alone before < or > for a descriptor: "32>f" is the word 32 there.
        bool descriptors = false;
        for (qsizetype i = 2; i < posix.text.size() && !descriptors; ++i) {
            const QChar c = posix.text[i];
            descriptors = (c == u'<' || c == u'>') &&
                          (posix.text[i - 1] == u'}' || (posix.text[i - 1].isDigit() && posix.text[i - 2].isDigit()));
        }
        if (!quoting && !timed && !braces && !escapes && !descriptors)
            continue;
        posix.posix = true;
        into.append(posix);
    }
}

// Each "time" that stands as a word of its own is written "\time", which bash too takes for
// the program; whether there was one.
bool Given::timeAsProgram(QString& text)
{
    const auto bounds = [](QChar c, QStringView set) { return set.contains(c); };
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(QLatin1String("time")); i >= 0;
         i = text.indexOf(QLatin1String("time"), i + 4)) {
        if ((i == 0 || bounds(text[i - 1], u" \t\n;&|()!")) &&
            (i + 4 == text.size() || bounds(text[i + 4], u" \t\n;&|()") ||
             QStringView(text).mid(i + 4).startsWith(u"\\\n"))) {
            out.append(QStringView(text).mid(copied, i - copied)).append(u'\\');
            copied = i;
        }
    }
    if (copied == 0 && out.isEmpty())
        return false;
    out.append(QStringView(text).mid(copied));
    text = std::move(out);
    return true;
}

// eval [--] WORDS: the words joined by blanks.
void Given::eval(const QList<ShellWord>& words, qsizetype program)
{
    qsizetype from = program + 1;
    if (from < words.size() && words[from].text == u"--")
        ++from;
    const qsizetype before = into.size();
    if (from < words.size()) {
        QStringList joined;
        for (qsizetype i = from; i < words.size(); ++i)
            joined << words[i].text;
        addWord(ShellWord{joined.join(u' '), words[from].at, words.back().end});
    }
    sameShell(before, std::nullopt);
}

// source FILE ARGS (and "."): the file the text wrote, or the standard input, run with the words
// after it as its positional parameters. The file's table programs asked where it was written;
// read again here, what it leaves in the shell (its variables, functions, aliases) holds after.
void Given::source(const QList<ShellWord>& words, qsizetype program)
{
    if (program + 1 >= words.size())
        return;
    const qsizetype before = into.size();
    if (standardInput(words[program + 1].text))
        standardInputScripts();
    else
        fileScripts(words[program + 1]);
    sameShell(before, parametersFrom(words, program + 2));
}

// What the file `path` names holds, where the text wrote it (a process substitution's output
// among them): each text it may hold, and one lost where the reader let go of what it holds.
void Given::fileScripts(const ShellWord& path)
{
    if (!env)
        return;
    for (const QString& key : writtenFiles(path.text, *env, home, budget)) {
        GivenScript lost{QString(), path.at, path.end};
        lost.lost = env->lostFiles.contains(key);
        if (lost.lost)
            into.append(lost);
        for (const Value& v : env->files.value(key)) {
            if (!v.items.isEmpty() && !v.items.front().isEmpty())
                into.append({v.items.front(), path.at, path.end});
        }
    }
}

// trap [-lp] [--] [action signal…]: the action, unless it is "-" (reset).
void Given::trap(const QList<ShellWord>& words, qsizetype program)
{
    const qsizetype before = into.size();
    qsizetype i = program + 1;
    while (i < words.size() && words[i].text.size() > 1 && words[i].text.startsWith(u'-')) {
        if (words[i++].text == u"--")
            break;
    }
    if (i < words.size() && words[i].text != u"-")
        addWord(words[i]);
    sameShell(before, std::nullopt);
}

// The scripts from `from` on run in the shell that reads the command, with `parameters` as
// its positional parameters where given.
void Given::sameShell(qsizetype from, const std::optional<Value>& parameters)
{
    for (qsizetype k = from; k < into.size(); ++k) {
        into[k].child = false;
        if (parameters && (parameters->open || !parameters->items.isEmpty()))
            into[k].parameters = parameters;
    }
}

void scriptsGiven(const QList<ShellCommand>& commands, qsizetype index, QList<GivenScript>& into,
                  const Environment* env, const QString& home, ReadBudget* budget)
{
    if (index < 0 || index >= commands.size())
        return;
    Given(commands, index, env, into, home, budget).run();
    // What the programs themselves hand to a shell: git's "!" aliases, watch's words.
    for (const ProgramScript& script : programScripts(commands[index]))
        into.append({script.text, script.at, script.end});
}

} // namespace ApprovalGate::shell
