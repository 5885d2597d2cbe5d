// What a git command runs when the command itself gives git configuration: settings given by -c,
// --config-env, GIT_CONFIG_COUNT with GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n, and
// GIT_CONFIG_PARAMETERS, read as git reads them; the aliases among them expanded where the
// subcommand names one (an alias of an alias too), and a "!" alias's shell script with the words
// after it. Nothing here runs anything.
#include "ShellReaderParts.h"

#include <algorithm>

namespace ApprovalGate {

namespace {

// How deep aliases of aliases are followed (git stops at a loop), how many ways of reading one git
// command are kept when an alias is defined more than once, and how many steps make them: each
// step costs the words of the command, so a command costs a bounded multiple of its size.
constexpr int kMaxAliasDepth = 8;
constexpr qsizetype kMaxReadings = 8;
constexpr int kMaxSteps = 32;

bool space(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// A key as git compares it: its section and its name lower-cased, a subsection as it is.
QString canonicalKey(QStringView key)
{
    QString out = key.toString();
    const qsizetype first = out.indexOf(u'.');
    const qsizetype last = out.lastIndexOf(u'.');
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (first < 0 || i < first || i > last)
            out[i] = out[i].toLower();
    }
    return out;
}

// "name=value" as -c gives it; no "=" gives a setting without a value (a boolean's true).
GitSetting settingOf(QStringView text, qsizetype at, qsizetype end)
{
    GitSetting s;
    const qsizetype eq = text.indexOf(u'=');
    s.key = canonicalKey(eq < 0 ? text : text.left(eq));
    s.given = eq >= 0;
    if (eq >= 0)
        s.value = text.mid(eq + 1).toString();
    s.at = at;
    s.end = end;
    return s;
}

// One single-quoted piece of GIT_CONFIG_PARAMETERS from `i`, with "'\''" and "'\!'" standing for
// the quote and "!": its text, `i` past it. False where git finds the format bogus.
bool singleQuoted(QStringView s, qsizetype& i, QString& out)
{
    if (i >= s.size() || s[i] != u'\'')
        return false;
    out.clear();
    for (++i; i < s.size(); ++i) {
        if (s[i] != u'\'') {
            out.append(s[i]);
            continue;
        }
        if (i + 3 < s.size() && s[i + 1] == u'\\' && (s[i + 2] == u'\'' || s[i + 2] == u'!') &&
            s[i + 3] == u'\'') {
            out.append(s[i + 2]);
            i += 3;
            continue;
        }
        ++i;
        return true;
    }
    return false;
}

// GIT_CONFIG_PARAMETERS: 'key'='value' or 'key=value' pieces parted by blanks, as -c puts them.
void parametersOf(QStringView s, qsizetype at, qsizetype end, QList<GitSetting>& into)
{
    qsizetype i = 0;
    QString key, value;
    for (;;) {
        while (i < s.size() && space(s[i]))
            ++i;
        if (i >= s.size() || !singleQuoted(s, i, key))
            return;
        if (i < s.size() && s[i] == u'=') {
            ++i;
            GitSetting setting;
            setting.key = canonicalKey(key);
            setting.at = at;
            setting.end = end;
            if (i < s.size() && s[i] == u'\'') {
                if (!singleQuoted(s, i, value))
                    return;
                setting.value = value;
            } else {
                setting.given = false;
            }
            into.append(setting);
        } else {
            into.append(settingOf(key, at, end));
        }
    }
}

// An alias's value split into words as git splits it: at white space, with '…' and "…" quoting and
// a backslash escaping the next character outside '…'.
QList<QString> splitAlias(QStringView v)
{
    QList<QString> out{QString()};
    char16_t quoted = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (!quoted && space(c)) {
            while (i + 1 < v.size() && space(v[i + 1]))
                ++i;
            out.append(QString());
        } else if (!quoted && (c == u'\'' || c == u'"')) {
            quoted = c.unicode();
        } else if (c.unicode() == quoted) {
            quoted = 0;
        } else {
            if (c == u'\\' && quoted != u'\'' && i + 1 < v.size())
                ++i;
            out.last().append(v[i]);
        }
    }
    return out;
}

// A word as a shell reads it back: single-quoted.
QString shellQuoted(const QString& w)
{
    QString out = QStringLiteral("'");
    for (const QChar c : w) {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else
            out += c;
    }
    return out + u'\'';
}

struct Assignment
{
    QStringView name;
    QStringView value;
    qsizetype at;
    qsizetype end;
};

// The variables the command sets for git: its assignments, and NAME=value words before git (env's
// and sudo's).
QList<Assignment> assignmentsFor(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt)
{
    QList<Assignment> out;
    auto add = [&](const ShellWord& w) {
        const qsizetype eq = w.text.indexOf(u'=');
        if (eq <= 0 || w.text.startsWith(u'-'))
            return;
        QStringView name = QStringView(w.text).left(eq);
        if (name.endsWith(u'+'))
            name.chop(1);
        out.append({name, QStringView(w.text).mid(eq + 1), w.at, w.end});
    };
    for (const ShellWord& w : command.assignments)
        add(w);
    for (qsizetype i = 0; i < gitAt && i < words.size(); ++i)
        add(words[i]);
    return out;
}

// The settings the environment gives: GIT_CONFIG_COUNT's entries, then GIT_CONFIG_PARAMETERS.
QList<GitSetting> environmentSettings(const QList<Assignment>& vars)
{
    QList<GitSetting> out;
    auto last = [&](QStringView name) -> const Assignment* {
        for (qsizetype i = vars.size() - 1; i >= 0; --i) {
            if (vars[i].name == name)
                return &vars[i];
        }
        return nullptr;
    };
    if (const Assignment* count = last(u"GIT_CONFIG_COUNT")) {
        bool ok = false;
        const qlonglong n = count->value.trimmed().toLongLong(&ok);
        // A count that is no number: every key given counts.
        for (const Assignment& v : vars) {
            if (!v.name.startsWith(u"GIT_CONFIG_KEY_"))
                continue;
            const QStringView index = v.name.mid(15);
            bool indexOk = false;
            const qlonglong k = index.toLongLong(&indexOk);
            if (!indexOk || (ok && (k < 0 || k >= n)))
                continue;
            GitSetting s;
            s.key = canonicalKey(v.value);
            s.at = v.at;
            s.end = v.end;
            const QString valueName = QStringLiteral("GIT_CONFIG_VALUE_") + index.toString();
            if (const Assignment* value = last(valueName)) {
                s.value = value->value.toString();
                s.at = std::min(s.at, value->at);
                s.end = std::max(s.end, value->end);
            } else {
                s.known = false; // from the environment the command inherits, or missing
            }
            out.append(s);
        }
    }
    if (const Assignment* p = last(u"GIT_CONFIG_PARAMETERS"))
        parametersOf(p->value, p->at, p->end, out);
    return out;
}

bool optionWithValue(QStringView w)
{
    return w == u"-C" || w == u"-c" || w == u"--git-dir" || w == u"--work-tree" || w == u"--namespace" ||
           w == u"--config-env" || w == u"--super-prefix" || w == u"--attr-source";
}

struct State
{
    QList<ShellWord> words;
    QList<GitSetting> settings;
    int depth = 0;
};

} // namespace

QList<GitReading> readGit(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt,
                          bool* limited)
{
    const QList<Assignment> vars = assignmentsFor(command, words, gitAt);
    QList<GitReading> out;
    bool cut = false;
    QList<State> pending;
    pending.append(State{words.sliced(std::min(words.size(), gitAt + 1)), environmentSettings(vars), 0});
    for (int steps = 0; !pending.isEmpty(); ++steps) {
        if (steps == kMaxSteps) {
            cut = true;
            break;
        }
        State state = pending.takeLast();
        const QList<ShellWord>& w = state.words;
        // git's own options, the settings among them kept.
        qsizetype i = 0;
        for (; i < w.size() && w[i].text.startsWith(u'-'); ++i) {
            const QString& o = w[i].text;
            const bool glued = o.startsWith(QLatin1String("--config-env="));
            if (!glued && !optionWithValue(o))
                continue;
            if (!glued && ++i >= w.size())
                break;
            if (!glued && o != u"-c" && o != u"--config-env")
                continue;
            const QStringView given = glued ? QStringView(o).mid(13) : QStringView(w[i].text);
            GitSetting s = settingOf(given, glued ? w[i].at : w[i - 1].at, w[i].end);
            if (o != u"-c") {
                // --config-env name=VARIABLE: the value is that variable's, when the command sets it.
                const QString variable = s.value;
                s.known = false;
                for (const Assignment& v : vars) {
                    if (v.name == variable) {
                        s.value = v.value.toString();
                        s.known = true;
                    }
                }
            }
            state.settings.append(s);
        }
        if (i >= w.size())
            continue;
        // An alias never hides git's own push; any other word may name one.
        QList<const GitSetting*> aliases;
        if (w[i].text != u"push") {
            const QString key = canonicalKey(QStringLiteral("alias.") + w[i].text);
            for (const GitSetting& s : state.settings) {
                if (s.key == key && s.given)
                    aliases.append(&s);
            }
        }
        if (aliases.isEmpty() || state.depth >= kMaxAliasDepth) {
            cut = cut || !aliases.isEmpty();
            if (out.size() >= kMaxReadings) {
                cut = true;
                continue;
            }
            out.append(GitReading{w.sliced(i), state.settings, {}, 0, 0});
            continue;
        }
        for (const GitSetting* alias : aliases) {
            if (!alias->known) {
                cut = true;
                continue;
            }
            if (out.size() + pending.size() >= kMaxReadings) {
                cut = true;
                break;
            }
            if (alias->value.startsWith(u'!')) {
                // A shell runs it, the words after the alias appended to it.
                GitReading script{{}, state.settings, alias->value.mid(1), alias->at, alias->end};
                for (qsizetype k = i + 1; k < w.size(); ++k)
                    script.script += u' ' + shellQuoted(w[k].text);
                out.append(script);
                continue;
            }
            State next{{}, state.settings, state.depth + 1};
            const QList<QString> split = splitAlias(alias->value);
            next.words.reserve(split.size() + w.size() - i - 1);
            for (const QString& part : split)
                next.words.append(ShellWord{part, alias->at, alias->end});
            next.words.append(w.sliced(i + 1));
            pending.append(std::move(next));
        }
    }
    if (limited)
        *limited = cut;
    return out;
}

bool gitSettingTrue(const GitSetting& s)
{
    if (!s.known || !s.given)
        return true;
    const QString v = s.value.trimmed().toLower();
    if (v.isEmpty() || v == u"false" || v == u"no" || v == u"off")
        return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return !ok || n != 0;
}

} // namespace ApprovalGate
