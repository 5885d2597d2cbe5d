// The settings guard's spelling of paths: the ways a shell text names a folder that bash makes the
// same ("~", $HOME, the XDG folder variables, "${VAR:-word}", the current folder as $PWD or
// "$(pwd)", a variable the script set), undone as far as the text alone decides.

#include "GateSettingsParts.h"

#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

namespace ApprovalGate::settings {

namespace {

QString userName()
{
    static const QString name = [] {
        const passwd* pw = ::getpwuid(::getuid());
        return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return name;
}

} // namespace

// A shell text, its quotes and backslashes already dropped, with the other spellings of a path that
// the shell makes the same undone: "~", "~user", $HOME, ${HOME} and the XDG folder variables
// expanded, repeated slashes and "/./" made one slash.
QString pathsSpelledOut(QString out, const QString& home)
{
    // Each step only where the text has what it undoes: a command is read line by line, and a
    // long one has hundreds of thousands of them.
    if (out.contains(u'$')) {
        QList<std::pair<QLatin1String, QString>> variables{{QLatin1String("HOME"), home}};
        for (const char* name : kSpelledVariables) {
            const QString value = qEnvironmentVariable(name);
            if (!value.isEmpty())
                variables.append({QLatin1String(name), value});
        }
        const auto nameGoesOn = [](QChar c) {
            return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
        };
        QString expanded;
        qsizetype last = 0;
        for (qsizetype at = out.indexOf(u'$'); at >= 0; at = out.indexOf(u'$', at + 1)) {
            const QStringView rest = QStringView(out).mid(at + 1);
            for (const auto& [name, value] : std::as_const(variables)) {
                qsizetype length = 0;
                if (rest.startsWith(u'{') && rest.mid(1).startsWith(name) &&
                    rest.mid(1 + name.size()).startsWith(u'}'))
                    length = name.size() + 3;
                else if (rest.startsWith(name) &&
                         (rest.size() == name.size() || !nameGoesOn(rest.at(name.size()))))
                    length = name.size() + 1;
                if (length == 0)
                    continue;
                expanded += QStringView(out).mid(last, at - last);
                expanded += value;
                last = at + length;
                at = last - 1;
                break;
            }
        }
        if (last > 0) {
            expanded += QStringView(out).mid(last);
            out = std::move(expanded);
        }
    }
    if (out.contains(u'~')) {
        // "~" or "~user" at the start of a word.
        static const QRegularExpression tilde(
            QStringLiteral("(^|[\\s=:;&|()`<>])~([A-Za-z0-9._-]*)(?=/|$|[\\s;&|()`<>])"));
        QString expanded;
        qsizetype last = 0;
        QRegularExpressionMatchIterator it = tilde.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString user = m.captured(2);
            if (!user.isEmpty() && user != userName())
                continue;
            expanded += QStringView(out).mid(last, m.capturedStart(2) - 1 - last);
            expanded += home;
            last = m.capturedEnd(2);
        }
        expanded += QStringView(out).mid(last);
        out = std::move(expanded);
    }
    if (out.contains(QLatin1String("//")) || out.contains(QLatin1String("/./"))) {
        static const QRegularExpression slashes(QStringLiteral("/(\\./)*/*"));
        out.replace(slashes, QStringLiteral("/"));
    }
    return out;
}

namespace {

// How many values of one variable are kept, and how deep "${A:-${B:-…}}" is followed.
constexpr qsizetype kMostValues = 8;
constexpr int kMostDepth = 8;

bool nameGoesOn(QChar c)
{
    return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
}

qsizetype blanksFrom(QStringView s, qsizetype i)
{
    while (i < s.size() && (s.at(i) == u' ' || s.at(i) == u'\t'))
        ++i;
    return i;
}

// Where a "$(pwd)" or "`pwd`" (with blanks, -L or -P) that starts at `at` ends, or -1.
qsizetype pwdEnd(QStringView s, qsizetype at)
{
    qsizetype i = 0;
    QChar close;
    if (s.mid(at).startsWith(QLatin1String("$("))) {
        i = at + 2;
        close = u')';
    } else if (s.at(at) == u'`') {
        i = at + 1;
        close = u'`';
    } else {
        return -1;
    }
    i = blanksFrom(s, i);
    if (!s.mid(i).startsWith(QLatin1String("pwd")))
        return -1;
    i = blanksFrom(s, i + 3);
    if (s.mid(i).startsWith(QLatin1String("-P")) || s.mid(i).startsWith(QLatin1String("-L")))
        i = blanksFrom(s, i + 2);
    return i < s.size() && s.at(i) == close ? i + 1 : -1;
}

// Where the "}" that closes the "${" at `at` stands, or -1.
qsizetype braceEnd(QStringView s, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at; i < s.size(); ++i) {
        if (s.at(i) == u'{')
            ++depth;
        else if (s.at(i) == u'}' && --depth == 0)
            return i;
    }
    return -1;
}

class Expander
{
public:
    Expander(const Variables& variables, bool* cut) : m_variables(variables), m_cut(cut) {}

    QStringList expand(QStringView s, int depth)
    {
        QStringList out{QString()};
        qsizetype literal = 0;
        const auto flush = [&](qsizetype upTo) {
            if (upTo > literal) {
                for (QString& form : out)
                    form += s.mid(literal, upTo - literal);
            }
        };
        for (qsizetype i = 0; i < s.size();) {
            const QChar c = s.at(i);
            QStringList alternatives;
            qsizetype end = -1;
            if (c == u'~' && (i == 0 || s.at(i - 1) == u':' || s.at(i - 1) == u'=') && i + 1 < s.size() &&
                (s.at(i + 1) == u'+' || s.at(i + 1) == u'-') &&
                (i + 2 == s.size() || s.at(i + 2) == u'/' || s.at(i + 2) == u':')) {
                alternatives = {QStringLiteral(".")};
                end = i + 2;
            } else if ((c == u'$' || c == u'`') && (end = pwdEnd(s, i)) >= 0) {
                alternatives = {QStringLiteral(".")};
            } else if (c == u'$' && i + 1 < s.size() && s.at(i + 1) == u'{') {
                end = braceEnd(s, i + 1);
                if (end >= 0) {
                    alternatives = parameter(s.mid(i + 2, end - i - 2), depth);
                    ++end;
                }
            } else if (c == u'$' && i + 1 < s.size() && nameGoesOn(s.at(i + 1)) && !s.at(i + 1).isDigit()) {
                end = i + 1;
                while (end < s.size() && nameGoesOn(s.at(end)))
                    ++end;
                alternatives = valuesOf(s.mid(i + 1, end - i - 1));
            }
            if (end < 0) {
                ++i;
                continue;
            }
            flush(i);
            out = joined(out, alternatives);
            i = literal = end;
        }
        flush(s.size());
        return out;
    }

private:
    // Every form followed by every alternative, as many as are kept.
    QStringList joined(const QStringList& forms, const QStringList& alternatives)
    {
        QStringList out;
        for (const QString& form : forms) {
            for (const QString& alternative : alternatives) {
                if (out.size() >= kMostForms) {
                    *m_cut = true;
                    return out;
                }
                out << form + alternative;
            }
        }
        return out;
    }

    // Whether the variable may hold a value when the command runs.
    bool maybeSet(QStringView name) const
    {
        if (m_variables.values.contains(name.toString()))
            return true;
        for (const char* known : kSpelledVariables) {
            if (name == QLatin1String(known))
                return qEnvironmentVariableIsSet(known);
        }
        return true;
    }

    // The values "$NAME" may stand for: those the script gave it, the current folder for PWD and
    // OLDPWD, each system configuration folder for XDG_CONFIG_DIRS, and the name as written
    // (spelled out later when it is HOME or an XDG folder).
    QStringList valuesOf(QStringView name) const
    {
        if (name == QLatin1String("PWD") || name == QLatin1String("OLDPWD"))
            return {QStringLiteral(".")};
        QStringList out = m_variables.values.value(name.toString());
        if (out.isEmpty() && name == QLatin1String("XDG_CONFIG_DIRS"))
            out = m_variables.configFolders;
        bool environment = name == QLatin1String("HOME");
        for (const char* known : kSpelledVariables)
            environment = environment || name == QLatin1String(known);
        if (out.isEmpty() || environment || name == QLatin1String("XDG_CONFIG_DIRS"))
            out << QStringLiteral("${") + name.toString() + u'}';
        return out;
    }

    // A "${…}" body: "NAME", or "NAME" with ":-", "-", ":=", "=", ":+", "+", ":?" or "?" and a
    // word, read both ways; any other form is kept as written.
    QStringList parameter(QStringView body, int depth)
    {
        const QString written = QStringLiteral("${") + body.toString() + u'}';
        qsizetype n = 0;
        while (n < body.size() && nameGoesOn(body.at(n)))
            ++n;
        if (n == 0 || body.at(0).isDigit())
            return {written};
        const QStringView name = body.left(n);
        if (n == body.size())
            return valuesOf(name);
        QStringView op = body.mid(n, body.at(n) == u':' ? 2 : 1);
        // A part of XDG_CONFIG_DIRS taken by a pattern ("%%:*", "##*:") or its colons made blanks
        // ("//:/ "): each of its folders.
        if (name == QLatin1String("XDG_CONFIG_DIRS") && !m_variables.values.contains(name.toString()) &&
            QStringView(u"%#/").contains(op.front()))
            return m_variables.configFolders + QStringList{written};
        static const QStringList ops{":-", "-", ":=", "=", ":+", "+", ":?", "?"};
        if (!ops.contains(op.toString()) || depth >= kMostDepth)
            return {written};
        const QStringView word = body.mid(n + op.size());
        const QChar kind = op.back();
        QStringList out;
        if (kind == u'+')
            out << QString();
        else if (maybeSet(name))
            out << valuesOf(name);
        if (kind != u'?')
            out << expand(word, depth + 1);
        out.removeDuplicates();
        if (out.size() > kMostForms) {
            *m_cut = true;
            out.resize(kMostForms);
        }
        return out;
    }

    const Variables& m_variables;
    bool* m_cut;
};

} // namespace

void Variables::assign(const QString& name, const QStringList& forms)
{
    QStringList& kept = values[name];
    for (const QString& form : forms) {
        if (kept.contains(form))
            continue;
        if (kept.size() >= kMostValues) {
            cut = true;
            return;
        }
        kept << form;
    }
}

QStringList spelledForms(QStringView word, const QString& home, const Variables& variables, bool* cut)
{
    // Most words have nothing to spell out: no variable, no substitution, no tilde, no slashes
    // that stand for one. Told in one pass.
    bool plain = true;
    for (qsizetype i = 0, n = word.size(); i < n && plain; ++i) {
        const char16_t c = word[i].unicode();
        plain = c != u'$' && c != u'`' && c != u'~' &&
                !(c == u'/' && i + 1 < n &&
                  (word[i + 1] == u'/' || (word[i + 1] == u'.' && i + 2 < n && word[i + 2] == u'/')));
    }
    if (plain)
        return QStringList{word.toString()};
    QStringList forms;
    if (word.contains(u'$') || word.contains(u'`') || word.contains(QLatin1String("~+")) ||
        word.contains(QLatin1String("~-")))
        forms = Expander(variables, cut).expand(word, 0);
    else
        forms << word.toString();
    for (QString& form : forms)
        form = pathsSpelledOut(std::move(form), home);
    forms.removeDuplicates();
    return forms;
}

} // namespace ApprovalGate::settings
