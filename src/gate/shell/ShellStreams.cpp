// What commands write and read where the text says: the output of echo and printf, passed on by
// the filters that pass lines (cat, tee, sort, uniq, head, tail, tac), into the command a pipe
// feeds (a group's or a subshell's commands all feed it), into the files the text writes (read as
// scripts there, and by source and what reads them after), into a process substitution, and in
// place of a command
// substitution "$(…)" whose one command writes what the text gives. What only a run decides stays
// out, and the text that carries it says so (ShellWord::open).
#include "ShellNested.h"
#include "ShellReaderParts.h"

namespace ApprovalGate::shell {

namespace {

// How much of a file the text writes is read again as a script where the text adds to it: more,
// and only its last line is, with what is added.
constexpr qsizetype kWholeRead = 512;

// The programs that write what they read on their standard input, lines in another order or fewer
// of them at the most: what they may write is within what they read.
bool passesLines(QStringView name)
{
    return name == u"cat" || name == u"tee" || name == u"sort" || name == u"uniq" || name == u"head" ||
           name == u"tail" || name == u"tac";
}

// Whether the option `word` of such a filter takes the next word for its value ("tail -n 5",
// "sort -k 2 -t ,", "uniq -f 1"): GNU's short options with a value, alone or last in a group, and
// their long names written without "=".
bool takesValue(QStringView name, QStringView word)
{
    QStringView shorts;
    QList<QStringView> longs;
    if (name == u"head" || name == u"tail") {
        shorts = u"nc";
        longs = {u"--lines", u"--bytes"};
        if (name == u"tail")
            longs << u"--pid" << u"--sleep-interval" << u"--max-unchanged-stats";
    } else if (name == u"sort") {
        shorts = u"kotST";
        longs = {u"--key", u"--output", u"--field-separator", u"--buffer-size", u"--temporary-directory",
                 u"--parallel", u"--batch-size", u"--compress-program", u"--random-source", u"--files0-from"};
    } else if (name == u"uniq") {
        shorts = u"fsw";
        longs = {u"--skip-fields", u"--skip-chars", u"--check-chars"};
    } else if (name == u"tac") {
        shorts = u"s";
        longs = {u"--separator"};
    } else {
        return false;
    }
    if (word.startsWith(u"--"))
        return longs.contains(word);
    // In a group the first letter that takes a value takes the rest of the word, if any is left.
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (shorts.contains(word[i]))
            return i + 1 == word.size();
    }
    return false;
}

} // namespace

Stdout Reader::written(const ShellCommand& c) const
{
    Stdout result;
    if (c.words.isEmpty())
        return result; // assignments alone write nothing
    const qsizetype p = programIndex(c);
    if (p >= c.words.size()) {
        result.open = true;
        return result;
    }
    const QList<ShellWord>& w = c.words;
    const QStringView name = baseName(w[p].text);
    const bool open = std::any_of(w.cbegin() + p, w.cend(), [](const ShellWord& x) { return x.open; });
    result.at = p + 1 < w.size() ? w[p + 1].at : w[p].at;
    result.end = w.back().end;
    if (name == u"echo") {
        // In a script dash reads, dash's echo writes.
        result.text = out.budget.posix ? dashEchoOutput(w, p + 1) : echoOutput(w, p + 1);
        result.untold = result.text.isNull();
        result.open = open || result.untold;
        return result;
    }
    if (name == u"printf") {
        result.text = printfOutput(w, p + 1, out.budget.posix, &result.untold);
        result.open = open || result.text.isNull();
        return result;
    }
    if (!passesLines(name)) {
        result.open = true;
        return result;
    }
    // With no file among its words it passes on what it reads (tee writes it to its files and to
    // its output alike); "cat FILE" writes what the text wrote there.
    bool input = true;
    for (qsizetype k = p + 1; k < w.size(); ++k) {
        const QString& word = w[k].text;
        if (word.size() > 1 && word.startsWith(u'-')) {
            k += takesValue(name, word) ? 1 : 0;
            continue;
        }
        if (word == u"-" || name == u"tee")
            continue;
        input = false;
        const QStringList keys = writtenFiles(word, out.env, out.home, &out.budget);
        // A file the text did not write, or one of several it may be: what it holds is a run's.
        if (keys.size() != 1) {
            result.open = true;
            if (keys.isEmpty())
                continue;
        }
        for (const QString& key : keys) {
            if (out.env.lostFiles.contains(key)) {
                out.budget.limits.values = true;
                result.open = true;
                continue;
            }
            for (const Value& v : out.env.files.value(key)) {
                if (!v.items.isEmpty())
                    result.text += v.items.front();
                result.open = result.open || v.open;
            }
        }
    }
    if (input) {
        // What it passes on comes from where what it reads does.
        if (!c.fed.isEmpty()) {
            result.at = c.fed.front().at;
            result.end = c.fed.front().end;
        }
        for (const ShellWord& f : c.fed) {
            result.text += f.text;
            result.open = result.open || f.open;
            result.at = std::min(result.at, f.at);
            result.end = std::max(result.end, f.end);
        }
        result.open = result.open || c.fed.isEmpty();
    }
    return result;
}

void Reader::takeInput(qsizetype from, qsizetype to, qsizetype feedFrom, qsizetype feedTo)
{
    to = std::min(to, out.commands.size());
    feedTo = std::min(feedTo, out.commands.size());
    if (feedFrom < 0 || feedFrom >= feedTo || from >= to)
        return;
    // What the commands [begin, end) write one after another.
    const auto writtenBy = [&](qsizetype begin, qsizetype end, ShellWord& into) {
        for (qsizetype k = begin; k < end; ++k) {
            // What a file the pipeline writes holds (read where it is written) does not run here.
            if (out.commands[k].written)
                continue;
            const Stdout w = written(out.commands[k]);
            into.text += w.text;
            into.open = into.open || w.open;
            out.budget.limits.untold = out.budget.limits.untold || w.untold;
            if (into.text.size() > kMaxWritten) {
                into.text.truncate(kMaxWritten);
                into.open = true;
                return;
            }
            if (w.at >= 0) {
                into.at = into.at < 0 ? w.at : std::min(into.at, w.at);
                into.end = std::max(into.end, w.end);
            }
        }
    };
    ShellWord all;
    all.at = -1;
    writtenBy(feedFrom, feedTo, all);
    // Where a command handed scripts on, the pipe carries what one of them writes, not what all of
    // them write one after another: each such way is fed too, up to kMaxWays of them.
    constexpr qsizetype kMaxWays = 16;
    QStringList ways;
    bool handedOn = false;
    {
        // The scripts the commands of the range handed on, in the order of those commands. The
        // commands read from them stand in their giver's ways, not on their own.
        QList<const Output::Handed*> scripts;
        for (auto h = std::lower_bound(out.handed.cbegin(), out.handed.cend(), feedFrom,
                                       [](const Output::Handed& x, qsizetype giver) { return x.giver < giver; });
             h != out.handed.cend() && h->giver < feedTo; ++h) {
            if (h->giver < h->begin && h->end <= feedTo)
                scripts.append(&*h);
        }
        std::vector<bool> handedCommand(size_t(feedTo - feedFrom), false);
        for (const Output::Handed* h : std::as_const(scripts)) {
            for (qsizetype j = h->begin; j < h->end; ++j)
                handedCommand[size_t(j - feedFrom)] = true;
        }
        qsizetype nextScript = 0;
        QStringList partial{QString()};
        for (qsizetype k = feedFrom; k < feedTo && !partial.isEmpty(); ++k) {
            if (handedCommand[size_t(k - feedFrom)])
                continue;
            ShellWord own;
            own.at = -1;
            writtenBy(k, k + 1, own);
            const ShellCommand& c = out.commands[k];
            const qsizetype p = programIndex(c);
            const bool terminal = p < c.words.size() && baseName(c.words[p].text) == u"script";
            // What it may write: its own output, or that and what one of its scripts writes.
            QStringList options;
            while (nextScript < scripts.size() && scripts[nextScript]->giver < k)
                ++nextScript;
            for (; nextScript < scripts.size() && scripts[nextScript]->giver == k; ++nextScript) {
                const Output::Handed& h = *scripts[nextScript];
                ShellWord inner;
                inner.at = -1;
                writtenBy(h.begin, h.end, inner);
                // script runs its command on a terminal of its own, which writes a line end as a
                // carriage return and a line feed.
                if (terminal)
                    inner.text.replace(u'\n', QStringLiteral("\r\n"));
                if (!options.contains(own.text + inner.text))
                    options.append(own.text + inner.text);
            }
            handedOn = handedOn || !options.isEmpty();
            if (options.isEmpty())
                options.append(own.text);
            QStringList next;
            for (const QString& way : std::as_const(partial)) {
                for (const QString& option : std::as_const(options))
                    next.append(way + option);
            }
            if (next.size() > kMaxWays || next.size() * next.constFirst().size() > kMaxWritten) {
                next.clear(); // more ways than are followed: what all of them write stands alone
                out.budget.limits.untold = true;
            }
            partial = std::move(next);
        }
        if (handedOn)
            ways = std::move(partial);
    }
    // Nothing the text shows: the pipe's input is only what a run decides (fedByPipe says there is one).
    if (all.text.isEmpty() && std::all_of(ways.cbegin(), ways.cend(), [](const QString& w) { return w.isEmpty(); }))
        return;
    if (all.at < 0)
        all.at = all.end = 0;
    QList<ShellWord> inputs{all};
    for (QString& way : ways) {
        if (!way.isEmpty() && !std::any_of(inputs.cbegin(), inputs.cend(), [&](const ShellWord& i) { return i.text == way; }))
            inputs.append(ShellWord{std::move(way), all.at, all.end, all.open, false});
    }
    for (const ShellWord& input : std::as_const(inputs)) {
        if (input.text.isEmpty())
            continue;
        if (!out.budget.spend(to - from, (to - from) * input.text.size()))
            return;
        // A command whose input is redirected reads that, not the pipe.
        for (qsizetype k = from; k < to; ++k) {
            if (!out.commands[k].inputRedirected)
                out.commands[k].fed.append(input);
        }
    }
}

void Reader::fileInput(qsizetype from, qsizetype to)
{
    if (out.env.files.isEmpty())
        return;
    for (qsizetype k = from; k < to && k < out.commands.size(); ++k) {
        ShellCommand& c = out.commands[k];
        for (qsizetype r = 0; r < c.redirections.size() && r < c.redirectionModes.size(); ++r) {
            if (c.redirectionModes[r] != ShellCommand::kRead)
                continue;
            for (const QString& key : writtenFiles(c.redirections[r].text, out.env, out.home, &out.budget)) {
                // A file kept only in part is data, but where what reads it runs what it reads.
                if (out.env.lostFiles.contains(key) && runsWhatItReads(c))
                    out.budget.limits.values = true;
                for (const Value& v : out.env.files.value(key)) {
                    if (!out.budget.spend(1, v.items.isEmpty() ? 0 : v.items.front().size()))
                        return;
                    c.fed.append(ShellWord{v.items.isEmpty() ? QString() : v.items.front(),
                                           c.redirections[r].at, c.redirections[r].end, v.open});
                }
            }
        }
    }
}

void Reader::filesWritten(qsizetype from, qsizetype to, bool surely)
{
    for (qsizetype k = from; k < to && k < out.commands.size(); ++k) {
        const ShellCommand& c = out.commands[k];
        QList<std::pair<QString, bool>> targets; // each file, and whether it is appended to
        for (qsizetype r = 0; r < c.redirections.size() && r < c.redirectionModes.size(); ++r) {
            const char m = c.redirectionModes[r];
            if (m == ShellCommand::kWrite || m == ShellCommand::kAppend)
                targets.append({c.redirections[r].text, m == ShellCommand::kAppend});
        }
        const qsizetype p = programIndex(c);
        if (p < c.words.size() && baseName(c.words[p].text) == u"tee") {
            bool append = false;
            for (qsizetype i = p + 1; i < c.words.size(); ++i) {
                const QString& word = c.words[i].text;
                if (word == u"-a" || word == u"--append")
                    append = true;
                else if (!word.startsWith(u'-'))
                    targets.append({word, append});
            }
        }
        if (targets.isEmpty())
            continue;
        Stdout w = written(c);
        if (baseName(p < c.words.size() ? c.words[p].text : QString()) == u"tee") {
            w = Stdout();
            for (const ShellWord& f : c.fed) {
                w.text += f.text;
                w.open = w.open || f.open;
                w.at = w.at < 0 ? f.at : std::min(w.at, f.at);
                w.end = std::max(w.end, f.end);
            }
            w.open = w.open || c.fed.isEmpty();
        }
        out.budget.limits.untold = out.budget.limits.untold || w.untold;
        // What the file holds after the write, read as the script it may be: all of it, or where
        // it was added to at length, its last line on with what was added.
        QStringList texts;
        // What a value a loop grows past the rounds read makes is left to a run.
        const bool grown = std::any_of(c.words.cbegin(), c.words.cend(), [](const ShellWord& w) { return w.unbounded; });
        for (const auto& [written, append] : std::as_const(targets)) {
            // Where the shell may work in more than one folder, the file may be any one of theirs.
            const QStringList paths = filePaths(written, out.env, out.home);
            const bool one = paths.size() == 1;
            for (const QString& path : paths) {
                const bool sure = one && surely;
                QList<Value>* file = trackedFile(path);
                if (!file)
                    continue;
                // Added to, or maybe not written at all: a file already lost stays lost (what is
                // added is read alone).
                if ((append || !sure) && out.env.lostFiles.contains(path)) {
                    if (!texts.contains(w.text))
                        texts.append(w.text);
                    continue;
                }
                if (grown) {
                    out.env.lostFiles.insert(path);
                    file->clear();
                    ++out.env.version;
                    ++out.env.definitions;
                    continue;
                }
                // Surely added to: each way the file may be grows where it is kept, so that a file
                // added to line by line costs what its lines do, not its length at every line.
                if (append && sure && !file->isEmpty()) {
                    bool changed = false;
                    for (Value& old : *file) {
                        if (old.items.size() != 1)
                            old.items = QStringList{old.items.isEmpty() ? QString() : old.items.front()};
                        QString& was = old.items.front();
                        QString read = was.size() <= kWholeRead ? was : was.mid(was.lastIndexOf(u'\n') + 1);
                        read += w.text;
                        if (!texts.contains(read))
                            texts.append(std::move(read));
                        changed = changed || !w.text.isEmpty() || (w.open && !old.open);
                        was += w.text;
                        old.open = old.open || w.open;
                    }
                    if (changed) {
                        ++out.env.version;
                        ++out.env.definitions;
                    }
                    continue;
                }
                QList<Value> contents;
                if (append && !file->isEmpty()) {
                    for (const Value& old : std::as_const(*file)) {
                        const QString was = old.items.isEmpty() ? QString() : old.items.front();
                        contents.append(Value{{was + w.text}, old.open || w.open});
                        QString read = was.size() <= kWholeRead ? was : was.mid(was.lastIndexOf(u'\n') + 1);
                        read += w.text;
                        if (!texts.contains(read))
                            texts.append(std::move(read));
                    }
                } else {
                    contents.append(Value{{w.text}, w.open});
                    if (!texts.contains(w.text))
                        texts.append(w.text);
                }
                // Where it may not have run, the file may hold what it held before.
                if (!sure) {
                    for (const Value& old : std::as_const(*file)) {
                        if (!contents.contains(old))
                            contents.append(old);
                    }
                }
                storeFile(path, *file, std::move(contents));
            }
        }
        writtenScripts(k, texts, w.at, w.end);
    }
}

void Reader::processSubstitution(qsizetype from, qsizetype to, qsizetype start)
{
    Value content;
    content.items = QStringList{QString()};
    for (qsizetype k = from; k < to && k < out.commands.size(); ++k) {
        const Stdout w = this->written(out.commands[k]);
        content.items.front() += w.text;
        content.open = content.open || w.open;
        out.budget.limits.untold = out.budget.limits.untold || w.untold;
    }
    // Inside a substitution a word keeps only the start of the text (keep()): the file goes by
    // that, and two that start alike may each be the one a command reads.
    const bool cut = depth > 0 && pos - start > kMaxNestedKept;
    const QString path(reinterpret_cast<const QChar*>(s + start), cut ? kMaxNestedKept : pos - start);
    QList<Value>* file = trackedFile(path);
    if (!file || (cut && out.env.lostFiles.contains(path)))
        return;
    QList<Value> contents = cut ? *file : QList<Value>();
    const QStringList texts = content.items;
    if (!contents.contains(content))
        contents.append(std::move(content));
    storeFile(path, *file, std::move(contents));
    if (from < to && from < out.commands.size())
        writtenScripts(from, texts, start, pos);
}

QList<Value>* Reader::trackedFile(const QString& path)
{
    Environment& env = out.env;
    auto file = env.files.find(path);
    if (file != env.files.end())
        return &*file;
    if (env.files.size() >= kMaxNames) {
        env.untracked = true;
        out.budget.limits.braces = true;
        return nullptr;
    }
    if (!path.startsWith(QLatin1StringView("<(")) && !path.startsWith(QLatin1StringView(">(")))
        env.filesByName[path.mid(path.lastIndexOf(u'/') + 1)].append(path);
    env.relativeFiles =
        env.relativeFiles || !(path.startsWith(u'/') || path.startsWith(QLatin1StringView("<(")) ||
                               path.startsWith(QLatin1StringView(">(")));
    return &*env.files.insert(path, {});
}

void Reader::storeFile(const QString& path, QList<Value>& file, QList<Value> contents)
{
    Environment& env = out.env;
    if (contents.size() > kMaxValues) {
        env.lostFiles.insert(path);
        file.clear();
        ++env.version;
        ++env.definitions;
        return;
    }
    env.lostFiles.remove(path);
    if (std::any_of(contents.cbegin(), contents.cend(), [&](const Value& v) { return !file.contains(v); })) {
        ++env.version;
        ++env.definitions;
    }
    file = std::move(contents);
}

std::shared_ptr<const QList<Value>> Reader::substitutionOutput(qsizetype from, qsizetype simples)
{
    // Commands that only assign, read in full, write nothing.
    if (out.simples > simples && from >= 0 && from < out.commands.size() &&
        std::all_of(out.commands.cbegin() + from, out.commands.cend(),
                    [](const ShellCommand& c) { return c.words.isEmpty() && c.redirections.isEmpty(); }))
        return std::make_shared<QList<Value>>(QList<Value>{Value{{QString()}, false}});
    // One simple command, read in full, that writes what the text gives.
    if (out.simples != simples + 1 || out.lastSimple < from || out.lastSimpleEnd > out.commands.size())
        return nullptr;
    auto outputs = std::make_shared<QList<Value>>();
    for (qsizetype i = out.lastSimple; i < out.lastSimpleEnd; ++i) {
        const ShellCommand& c = out.commands[i];
        if (c.words.isEmpty() || !c.redirections.isEmpty())
            return nullptr;
        const QList<ShellWord>& w = c.words;
        const QStringView program = baseName(w.front().text);
        bool open = std::any_of(w.cbegin(), w.cend(), [](const ShellWord& x) { return x.open; });
        QString text;
        if (program == u"echo") {
            text = echoOutput(w, 1);
            if (text.isNull())
                return nullptr;
        } else if (program == u"printf") {
            if (w.size() < 2 || w[1].text == u"-v")
                return nullptr;
            bool untold = false;
            text = printfOutput(w, 1, false, &untold);
            out.budget.limits.untold = out.budget.limits.untold || untold;
            if (text.isNull())
                return nullptr;
        } else if ((program == u"command" || program == u"type") && w.size() == 3 &&
                   (w[1].text == u"-v" || w[1].text == u"-P" || w[1].text == u"-p")) {
            text = w[2].text; // the program it names
        } else if (program == u"which" && w.size() == 2) {
            text = w[1].text;
        } else {
            return nullptr;
        }
        Value v{{text}, open};
        if (open)
            v = openValue();
        if (!outputs->contains(v))
            outputs->append(std::move(v));
    }
    if (outputs->isEmpty())
        return nullptr;
    return outputs;
}

} // namespace ApprovalGate::shell
