// git's configuration as git reads it: what a setting makes git run (a command of its value, an
// ext:: transport) or makes a push do, the settings the environment gives, the configuration file
// format, and the git commands that write configuration (git config, git clone -c, git remote
// add --mirror).
#include "ShellGit.h"

namespace ApprovalGate::shell {

namespace {

bool space(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// A key's section, subsection (empty for none) and name; `sub` where it has a subsection, an empty
// one ("filter..clean") among them.
struct KeyParts
{
    QStringView section;
    QStringView subsection;
    QStringView name;
    bool sub = false;
};

KeyParts partsOf(QStringView key)
{
    const qsizetype first = key.indexOf(u'.');
    const qsizetype last = key.lastIndexOf(u'.');
    if (first < 0)
        return {key, {}, {}};
    if (first == last)
        return {key.left(first), {}, key.mid(last + 1)};
    return {key.left(first), key.mid(first + 1, last - first - 1), key.mid(last + 1), true};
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
void parametersOf(const GitVar& var, QList<GitSetting>& into)
{
    const QStringView s = var.value;
    qsizetype i = 0;
    QString key, value;
    for (;;) {
        while (i < s.size() && space(s[i]))
            ++i;
        if (i >= s.size() || !singleQuoted(s, i, key))
            return;
        GitSetting setting;
        setting.known = var.known;
        setting.at = var.at;
        setting.end = var.end;
        if (i < s.size() && s[i] == u'=') {
            ++i;
            setting.key = gitKey(key);
            if (i < s.size() && s[i] == u'\'') {
                if (!singleQuoted(s, i, value))
                    return;
                setting.value = value;
            } else {
                setting.given = false;
            }
        } else {
            const qsizetype eq = key.indexOf(u'=');
            setting.key = gitKey(eq < 0 ? QStringView(key) : QStringView(key).left(eq));
            setting.given = eq >= 0;
            if (eq >= 0)
                setting.value = key.mid(eq + 1);
        }
        into.append(setting);
    }
}

// What git runs for a credential helper: a "!" one's shell snippet, an absolute path as it is,
// and any other name as git's own program "git credential-NAME", all through the shell.
QString helperScript(const QString& value)
{
    if (value.startsWith(u'!'))
        return value.mid(1);
    if (value.startsWith(u'/'))
        return value;
    return QStringLiteral("git credential-") + value;
}

// The variables git runs as a command through a shell, and those it starts as a program with its
// words (GIT_SSH, GIT_ASKPASS: no shell reads them).
constexpr const char* kScriptVariables[] = {"GIT_SSH_COMMAND", "GIT_PAGER", "GIT_EDITOR",
                                            "GIT_EXTERNAL_DIFF"};
constexpr const char* kProgramVariables[] = {"GIT_SSH", "GIT_ASKPASS"};

// git runs such a command with words of its own after it (ssh's host and remote command, the
// editor's file, the diff's files): the script is read with one there, as bash runs it.
QString withGitWords(const QString& script)
{
    return script + QStringLiteral(" x");
}

// A program git starts with its words, no shell between: the value is the program's path.
QString programOf(const QString& value)
{
    return withGitWords(gitQuoted(value));
}

// A command whose placeholders git fills in before a shell runs it: each of `paths` ("%f") with a
// quoted path, `number` ("%L") with a number, "%%" with a "%"; any other is kept as it is.
QString filledIn(const QString& value, QLatin1StringView paths, char number = 0)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'%' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar e = value[++i];
        if (e == u'%')
            out += u'%';
        else if (e.unicode() < 128 && paths.contains(char(e.unicode())))
            out += QLatin1StringView("'x'");
        else if (number && e == QLatin1Char(number))
            out += QLatin1StringView("7");
        else
            out += QStringView(value).mid(i - 1, 2);
    }
    return out;
}

// How git runs the value of a setting it runs as a command.
enum class Runs {
    none,
    shell,        // through a shell, as it is
    shellWords,   // through a shell, with words of git's own after it
    program,      // started itself, with words of git's own
    helper,       // a credential helper
    filter,       // through a shell, %f a path
    mergeDriver,  // through a shell, %O %A %B %P and the like paths
};

Runs runsOf(const KeyParts& k)
{
    const QStringView sec = k.section, name = k.name;
    if (!k.sub) {
        if (sec == u"core") {
            if (name == u"pager")
                return Runs::shell;
            if (name == u"sshcommand" || name == u"editor" || name == u"fsmonitor")
                return Runs::shellWords;
            if (name == u"askpass")
                return Runs::program;
        }
        if (sec == u"pager")
            return Runs::shell;
        if ((sec == u"sequence" && name == u"editor") || (sec == u"diff" && name == u"external") ||
            (sec == u"uploadpack" && name == u"packobjectshook"))
            return Runs::shellWords;
    }
    // gpg.program, and gpg.FORMAT.program for each signing format.
    if (sec == u"gpg" && name == u"program")
        return Runs::program;
    if (sec == u"credential" && name == u"helper")
        return Runs::helper;
    if (!k.sub)
        return Runs::none;
    if (sec == u"filter" && (name == u"clean" || name == u"smudge" || name == u"process"))
        return Runs::filter;
    if (sec == u"remote" && (name == u"uploadpack" || name == u"receivepack"))
        return Runs::shellWords;
    if ((sec == u"difftool" || sec == u"mergetool") && name == u"cmd")
        return Runs::shell;
    if (sec == u"merge" && name == u"driver")
        return Runs::mergeDriver;
    if (sec == u"diff" && (name == u"textconv" || name == u"command"))
        return Runs::shellWords;
    return Runs::none;
}

} // namespace

void GitSettings::add(const GitSetting& setting)
{
    const qsizetype k = list.size();
    list.append(setting);
    byKey[setting.key].append(k);
    if (settingScript(setting))
        scripts.append(k);
    if (settingRunsUnknown(setting))
        unknownScripts.append(k);
    if (settingForces(setting))
        forcing.append(k);
}

std::optional<QString> settingScript(const GitSetting& s)
{
    if (!s.known)
        return std::nullopt;
    const KeyParts k = partsOf(s.key);
    // An ext:: URL, as a remote's URL or as what "insteadOf" puts in place of another.
    if (s.given && s.value.startsWith(QLatin1String("ext::")))
        return extScript(s.value);
    if (k.section == u"url" && k.subsection.startsWith(u"ext::"))
        return extScript(k.subsection);
    if (!s.given || s.value.trimmed().isEmpty())
        return std::nullopt;
    switch (runsOf(k)) {
    case Runs::none:
        return std::nullopt;
    case Runs::shell:
        return s.value;
    case Runs::shellWords:
        return withGitWords(s.value);
    case Runs::program:
        return programOf(s.value);
    case Runs::helper:
        return helperScript(s.value);
    case Runs::filter:
        return filledIn(s.value, QLatin1StringView("f"));
    case Runs::mergeDriver:
        return filledIn(s.value, QLatin1StringView("OABPSXY"), 'L');
    }
    return std::nullopt;
}

bool settingRunsUnknown(const GitSetting& s)
{
    if (s.known)
        return false;
    // A key only a run decides may name any setting.
    if (s.key.contains(u'$') || s.key.contains(u'`'))
        return true;
    return runsOf(partsOf(s.key)) != Runs::none;
}

QString extScript(QStringView url)
{
    // "ext::COMMAND ARGS…": parted at each blank that no "%" escapes ("% " a blank, "%%" a
    // percent sign, %s and %S the service, %G and %V arguments git keeps to itself); the program
    // runs with them as they are, no shell between.
    const QStringView spec = url.mid(5);
    QString out;
    QString arg;
    bool dropped = false;
    const auto flush = [&] {
        if (!dropped) {
            if (!out.isEmpty())
                out += u' ';
            out += gitQuoted(arg);
        }
        arg.clear();
        dropped = false;
    };
    for (qsizetype i = 0; i < spec.size(); ++i) {
        const QChar c = spec[i];
        if (c == u' ') {
            flush();
            continue;
        }
        if (c != u'%' || i + 1 >= spec.size()) {
            arg += c;
            continue;
        }
        const QChar e = spec[++i];
        if (e == u's')
            arg += QLatin1String("upload-pack");
        else if (e == u'S')
            arg += QLatin1String("git-upload-pack");
        else if ((e == u'G' || e == u'V') && arg.isEmpty())
            dropped = true;
        else
            arg += e;
    }
    if (!arg.isEmpty() || dropped)
        flush();
    return out;
}

bool settingForces(const GitSetting& s)
{
    const KeyParts k = partsOf(s.key);
    if (k.section != u"remote" || k.subsection.isEmpty())
        return false;
    return (k.name == u"mirror" && gitSettingTrue(s)) ||
           (k.name == u"push" && (!s.known || s.value.trimmed().startsWith(u'+')));
}

std::shared_ptr<const GitEnvironment> gitEnvironment(GitVars vars, QList<GitSetting> passed, TextSet ran,
                                                     ReadBudget* budget)
{
    auto env = std::make_shared<GitEnvironment>();
    env->vars = std::move(vars);
    env->passed = std::move(passed);
    env->ran = std::move(ran);
    if (budget && !budget->spend(env->vars.size() + env->passed.size() + env->ran.size(), 0))
        return env;
    const GitVars& v = env->vars;
    QList<GitSetting> settings;
    if (const auto count = v.constFind(QStringLiteral("GIT_CONFIG_COUNT")); count != v.cend()) {
        bool ok = false;
        const qlonglong n = count->value.trimmed().toLongLong(&ok);
        // A count that is no number: every key given counts. Each entry is found by its name.
        QList<qlonglong> indexes;
        if (ok && n <= v.size()) {
            for (qlonglong k = 0; k < n; ++k)
                indexes.append(k);
        } else {
            for (auto it = v.cbegin(); it != v.cend(); ++it) {
                if (!it.key().startsWith(QLatin1String("GIT_CONFIG_KEY_")))
                    continue;
                bool indexOk = false;
                const qlonglong k = QStringView(it.key()).mid(15).toLongLong(&indexOk);
                if (indexOk && (!ok || (k >= 0 && k < n)))
                    indexes.append(k);
            }
            std::sort(indexes.begin(), indexes.end());
        }
        for (const qlonglong k : indexes) {
            const auto key = v.constFind(QStringLiteral("GIT_CONFIG_KEY_%1").arg(k));
            if (key == v.cend())
                continue;
            GitSetting s;
            s.key = gitKey(key->value);
            s.at = key->at;
            s.end = key->end;
            s.known = key->known;
            if (const auto value = v.constFind(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(k));
                value != v.cend()) {
                s.value = value->value;
                s.known = s.known && value->known;
                s.at = std::min(s.at, value->at);
                s.end = std::max(s.end, value->end);
            } else {
                s.known = false; // from the environment the command inherits, or missing
            }
            settings.append(s);
        }
    }
    if (const auto p = v.constFind(QStringLiteral("GIT_CONFIG_PARAMETERS")); p != v.cend()) {
        env->unknown = env->unknown || !p->known;
        parametersOf(*p, settings);
    }
    settings.append(env->passed);
    for (const GitSetting& s : std::as_const(settings))
        env->settings.add(s);
    // Most commands set none of git's variables.
    for (const char* name : kScriptVariables) {
        if (v.isEmpty())
            break;
        const auto found = v.constFind(QLatin1String(name));
        env->unknown = env->unknown || (found != v.cend() && !found->known);
        if (found != v.cend() && found->known && !found->value.trimmed().isEmpty())
            env->scripts.append({qstrcmp(name, "GIT_PAGER") == 0 ? found->value : withGitWords(found->value),
                                 found->at, found->end});
    }
    for (const char* name : kProgramVariables) {
        if (v.isEmpty())
            break;
        const auto found = v.constFind(QLatin1String(name));
        env->unknown = env->unknown || (found != v.cend() && !found->known);
        if (found != v.cend() && found->known && !found->value.isEmpty())
            env->scripts.append({programOf(found->value), found->at, found->end});
    }
    return env;
}

namespace {

// The value of a long option written "--name=value" or "--name value", `i` past what it took.
bool longValue(const QList<ShellWord>& words, qsizetype& i, QLatin1StringView name, const ShellWord** value,
               ShellWord& glued)
{
    const QString& w = words[i].text;
    if (w == name) {
        *value = i + 1 < words.size() ? &words[++i] : nullptr;
        return true;
    }
    if (w.size() > name.size() && w.startsWith(name) && w[name.size()] == u'=') {
        glued = {w.mid(name.size() + 1), words[i].at, words[i].end, words[i].open};
        *value = &glued;
        return true;
    }
    return false;
}

// A setting written: none where only a run decides its key or its value.
void addWritten(QList<GitSetting>& into, const ShellWord& name, const ShellWord* value)
{
    if (name.open || (value && value->open))
        return;
    GitSetting s;
    s.key = gitKey(name.text);
    s.given = value != nullptr;
    if (value)
        s.value = value->text;
    s.at = name.at;
    s.end = value ? value->end : name.end;
    into.append(s);
}

// git config's words after "config": the settings it sets.
void configWrites(const QList<ShellWord>& w, QList<GitSetting>& into)
{
    static const char* const kValued[] = {"--type", "--default", "--comment", "--value", "--blob"};
    bool reads = false; // a mode that only reads or removes, or writes what the words do not say
    bool subcommand = false;
    QList<const ShellWord*> operands;
    ShellWord glued;
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& o = w[i].text;
        if (operands.isEmpty() && !subcommand && !o.startsWith(u'-') && i == 1) {
            // git config set | unset | get | list | edit | rename-section | remove-section
            subcommand = true;
            if (o == u"set")
                continue;
            reads = true;
            if (o == u"edit" || o == u"rename-section" || o == u"unset" || o == u"get" || o == u"list" ||
                o == u"remove-section")
                continue;
            reads = false; // no subcommand after all: the old form's name
            subcommand = false;
        }
        if (!o.startsWith(u'-') || o == u"-") {
            operands.append(&w[i]);
            continue;
        }
        // The file it names takes the setting as git's own files do.
        const ShellWord* value = nullptr;
        if (o == u"-f") {
            ++i;
            continue;
        }
        if ((o.startsWith(u"-f") && !o.startsWith(u"--")) || longValue(w, i, QLatin1StringView("--file"), &value, glued))
            continue;
        bool valued = false;
        for (const char* name : kValued)
            valued = valued || longValue(w, i, QLatin1StringView(name), &value, glued);
        if (valued)
            continue;
        if (o == u"-e" || o == u"--edit" || o == u"--rename-section" || o.startsWith(u"--get") || o == u"-l" ||
            o == u"--list" || o.startsWith(u"--unset") || o == u"--remove-section")
            reads = true;
    }
    if (reads || operands.size() < 2)
        return;
    addWritten(into, *operands[0], operands[1]);
}

} // namespace

void gitWrites(const GitReading& reading, QList<GitSetting>& into)
{
    const QList<ShellWord>& w = reading.words;
    if (w.isEmpty())
        return;
    const QString& sub = w.front().text;
    if (sub == u"config") {
        configWrites(w, into);
    } else if (sub == u"clone") {
        // git clone -c KEY=VALUE / --config KEY=VALUE: set in the new repository's configuration.
        ShellWord glued;
        for (qsizetype i = 1; i < w.size(); ++i) {
            const ShellWord* value = nullptr;
            if (w[i].text == u"-c" && i + 1 < w.size())
                value = &w[++i];
            else if (!longValue(w, i, QLatin1StringView("--config"), &value, glued))
                continue;
            if (!value)
                continue;
            const qsizetype eq = value->text.indexOf(u'=');
            ShellWord name{value->text.left(eq < 0 ? value->text.size() : eq), value->at, value->end,
                           value->open};
            ShellWord set{eq < 0 ? QString() : value->text.mid(eq + 1), value->at, value->end, value->open};
            addWritten(into, name, eq < 0 ? nullptr : &set);
        }
    } else if (sub == u"remote" && w.size() > 1 && w[1].text == u"add") {
        // git remote add --mirror[=push] NAME URL: every push to it mirrors.
        bool mirror = false;
        QList<const ShellWord*> operands;
        for (qsizetype i = 2; i < w.size(); ++i) {
            const QString& o = w[i].text;
            if (o == u"--mirror" || o == u"--mirror=push")
                mirror = true;
            else if ((o == u"-t" || o == u"-m") && i + 1 < w.size())
                ++i;
            else if (!o.startsWith(u'-'))
                operands.append(&w[i]);
        }
        if (mirror && !operands.isEmpty()) {
            GitSetting s;
            s.key = QStringLiteral("remote.") + operands[0]->text + QStringLiteral(".mirror");
            s.value = QStringLiteral("true");
            s.at = w.front().at;
            s.end = w.back().end;
            into.append(s);
        }
    }
}

bool parseGitConfig(QStringView text, QList<GitSetting>& into)
{
    QString section; // "section" or "section.subsection", as keys start
    qsizetype i = 0;
    qsizetype key = 0; // where the setting read starts
    const qsizetype n = text.size();
    const auto add = [&](const QString& name, const QString* value) {
        GitSetting s;
        s.key = gitKey(section + u'.' + name);
        s.given = value != nullptr;
        // git keeps a value as a C string: a null byte in it ends it.
        if (value)
            s.value = value->left(value->indexOf(QChar(0)));
        s.at = key;
        s.end = std::min(i, n);
        into.append(s);
    };
    while (i < n) {
        while (i < n && space(text[i]))
            ++i;
        if (i >= n)
            break;
        const QChar c = text[i];
        if (c == u'#' || c == u';') {
            while (i < n && text[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'[') {
            // [section], [section "subsection"] (with \" and \\), or the old [section.subsection].
            ++i;
            QString name;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == u'-' || text[i] == u'.'))
                name += text[i++].toLower();
            if (name.isEmpty())
                return false;
            if (i < n && text[i] == u']') {
                ++i;
                section = name;
                continue;
            }
            if (name.contains(u'.') || i >= n || !space(text[i]))
                return false;
            while (i < n && space(text[i]))
                ++i;
            if (i >= n || text[i] != u'"')
                return false;
            QString sub;
            for (++i; i < n && text[i] != u'"'; ++i) {
                if (text[i] == u'\n')
                    return false;
                if (text[i] == u'\\' && i + 1 < n)
                    ++i;
                sub += text[i];
            }
            if (i + 1 >= n || text[i + 1] != u']')
                return false;
            i += 2;
            section = name + u'.' + sub;
            continue;
        }
        if (!c.isLetter() || section.isEmpty())
            return false;
        key = i;
        QString name;
        while (i < n && (text[i].isLetterOrNumber() || text[i] == u'-'))
            name += text[i++];
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (i >= n || text[i] == u'\n' || text[i] == u'#' || text[i] == u';') {
            add(name, nullptr);
            continue;
        }
        if (text[i] != u'=')
            return false;
        ++i;
        // The value: blanks around it dropped, "…" keeping them, \n \t \b \" \\ and a line
        // continuation escaped, a comment outside quotes ending it.
        QString value;
        qsizetype kept = 0; // what a quote or an escape keeps, trailing blanks not dropped past it
        bool quoted = false;
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        for (; i < n; ++i) {
            const QChar v = text[i];
            if (v == u'\n' && !quoted)
                break;
            if (v == u'\n')
                return false;
            if (!quoted && (v == u'#' || v == u';')) {
                while (i < n && text[i] != u'\n')
                    ++i;
                break;
            }
            if (v == u'"') {
                quoted = !quoted;
                kept = value.size();
                continue;
            }
            if (v == u'\\') {
                if (++i >= n)
                    return false;
                const QChar e = text[i];
                if (e == u'\n')
                    continue;
                value += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'b' ? QChar(u'\b') : e;
                if (e != u'n' && e != u't' && e != u'b' && e != u'"' && e != u'\\')
                    return false;
                kept = value.size();
                continue;
            }
            // This character and the plain ones after it, at once.
            qsizetype e = i + 1;
            while (e < n && text[e] != u'\n' && text[e] != u'#' && text[e] != u';' && text[e] != u'"' &&
                   text[e] != u'\\')
                ++e;
            value += text.mid(i, e - i);
            i = e - 1;
            if (quoted)
                kept = value.size();
        }
        if (quoted)
            return false;
        while (value.size() > kept && (value.back() == u' ' || value.back() == u'\t'))
            value.chop(1);
        add(name, &value);
    }
    return true;
}

void writtenConfigScripts(QStringView text, QList<ProgramScript>& into)
{
    QList<GitSetting> settings;
    parseGitConfig(text, settings);
    configScripts(settings, into);
}

void configScripts(const QList<GitSetting>& settings, QList<ProgramScript>& into)
{
    // The words whoever uses an alias adds: a force, twice, since an option the alias ends with
    // ("-o", "--push-option") takes the first as its value; and a forcing refspec, which is one
    // still after a "--" the alias ends with.
    static const QString kForced = QStringLiteral(" --force --force origin +HEAD");
    for (const GitSetting& s : settings) {
        if (!s.known)
            continue;
        if (const std::optional<QString> script = settingScript(s))
            into.append({*script, s.at, s.end});
        if (settingForces(s))
            into.append({QStringLiteral("git push --force"), s.at, s.end});
        const KeyParts k = partsOf(s.key);
        if (k.section != u"alias" || k.sub || !s.given)
            continue;
        if (s.value.startsWith(u'!')) {
            // A shell runs it with the words after the alias: one that pushes may be told to force.
            into.append({s.value.mid(1), s.at, s.end});
            if (s.value.contains(QLatin1String("push")) || s.value.contains(QLatin1String("send-pack")))
                into.append({s.value.mid(1) + kForced, s.at, s.end});
            continue;
        }
        QString command = QStringLiteral("git");
        for (const QString& word : splitAlias(s.value))
            command += u' ' + gitQuoted(word);
        into.append({command + kForced, s.at, s.end});
    }
}

} // namespace ApprovalGate::shell
