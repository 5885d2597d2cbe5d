// The files the text wrote, found by the paths commands name wherever the shell works: paths made
// whole against the working folder that cd, pushd and popd move; and what make and npm take from a
// file as commands: a makefile's recipes, package.json's scripts.
#include "ShellNested.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

namespace ApprovalGate::shell {

namespace {

// How many folders the shell may be working in are followed; more, and where it works is left to
// a run.
constexpr qsizetype kMaxFolders = 8;
// How many folders pushd's stack keeps before it is left to a run.
constexpr qsizetype kMaxStack = 32;
// How many files the text wrote one path may name, where it is compared by how it ends.
constexpr qsizetype kMaxMatches = 16;

// A process substitution's file goes by the text that makes it, which no path names.
bool substitution(QStringView path)
{
    return path.startsWith(u"<(") || path.startsWith(u">(");
}

bool relative(QStringView path)
{
    return !path.startsWith(u'/') && !substitution(path);
}

// Whether `whole` (a path, whole or not) ends in the relative path `tail`, its leading ".." left
// out: where the working folder is only a run's, the two may name one file.
bool endsIn(QStringView whole, QStringView tail)
{
    while (tail.startsWith(u"../"))
        tail = tail.mid(3);
    if (tail.isEmpty() || tail == u"." || tail == u"..")
        return false;
    return whole == tail || (whole.endsWith(tail) && whole[whole.size() - tail.size() - 1] == u'/');
}

// Whether two keys of files may name one file.
bool maySame(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (substitution(a) || substitution(b))
        return false;
    return (relative(a) && endsIn(b, a)) || (relative(b) && endsIn(a, b));
}

// A shell word's text, or none where only a run decides it.
std::optional<QString> known(const ShellWord& w)
{
    if (w.open)
        return std::nullopt;
    return w.text;
}

} // namespace

QString wholePath(QStringView folder, QStringView path)
{
    const bool absolute = path.startsWith(u'/') || (!folder.isEmpty() && folder.startsWith(u'/'));
    QList<QStringView> parts;
    const auto add = [&](QStringView text) {
        for (const QStringView part : text.split(u'/')) {
            if (part.isEmpty() || part == u".")
                continue;
            if (part == u"..") {
                if (!parts.isEmpty() && parts.last() != u"..")
                    parts.removeLast();
                else if (!absolute)
                    parts.append(part); // above the root there is the root
                continue;
            }
            parts.append(part);
        }
    };
    if (!path.startsWith(u'/'))
        add(folder);
    add(path);
    QString out;
    out.reserve(folder.size() + path.size() + 2);
    for (const QStringView part : std::as_const(parts)) {
        if (absolute || !out.isEmpty())
            out += u'/';
        out += part;
    }
    if (out.isEmpty())
        out = absolute ? QStringLiteral("/") : QStringLiteral(".");
    return out;
}

QStringList workingFolders(const Environment& env, const QString& home, bool* unknown)
{
    *unknown = false;
    QStringList out;
    const auto addHome = [&] {
        if (home.isEmpty())
            *unknown = true;
        else if (!out.contains(home))
            out.append(home);
    };
    const auto v = env.variables.constFind(workingFolderName());
    if (v == env.variables.cend()) {
        addHome();
        return out;
    }
    if (v->unset || v->inherited)
        addHome();
    *unknown = *unknown || v->overflow;
    for (const Value& value : v->values) {
        if (value.open || value.items.isEmpty())
            *unknown = true;
        else if (!out.contains(value.items.front()))
            out.append(value.items.front());
    }
    return out;
}

QStringList filePaths(QStringView path, const Environment& env, const QString& home)
{
    if (path.isEmpty())
        return {};
    if (substitution(path))
        return {path.toString()};
    if (path.startsWith(u'/'))
        return {wholePath({}, path)};
    bool unknown = false;
    QStringList out;
    for (const QString& folder : workingFolders(env, home, &unknown)) {
        QString whole = wholePath(folder, path);
        if (!out.contains(whole))
            out.append(std::move(whole));
    }
    if (unknown) {
        QString asWritten = wholePath({}, path);
        if (!out.contains(asWritten))
            out.append(std::move(asWritten));
    }
    return out;
}

QStringList writtenFiles(QStringView path, const Environment& env, const QString& home, ReadBudget* budget)
{
    if (env.files.isEmpty())
        return {};
    const QStringList keys = filePaths(path, env, home);
    QStringList out;
    for (const QString& key : keys) {
        if (env.files.contains(key) && !out.contains(key))
            out.append(key);
    }
    const bool byEnd = env.relativeFiles ||
                       std::any_of(keys.cbegin(), keys.cend(), [](const QString& k) { return relative(k); });
    if (!byEnd)
        return out;
    // Two paths one of which ends in the other end in the same name.
    QSet<QString> found(out.cbegin(), out.cend());
    for (const QString& key : keys) {
        const QStringList& named = env.filesByName.value(baseName(key).toString());
        if (budget && !budget->scan(named.size()))
            return out;
        for (const QString& file : named) {
            if (!maySame(key, file) || found.contains(file))
                continue;
            // More files than are followed: the reading stops short of what a run does.
            if (out.size() >= kMaxMatches) {
                if (budget)
                    budget->limits.braces = true;
                return out;
            }
            found.insert(file);
            out.append(file);
        }
    }
    return out;
}

QList<Value> movedFolders(const ShellCommand& c, qsizetype program, const Environment& env,
                          const QString& home)
{
    const QList<ShellWord>& w = c.words;
    if (program >= w.size())
        return {};
    const QStringView name = baseName(w[program].text);
    qsizetype i = program + 1;
    for (; i < w.size(); ++i) {
        const QString& word = w[i].text;
        if (w[i].open)
            return {openValue()};
        if (word == u"--") {
            ++i;
            break;
        }
        if (word.size() < 2 || (word[0] != u'-' && word[0] != u'+'))
            break;
        // cd's options change how it follows links, not where it goes; pushd's and popd's
        // ("-n", "+N", "-N") turn its stack in ways a run keeps.
        if (name != u"cd" || word[0] == u'+' || !std::all_of(word.cbegin() + 1, word.cend(), [](QChar ch) {
                return QStringView(u"LPe@").contains(ch);
            }))
            return {openValue()};
    }
    std::optional<QString> operand;
    // "cd -" goes where OLDPWD says, and names no folder of its own.
    QStringList back;
    bool backUnknown = false;
    if (i < w.size() && name == u"cd" && !w[i].open && w[i].text == u"-") {
        const auto old = env.variables.constFind(QStringLiteral("OLDPWD"));
        backUnknown = old == env.variables.cend() || old->inherited || old->overflow;
        if (old != env.variables.cend()) {
            for (const Value& value : old->values) {
                if (value.open || value.items.isEmpty())
                    backUnknown = true;
                else if (!back.contains(value.items.front()))
                    back.append(value.items.front());
            }
        }
        if (backUnknown && back.isEmpty())
            return {openValue()};
        if (back.isEmpty())
            return {}; // OLDPWD unset: cd fails, and the shell stays
    } else if (i < w.size()) {
        operand = known(w[i]);
        if (!operand || *operand == u"-")
            return {openValue()};
        // CDPATH, set by the text, may lead a plain name elsewhere.
        if (name != u"popd" && env.variables.contains(QStringLiteral("CDPATH")) &&
            !operand->startsWith(u'/') && !operand->startsWith(u'.'))
            return {openValue()};
    }
    if (name == u"popd" && operand)
        return {openValue()};
    // What it may hold now: its values, and the home folder where it may be where the shell began.
    QList<Value> now;
    const auto v = env.variables.constFind(workingFolderName());
    if (v == env.variables.cend() || v->unset || v->inherited)
        now.append(home.isEmpty() ? openValue() : Value{{home}, false});
    if (v != env.variables.cend()) {
        now += v->values;
        if (v->overflow)
            now.append(openValue());
    }
    if (now.size() > kMaxFolders)
        return {openValue()};
    QList<Value> out;
    if (backUnknown)
        out.append(openValue());
    for (const Value& was : std::as_const(now)) {
        Value moved = was;
        if (was.open || was.items.isEmpty()) {
            moved = openValue();
        } else if (name == u"cd" && !back.isEmpty()) {
            for (const QString& folder : std::as_const(back)) {
                moved.items.front() = folder;
                if (!out.contains(moved))
                    out.append(moved);
            }
            continue;
        } else if (name == u"cd") {
            if (!operand && home.isEmpty())
                moved = openValue();
            else
                moved.items.front() = operand ? wholePath(was.items.front(), *operand) : home;
        } else if (name == u"pushd") {
            if (operand)
                moved.items.prepend(wholePath(was.items.front(), *operand));
            else if (moved.items.size() > 1)
                moved.items.swapItemsAt(0, 1);
        } else if (moved.items.size() > 1) { // popd
            moved.items.removeFirst();
        }
        if (moved.items.size() > kMaxStack)
            moved = openValue();
        if (!out.contains(moved))
            out.append(std::move(moved));
    }
    return out;
}

namespace {

// Where the make reference "$(" or "${" at `at` of `text` closes, its parentheses (or braces)
// nested inside counted; -1 where it does not.
qsizetype referenceEnd(QStringView text, qsizetype at)
{
    const QChar open = text[at + 1];
    const QChar close = open == u'(' ? u')' : u'}';
    int depth = 0;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == open)
            ++depth;
        else if (text[i] == close && --depth == 0)
            return i;
    }
    return -1;
}

// A makefile's text as the shell gets it: "$$" as "$", a variable as its value (expanded in turn,
// kMaxScripts deep at the most), $(RM) as its default, $(shell CMD) as the command substitution it
// is, any other function or variable as nothing (a name of a file, a value no one gives). Values
// make at most `left` code units in all: past it a reference stands for nothing, so that a value
// that doubles at each level makes no more.
QString makeExpanded(QStringView text, const QHash<QString, QString>& values, qsizetype& left, int depth = 0)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'$' || i + 1 >= text.size()) {
            // The text up to the next reference as it is, at once.
            const qsizetype dollar = text.indexOf(u'$', i + 1);
            const qsizetype to = dollar < 0 ? text.size() : dollar;
            out += text.mid(i, to - i);
            i = to - 1;
            continue;
        }
        const QChar next = text[i + 1];
        QStringView name;
        if (next == u'$') {
            out += u'$';
            ++i;
            continue;
        }
        if (next == u'(' || next == u'{') {
            const qsizetype close = referenceEnd(text, i);
            if (close < 0) {
                out += text.mid(i);
                break;
            }
            name = text.mid(i + 2, close - i - 2);
            i = close;
        } else {
            name = text.mid(i + 1, 1); // "$@", "$<" and their kin name a file; "$F" is F's value
            ++i;
        }
        if (depth >= kMaxScripts || left <= 0)
            continue;
        QString made;
        const auto value = values.constFind(name.toString());
        if (value != values.cend())
            made = makeExpanded(*value, values, left, depth + 1);
        else if (name == u"RM")
            made = QStringLiteral("rm -f");
        else if (name.startsWith(u"shell "))
            made = QLatin1StringView("$(") + makeExpanded(name.mid(6), values, left, depth + 1) + u')';
        made.truncate(std::max<qsizetype>(left, 0));
        left -= made.size();
        out += made;
    }
    return out;
}

} // namespace

bool makefileLike(QStringView text)
{
    // A rule with its recipe after ";" on its own line.
    static const QRegularExpression rule(QStringLiteral("^[^\\s#][^:=\\n]*::?[^=;\\n]*;"),
                                         QRegularExpression::MultilineOption);
    return text.contains(QLatin1StringView("\n\t")) || text.startsWith(u'\t') ||
           text.contains(QLatin1StringView("$(shell ")) || text.contains(QLatin1StringView("!=")) ||
           rule.match(text).hasMatch();
}

QString recipeLines(QStringView makefile, const QHash<QString, QString>& given,
                    const QHash<QString, QString>& environment, QList<LineFrom>* from)
{
    // The variables it assigns on lines of their own (make skips the blanks before), the last
    // assignment of each ("+=" adds to it), over those of its environment and under those make's
    // command line gives.
    static const QRegularExpression assignment(
        QStringLiteral("^\\s*(?:(?:override|export)\\s+)*([A-Za-z0-9_.-]+)\\s*(\\+=|\\?=|:{0,3}=)\\s*(.*)$"));
    QHash<QString, QString> values = environment;
    for (QStringView line : makefile.split(u'\n')) {
        if (line.startsWith(u'\t') || !line.contains(u'='))
            continue;
        const QRegularExpressionMatch m = assignment.match(line);
        if (!m.hasMatch())
            continue;
        // RM is set before the makefile is read: "?=" keeps it, "+=" adds to it.
        const QString name = m.captured(1);
        const bool defined = values.contains(name) || name == u"RM";
        if (m.capturedView(2) == u"?=" && defined)
            continue;
        if (!values.contains(name) && name == u"RM")
            values.insert(name, QStringLiteral("rm -f"));
        QString& value = values[name];
        if (m.capturedView(2) == u"+=")
            value += u' ' + m.captured(3);
        else
            value = m.captured(3);
    }
    for (auto g = given.cbegin(); g != given.cend(); ++g)
        values.insert(g.key(), g.value());
    // What variables make is at most about the makefile's own size again.
    qsizetype left = makefile.size() + 256;
    QString out;
    bool continued = false;
    qsizetype lineAt = 0; // where the line starts in the makefile
    const auto add = [&](QStringView line, const QString& made) {
        if (from)
            from->append({out.size(), lineAt, lineAt + line.size()});
        out += made + u'\n';
    };
    for (QStringView line : makefile.split(u'\n')) {
        const auto next = qScopeGuard([&] { lineAt += line.size() + 1; });
        QStringView command;
        if (continued) {
            command = line.startsWith(u'\t') ? line.mid(1) : line;
        } else if (line.startsWith(u'\t')) {
            command = line.mid(1);
        } else if (!line.trimmed().startsWith(u'#')) {
            const qsizetype colon = line.indexOf(u':');
            const qsizetype semicolon = colon < 0 ? -1 : line.indexOf(u';', colon);
            const qsizetype equals = line.indexOf(u'=');
            const qsizetype bang = line.indexOf(QLatin1StringView("!="));
            if (bang >= 0 && (colon < 0 || bang < colon)) {
                command = line.mid(bang + 2);
            } else if (semicolon >= 0 && (equals < 0 || equals > colon)) {
                command = line.mid(semicolon + 1);
            } else {
                // Only what $(shell …) runs, where the line holds one.
                for (qsizetype at = line.indexOf(QLatin1StringView("$(shell ")); at >= 0;
                     at = line.indexOf(QLatin1StringView("$(shell "), at + 1)) {
                    const qsizetype close = referenceEnd(line, at);
                    add(line, makeExpanded(line.mid(at + 8, close < 0 ? -1 : close - at - 8), values, left));
                }
                continue;
            }
        } else {
            continue;
        }
        if (!continued) {
            while (!command.isEmpty() && QStringView(u"@-+ \t").contains(command.front()))
                command = command.mid(1);
        }
        continued = command.endsWith(u'\\');
        add(line, makeExpanded(command, values, left));
    }
    return out;
}

QString recipeLines(const QString& makefile, const QHash<QString, QString>& given,
                    const QHash<QString, QString>& environment, ReadBudget* budget, QList<LineFrom>* from)
{
    if (!budget)
        return recipeLines(QStringView(makefile), given, environment, from);
    QList<ReadBudget::Recipes>& made = budget->recipes;
    for (qsizetype k = made.size() - 1; k >= 0; --k) {
        const ReadBudget::Recipes& r = made[k];
        if (r.makefile == makefile && r.given == given && r.environment == environment) {
            if (from)
                *from = r.from;
            return r.lines;
        }
    }
    if (made.size() >= ReadBudget::kMaxRecipesKept)
        made.removeFirst();
    ReadBudget::Recipes r{makefile, given, environment, {}, {}};
    r.lines = recipeLines(QStringView(makefile), given, environment, &r.from);
    made.append(std::move(r));
    if (from)
        *from = made.back().from;
    return made.back().lines;
}

namespace {

// Where a JSON string starting at `at` (its opening quote) ends: past its closing quote, or -1.
qsizetype jsonStringEnd(QStringView json, qsizetype at)
{
    for (qsizetype i = at + 1; i < json.size(); ++i) {
        if (json[i] == u'\\')
            ++i;
        else if (json[i] == u'"')
            return i + 1;
        else if (json[i] == u'\n')
            return -1;
    }
    return -1;
}

// Where each string value of the object "scripts" opens stands in the JSON text, by its key as
// written: the first "scripts" that holds an object, read member by member (a value of another
// kind ends the look).
QHash<QString, std::pair<qsizetype, qsizetype>> scriptPlaces(QStringView json)
{
    QHash<QString, std::pair<qsizetype, qsizetype>> places;
    const auto blanks = [&](qsizetype i) {
        while (i < json.size() && json[i].isSpace())
            ++i;
        return i;
    };
    for (qsizetype key = json.indexOf(QLatin1StringView("\"scripts\"")); key >= 0;
         key = json.indexOf(QLatin1StringView("\"scripts\""), key + 1)) {
        qsizetype i = blanks(key + 9);
        if (i >= json.size() || json[i] != u':')
            continue;
        i = blanks(i + 1);
        if (i >= json.size() || json[i] != u'{')
            continue;
        i = blanks(i + 1);
        while (i < json.size() && json[i] == u'"') {
            const qsizetype nameEnd = jsonStringEnd(json, i);
            if (nameEnd < 0)
                return places;
            const QString name = json.mid(i + 1, nameEnd - i - 2).toString();
            i = blanks(nameEnd);
            if (i >= json.size() || json[i] != u':')
                return places;
            i = blanks(i + 1);
            if (i >= json.size() || json[i] != u'"')
                return places;
            const qsizetype valueEnd = jsonStringEnd(json, i);
            if (valueEnd < 0)
                return places;
            places.insert(name, {i, valueEnd});
            i = blanks(valueEnd);
            if (i >= json.size() || json[i] != u',')
                return places;
            i = blanks(i + 1);
        }
        return places;
    }
    return places;
}

} // namespace

QList<ProgramScript> packageScripts(const QString& json)
{
    QList<ProgramScript> out;
    if (!json.contains(QLatin1StringView("\"scripts\"")))
        return out;
    const QJsonObject scripts =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QLatin1StringView("scripts")).toObject();
    if (scripts.isEmpty())
        return out;
    const QHash<QString, std::pair<qsizetype, qsizetype>> places = scriptPlaces(json);
    for (auto s = scripts.constBegin(); s != scripts.constEnd(); ++s) {
        ProgramScript script{s.value().toString(), -1, -1};
        // Placed only where the string found there is the script (a key written with escapes
        // is not looked for).
        if (const auto place = places.constFind(s.key()); place != places.cend()) {
            const QString written = QStringLiteral("[") + json.mid(place->first, place->second - place->first) + u']';
            if (QJsonDocument::fromJson(written.toUtf8()).array().at(0).toString() == script.text) {
                script.at = place->first;
                script.end = place->second;
            }
        }
        out.append(std::move(script));
    }
    return out;
}

} // namespace ApprovalGate::shell
