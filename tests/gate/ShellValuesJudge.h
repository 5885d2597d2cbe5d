// Runs snippets in the real bash (or dash) and holds the values the shell reader computes to what
// they wrote: the harness of tst_shell_values.
#pragma once

#include "ShellNested.h"
#include "ShellParameters.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <optional>
#include <tuple>

namespace ApprovalGate::shell::judge {

struct Judged
{
    QByteArray out;
    int status = -1;
};

// A snippet for `judged`, and whether it runs in a subshell of its own: one that may end the shell
// (an expansion error does), where the others run as functions of the one shell, to spare a fork.
struct Snippet
{
    QString text;
    bool alone = false;
};

// Runs each snippet in one run of `shell` (bash, or dash), in C.UTF-8: what each wrote on its
// standard output and the status it ended with (a function's may "return").
inline QList<Judged> judged(const QList<Snippet>& snippets, const QString& shell = QStringLiteral("/bin/bash"))
{
    QTemporaryDir dir;
    const QByteArray d = QFile::encodeName(dir.path());
    QByteArray script;
    for (qsizetype k = 0; k < snippets.size(); ++k) {
        const QByteArray to = " >" + d + "/" + QByteArray::number(k) + " 2>/dev/null; echo $? >>" + d + "/status\n";
        if (snippets[k].alone)
            script += "(\n" + snippets[k].text.toUtf8() + "\n)" + to;
        else
            script += "judged_case() {\n" + snippets[k].text.toUtf8() + "\n}\njudged_case" + to;
    }
    QFile file(dir.path() + QStringLiteral("/script"));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        qFatal("cannot write the script");
    file.close();
    QProcess process;
    QProcessEnvironment env;
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
    QStringList args{file.fileName()};
    if (shell.endsWith(u"bash"))
        args = QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile")} + args;
    process.start(shell, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        qFatal("%s did not run", qPrintable(shell));
    QFile statuses(dir.path() + QStringLiteral("/status"));
    if (!statuses.open(QIODevice::ReadOnly))
        qFatal("no statuses");
    const QList<QByteArray> lines = statuses.readAll().split('\n');
    QList<Judged> out;
    for (qsizetype k = 0; k < snippets.size(); ++k) {
        QFile written(dir.path() + u'/' + QString::number(k));
        if (!written.open(QIODevice::ReadOnly) || k >= lines.size())
            qFatal("case %lld left nothing", qlonglong(k));
        out.append({written.readAll(), lines[k].toInt()});
    }
    return out;
}

inline QList<Judged> judged(const QStringList& snippets, const QString& shell = QStringLiteral("/bin/bash"))
{
    QList<Snippet> all;
    for (const QString& s : snippets)
        all.append({s, false});
    return judged(all, shell);
}

inline QString quotedArg(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QLatin1String("'\\''")) + u'\'';
}

inline QString joinedArgs(const QStringList& words)
{
    QStringList q;
    for (const QString& w : words)
        q << quotedArg(w);
    return q.join(u' ');
}

// The bytes as the reader takes what a shell writes: each byte that is no part of a whole UTF-8
// character as one U+FFFD.
inline QString readText(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes);
}

inline QList<ShellWord> shellWords(const QStringList& texts)
{
    QList<ShellWord> words;
    for (const QString& t : texts)
        words.append({t, 0, 0, false});
    return words;
}

// What an answer is held to: bash's text where it tells one, nothing where bash's is not text,
// and where the case allows it, nothing.
inline void compare(QStringList& failures, const QString& what, const QString& ours, const QByteArray& bash, bool mayNotTell)
{
    const QString expected = readText(bash);
    if (ours.isNull() && mayNotTell)
        return;
    if (ours != expected || (ours.isNull() != expected.isNull())) {
        failures << QStringLiteral("%1\n    ours: %2\n    bash: %3")
                        .arg(what, ours.isNull() ? QStringLiteral("(cannot tell)") : ours.toUtf8().toPercentEncoding(" "),
                             bash.toPercentEncoding(" "));
    }
}

// A word of an operator as bash reads it unquoted: '…', "…" and \c make literal characters, "$P"
// unquoted puts `p` in as plain ones, anything else is plain.
inline PatternText lexedWord(QStringView w, const QString& p)
{
    PatternText out;
    const auto add = [&](QChar c, bool literal) {
        out.text += c;
        out.literal += char(literal);
    };
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QChar c = w[i];
        if (c == u'\\' && i + 1 < w.size()) {
            add(w[++i], true);
        } else if (c == u'\'') {
            while (++i < w.size() && w[i] != u'\'')
                add(w[i], true);
        } else if (c == u'"') {
            while (++i < w.size() && w[i] != u'"') {
                if (w.mid(i).startsWith(u"$P")) {
                    for (const QChar v : p)
                        add(v, true);
                    ++i;
                    continue;
                }
                if (w[i] == u'\\' && i + 1 < w.size() && QStringView(u"$`\"\\").contains(w[i + 1]))
                    ++i;
                add(w[i], true);
            }
        } else if (w.mid(i).startsWith(u"$P")) {
            for (const QChar v : p)
                add(v, false);
            ++i;
        } else {
            add(c, false);
        }
    }
    return out;
}

// Where the unquoted `c` first stands in a word, outside quotes and escapes, or -1.
inline qsizetype unquoted(QStringView w, QChar c)
{
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (w[i] == c)
            return i;
        if (w[i] == u'\\')
            ++i;
        else if (w[i] == u'\'' || w[i] == u'"')
            i = w.indexOf(w[i], i + 1) < 0 ? w.size() : w.indexOf(w[i], i + 1);
    }
    return -1;
}

struct ParameterCase
{
    std::optional<QString> value; // of x
    QString expansion;            // "${x…}" or "${#x}"
    QString p = {};               // the value of P, put in plain where "$P" stands unquoted
    bool mayNotTell = false;
};

inline const std::optional<QString> kUnset;

// One expansion read as the reader would hand it over, and computed.
inline ParameterResult computed(const ParameterCase& c, bool& parsed)
{
    parsed = true;
    if (c.expansion == u"${#x}")
        return applyParameter({ParameterOp::Length, false, QChar(), 0}, c.value, {});
    const QStringView rest = QStringView(c.expansion).mid(3).chopped(1);
    const std::optional<ParameterOperator> op = parameterOperator(rest);
    if (!op) {
        parsed = false;
        return {};
    }
    const QStringView words = rest.mid(op->size);
    ParameterWords w;
    switch (op->op) {
    case ParameterOp::ReplaceFirst:
    case ParameterOp::ReplaceAll:
    case ParameterOp::ReplacePrefix:
    case ParameterOp::ReplaceSuffix: {
        const qsizetype slash = unquoted(words, u'/');
        w.word = lexedWord(slash < 0 ? words : words.left(slash), c.p);
        if (slash >= 0)
            w.replacement = lexedWord(words.mid(slash + 1), c.p);
        break;
    }
    case ParameterOp::Substring: {
        const qsizetype colon = words.indexOf(u':');
        w.offset = (colon < 0 ? words : words.left(colon)).toString();
        if (colon >= 0)
            w.length = words.mid(colon + 1).toString();
        break;
    }
    default: w.word = lexedWord(words, c.p);
    }
    return applyParameter(*op, c.value, w);
}

inline void judgeParameters(const QList<ParameterCase>& cases, QStringList& failures)
{
    QList<Snippet> snippets;
    for (const ParameterCase& c : cases) {
        // Errors come of unknown operators, "?", and a substring's arithmetic.
        const std::optional<ParameterOperator> op = parameterOperator(QStringView(c.expansion).mid(3));
        const bool mayFail = !op || op->op == ParameterOp::Error || op->op == ParameterOp::Substring;
        const QString text = (c.value ? QStringLiteral("x=") + quotedArg(*c.value) : QStringLiteral("unset x")) +
                             QStringLiteral("; P=%1; v=%2; printf '%s\\0%s' \"$v\" \"${x-(unset)}\"")
                                 .arg(quotedArg(c.p), c.expansion);
        snippets.append({text, mayFail && c.expansion != u"${#x}"});
    }
    const QList<Judged> bash = judged(snippets);
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const ParameterCase& c = cases[k];
        const QString what = QStringLiteral("%1 with x %2%3")
                                 .arg(c.expansion, c.value ? quotedArg(*c.value) : QStringLiteral("unset"),
                                      c.p.isEmpty() ? QString() : QStringLiteral(", P ") + quotedArg(c.p));
        bool parsed = true;
        const ParameterResult r = computed(c, parsed);
        if (!parsed || r.error) {
            if (bash[k].status == 0)
                failures << what + QStringLiteral(": ours an error, bash's %1").arg(QString::fromUtf8(bash[k].out));
            continue;
        }
        if (!r.known) {
            if (!c.mayNotTell)
                failures << what + QStringLiteral(": ours cannot tell");
            continue;
        }
        if (bash[k].status != 0) {
            failures << what + QStringLiteral(": bash reports an error, ours %1").arg(r.value);
            continue;
        }
        const QList<QByteArray> parts = bash[k].out.split('\0');
        const QString value = r.value.isNull() ? QStringLiteral("") : r.value;
        compare(failures, what, value, parts.value(0), false);
        if (r.assigns)
            compare(failures, what + QStringLiteral(" (x after)"), value, parts.value(1), false);
    }
}

inline void judgePatterns(const QList<std::tuple<QString, QString, QString, bool>>& cases, QStringList& failures)
{
    QStringList snippets;
    for (const auto& [pattern, text, p, mayNotTell] : cases) {
        snippets << QStringLiteral("P=%1; case %2 in %3) printf 1;; *) printf 0;; esac")
                        .arg(quotedArg(p), quotedArg(text), pattern);
    }
    const QList<Judged> bash = judged(snippets);
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const auto& [pattern, text, p, mayNotTell] = cases[k];
        const std::optional<bool> ours = patternMatches(lexedWord(pattern, p), text);
        const QString what = QStringLiteral("%1 against %2 (P %3)").arg(pattern, quotedArg(text), quotedArg(p));
        if (!ours) {
            if (!mayNotTell)
                failures << what + QStringLiteral(": ours cannot tell");
        } else if (QByteArray(*ours ? "1" : "0") != bash[k].out) {
            failures << what + QStringLiteral(": ours %1, bash %2").arg(int(*ours)).arg(QString::fromUtf8(bash[k].out));
        }
    }
}

} // namespace ApprovalGate::shell::judge
