// Redirections as bash reads them (the operator, the descriptor it is written on, how it opens its
// target, a here-string fed to the command) and the here-documents they begin: each body read where
// bash reads it, past the line that begins it, and the commands its substitutions run put before
// the command it feeds.
#include "ShellReaderParts.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <utility>

namespace ApprovalGate::shell {

void Reader::redirect(ShellCommand& command, std::vector<Held>* held, QStringView descriptor)
{
    const char16_t c = s[pos];
    const qsizetype q = joined(pos + 1);
    const char16_t d = at(q);
    int here = 0;        // 1: <<, 2: <<-
    bool string = false; // <<<
    // How the target is opened (ShellCommand::redirectionModes); a descriptor other than the
    // standard output's makes a write another descriptor's.
    char mode = ShellCommand::kRead;
    if (c == u'&') {
        pos = joined(q + 1);
        mode = ShellCommand::kWrite;
        if (at(pos) == u'>') {
            ++pos;
            mode = ShellCommand::kAppend;
        }
    } else if (c == u'<') {
        if (d == u'<') {
            const qsizetype r = joined(q + 1);
            if (at(r) == u'<') {
                pos = r + 1;
                string = true;
                mode = ShellCommand::kHereString;
            } else {
                here = at(r) == u'-' ? 2 : 1;
                pos = here == 2 ? r + 1 : q + 1;
            }
        } else {
            mode = d == u'&' ? ShellCommand::kDuplicate : d == u'>' ? ShellCommand::kReadWrite : ShellCommand::kRead;
            pos = d == u'&' || d == u'>' ? q + 1 : pos + 1;
        }
    } else {
        mode = d == u'>' ? ShellCommand::kAppend : d == u'&' ? ShellCommand::kDuplicate : ShellCommand::kWrite;
        pos = d == u'>' || d == u'&' || d == u'|' ? q + 1 : pos + 1;
    }
    if ((mode == ShellCommand::kWrite || mode == ShellCommand::kAppend) && !descriptor.isEmpty() &&
        descriptor != u"1")
        mode = ShellCommand::kOther;
    // What the standard input reads in place of a pipe's.
    if ((here || mode == ShellCommand::kRead || mode == ShellCommand::kReadWrite || string) &&
        (descriptor.isEmpty() || descriptor == u"0"))
        command.inputRedirected = true;
    skipBlanks();
    if (mode == ShellCommand::kDuplicate && at(pos) == u'-') {
        // bash takes the "-" after "<&" or ">&" as a token of its own: the descriptor is closed,
        // and what follows the "-" starts a word ("2>&-x" closes 2 and gives the word "x").
        command.redirections.append(ShellWord{QStringLiteral("-"), pos, pos + 1});
        command.redirectionModes.append(mode);
        pos = joined(pos + 1);
        return;
    }
    if (!wordAt(pos) || s[pos] == u'#')
        return;
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    lexWord(w, Mode::Word);
    if (here) {
        QString delimiter;
        bool quoted = false;
        for (qsizetype i = 0; i < w.text.size(); ++i) {
            quoted = quoted || w.kind[i] == kQuoted || w.kind[i] == kEscaped || w.kind[i] == kMark;
            if (w.kind[i] != kMark)
                delimiter += w.text[i];
        }
        pending.append({delimiter, quoted, here == 2, out.commands.size()});
        if (!quoted)
            pending.back().variables = std::make_shared<const QHash<QString, Variable>>(out.env.variables);
        return;
    }
    std::vector<ShellWord> targets;
    expand(w, targets, false);
    if (held && !w.refs.empty() && qsizetype(held->size()) <= kMaxHeld)
        held->push_back({w, Held::Redirection, command.redirections.size(), qsizetype(targets.size())});
    for (ShellWord& target : targets) {
        // ">&2" and the like duplicate a descriptor; ">&file" writes the file.
        char m = mode;
        if (m == ShellCommand::kDuplicate && c == u'>' &&
            !(target.text == u"-" || std::all_of(target.text.cbegin(), target.text.cend(),
                                                  [](QChar ch) { return ch.isDigit(); })))
            m = ShellCommand::kWrite;
        if (string)
            command.fed.append(target);
        command.redirections.append(std::move(target));
        command.redirectionModes.append(m);
    }
}

// A here-document's body from `begin` to `end` as the command it feeds reads it: as written after
// a quoted delimiter; after an unquoted one with line continuations joined and \$ \` \\
// unescaped (substitutions stay as written). "<<-" strips the tabs that start its lines.
QString Reader::bodyText(qsizetype begin, qsizetype end, bool quoted, bool strip) const
{
    QString text;
    text.reserve(end - begin);
    bool lineStart = true;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = s[i];
        if (strip && lineStart && c == u'\t')
            continue;
        lineStart = c == u'\n';
        if (!quoted && c == u'\\' && i + 1 < end) {
            const char16_t d = s[i + 1];
            if (d == u'\n') {
                ++i;
                continue;
            }
            if (d == u'$' || d == u'`' || d == u'\\') {
                text.append(QChar(d));
                ++i;
                continue;
            }
        }
        text.append(QChar(c));
    }
    return text;
}

// The bodies of the here-documents begun on the line just ended, in order. The commands their
// substitutions run go before the command each one feeds.
void Reader::bodies()
{
    const QList<Heredoc> docs = std::exchange(pending, {});
    const qsizetype tail = out.commands.size();
    // The rest of the line after a command that reads a body is read again once the bodies are,
    // with what it read: a reading beside the first, whose words took it for open.
    const qsizetype lineEnd = pos - 1;
    const auto readAgain = qScopeGuard([this, from = std::exchange(readsBodyAt, -1), lineEnd] {
        if (from < 0 || from >= lineEnd || out.budget.spent())
            return;
        Reader rest(out, s, lineEnd, origin, depth);
        rest.pos = from;
        rest.again = true;
        rest.script(false);
    });
    // Commands made here and where they go: before the command at `at` (a body's own commands go
    // before the command it feeds, the copies of a command for another text of its body after it),
    // and where they are now, [from, to) at the end of the output.
    struct Part
    {
        qsizetype at, from, to;
    };
    QVarLengthArray<Part, 4> parts;
    // The readings of a command copied for another text an earlier body of the line may be: a
    // later body that feeds the command feeds them too.
    struct Copies
    {
        qsizetype feeds, feedsEnd, from, to;
    };
    QVarLengthArray<Copies, 2> copies;
    QString line;
    for (const Heredoc& doc : docs) {
        // Bodies left open inside substitutions run to the end of the text each: what all of
        // them read is bounded, as the search for the end of "((" is.
        if (out.lookahead < 0) {
            out.budget.limits.budget = true;
            pos = n;
            return;
        }
        const qsizetype begin = pos;
        qsizetype end = n;
        while (pos < n) {
            const qsizetype start = pos;
            qsizetype i = pos;
            QStringView view;
            if (doc.quoted) {
                i = std::find(s + i, s + n, u'\n') - s;
                view = QStringView(s + start, i - start);
            } else {
                // A backslash-newline joins lines, also the delimiter's; an escaped backslash
                // does not.
                line.resize(0);
                while (i < n && s[i] != u'\n') {
                    qsizetype e = i;
                    while (e < n && s[e] != u'\n' && s[e] != u'\\')
                        ++e;
                    line.append(QStringView(s + i, e - i));
                    i = e;
                    if (i < n && s[i] == u'\\') {
                        if (i + 1 < n && s[i + 1] == u'\n') {
                            i += 2;
                        } else {
                            line.append(QStringView(s + i, std::min<qsizetype>(2, n - i)));
                            i = std::min(n, i + 2);
                        }
                    }
                }
                view = line;
            }
            if (doc.strip) {
                while (!view.isEmpty() && view.front() == u'\t')
                    view = view.mid(1);
            }
            pos = i < n ? i + 1 : n;
            if (view == doc.delimiter) {
                end = start;
                break;
            }
        }
        out.lookahead -= pos - begin;
        const qsizetype from = out.commands.size();
        // What the command it feeds reads: after an unquoted delimiter, the body as bash expands it
        // when the command runs, with each value the text gives what it expands; where that cannot
        // be read through, the body with its expansions as written.
        std::optional<QList<Value>> texts;
        if (!doc.quoted && depth >= kMaxDepth) {
            tooDeep();
        } else if (!doc.quoted && bodyOpen(begin, end)) {
            Lexed word;
            Reader body(out, s, end, origin, depth + 1);
            body.pos = begin;
            body.bodyWord(word, doc.strip);
            if (doc.feeds >= 0)
                texts = bodyValues(word, doc.variables.get());
        }
        if (out.commands.size() > from)
            parts.append({doc.insertAt, from, out.commands.size()});
        if (doc.feeds < 0)
            continue;
        if (!texts || texts->isEmpty())
            texts = QList<Value>{Value{{bodyText(begin, end, doc.quoted, doc.strip)}, !doc.quoted && bodyOpen(begin, end)}};
        const auto fed = [&](const Value& v) {
            return ShellWord{v.items.front(), offset(begin), endOffset(end), v.open};
        };
        QVarLengthArray<std::pair<qsizetype, qsizetype>, 2> readings{{doc.feeds, doc.feedsEnd}};
        for (const Copies& c : std::as_const(copies)) {
            if (c.feeds == doc.feeds && c.feedsEnd == doc.feedsEnd)
                readings.append({c.from, c.to});
        }
        // Each other text the body may be: a copy of every reading of the command, fed that text.
        for (qsizetype t = 1; t < texts->size() && out.budget.spend(doc.feedsEnd - doc.feeds, 0); ++t) {
            const qsizetype start = out.commands.size();
            for (const auto& [first, last] : std::as_const(readings)) {
                for (qsizetype k = first; k < last && k < start; ++k) {
                    ShellCommand copy = out.commands[k];
                    copy.fed.append(fed((*texts)[t]));
                    out.commands.append(std::move(copy));
                }
            }
            copies.append({doc.feeds, doc.feedsEnd, start, out.commands.size()});
            parts.append({doc.feedsEnd, start, out.commands.size()});
        }
        for (const auto& [first, last] : std::as_const(readings)) {
            for (qsizetype k = first; k < last && k < out.commands.size(); ++k)
                out.commands[k].fed.append(fed(texts->front()));
        }
    }
    // The copies of a command's readings stand right after them: the commands that wait for the
    // bodies take them in as theirs, and so does what a pipe from it feeds.
    const auto copied = [&](qsizetype feeds, qsizetype feedsEnd) {
        qsizetype count = 0;
        for (const Copies& c : std::as_const(copies))
            count += c.feeds == feeds && c.feedsEnd == feedsEnd ? c.to - c.from : 0;
        return count;
    };
    // The commands the bodies feed that waited for them, where they stand once the bodies' own
    // commands are in place.
    auto settle = [&](const auto& shift) {
        for (const Waiting& w : std::exchange(waiting, {})) {
            const qsizetype from = w.from + shift(w.from);
            const qsizetype to = w.to + shift(w.from) + copied(w.from, w.to);
            const qsizetype feeds = w.feedFrom < 0 ? -1 : w.feedFrom + shift(w.feedFrom);
            const qsizetype feedsTo = w.feedTo < 0 ? -1 : w.feedTo + shift(w.feedFrom) + copied(w.feedFrom, w.feedTo);
            settled(from, to, w.sure, w.arrays, feeds, feedsTo);
        }
    };
    if (parts.isEmpty()) {
        settle([](qsizetype) { return qsizetype(0); });
        return;
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.at < b.at; });
    const qsizetype first = parts.front().at;
    const qsizetype total = out.commands.size();
    QList<ShellCommand> merged;
    merged.reserve(total - first);
    Q_ASSERT(tail <= total);
    qsizetype k = 0;
    for (qsizetype i = first; i <= tail; ++i) {
        for (; k < parts.size() && parts[k].at <= i; ++k) {
            for (qsizetype j = parts[k].from; j < parts[k].to; ++j)
                merged.append(std::move(out.commands[j]));
        }
        if (i < tail)
            merged.append(std::move(out.commands[i]));
    }
    out.commands.resize(first);
    out.commands.append(std::move(merged));
    // The commands from `first` on moved: where their scripts were read is no longer known.
    out.handed.removeIf([&](const Output::Handed& h) { return h.giver >= first || h.end > first; });
    settle([&](qsizetype i) {
        qsizetype shift = 0;
        for (const Part& p : std::as_const(parts))
            shift += p.at <= i ? p.to - p.from : 0;
        return shift;
    });
}

} // namespace ApprovalGate::shell
