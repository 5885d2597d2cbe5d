// Variables the reader reads through, where bash may put text the command holds in place of an
// expansion: a variable's default (${NAME:-word}, ${NAME-word}, ${NAME:=word}, ${NAME=word}), read
// both ways (the variable set, kept as written; unset, its word put in), each alone and then all
// at once; and a loop variable (for or select NAME in WORDS), which takes each word of its list in
// turn in the loop's body. Each reading is one more command after the one as written, within the
// reading's budget; past their bounds the readings left stay as written and ReadLimits::braces
// says so. Plain assignments are not followed.
#include "ShellReaderParts.h"

#include <climits>
#include <utility>

namespace ApprovalGate::shell {

namespace {

// What loop variables stand for in one reading of a command.
struct Scope
{
    std::vector<std::pair<const Loop*, qsizetype>> taken; // a loop and the word it takes

    const QString* find(const QString& name) const
    {
        for (const auto& [loop, index] : taken) {
            if (loop->name == name)
                return &loop->words[index];
        }
        return nullptr;
    }
};

// How the defaults of a word are read: none put in, all of them (and those inside them), or only
// the one of this index among the word's own.
constexpr int kNone = -1;
constexpr int kAll = -2;

// The name a $NAME stands for, read from the word's text.
QString refName(const Lexed& w, const Lexed::Ref& r)
{
    if (!r.name.isEmpty())
        return r.name;
    const char k = w.kind[r.begin];
    qsizetype e = r.begin + 1;
    while (e < w.text.size() && w.kind[e] == k && nameChar(w.text[e].unicode()))
        ++e;
    return w.text.mid(r.begin + 1, e - r.begin - 1);
}

qsizetype refEnd(const Lexed& w, const Lexed::Ref& r)
{
    if (!r.name.isEmpty() || r.word)
        return r.end;
    return r.begin + 1 + refName(w, r).size();
}

// Appends a value put in a word: as text no expansion sees again, split at its blanks where it
// stands unquoted.
void put(Piece& p, const QString& value, const QByteArray* kinds, bool quoted)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        char k = kinds ? (*kinds)[i] : char(kQuoted);
        if (!quoted && k != kKept && (c == u' ' || c == u'\t' || c == u'\n'))
            k = kSplit;
        p.text += QChar(c);
        p.kind += k;
    }
}

Piece substitute(const Lexed& w, const Scope& scope, int select, bool quoted, const Output& out);

// The value a default's word gives: its variables read through as `all` says, a tilde-prefix at
// its start expanded (out of double quotes), its quotes removed. Units keep kKept for what stays
// as written, kSplit for a blank bash splits at, and kQuoted for the rest.
Piece defaultValue(const Lexed& word, const Scope& scope, bool all, bool quoted, const Output& out)
{
    const Piece p = substitute(word, scope, all ? kAll : kNone, quoted, out);
    Piece v;
    v.text.reserve(p.text.size());
    qsizetype from = 0;
    if (!quoted && !p.text.isEmpty() && p.kind[0] == kPlain && p.text[0] == u'~') {
        qsizetype e = 1;
        while (e < p.text.size() && !(p.kind[e] == kPlain && p.text[e] == u'/'))
            ++e;
        if (const QString value = tildeValue(p.text, p.kind, 0, e, out.home); !value.isNull()) {
            put(v, value, nullptr, true);
            from = e;
        }
    }
    for (qsizetype i = from; i < p.text.size(); ++i) {
        const char k = p.kind[i];
        if (k == kMark)
            continue;
        const char16_t c = p.text[i].unicode();
        v.text += QChar(c);
        if (k == kKept || k == kSplit)
            v.kind += k;
        else if (!quoted && k == kPlain && (c == u' ' || c == u'\t' || c == u'\n'))
            v.kind += char(kSplit);
        else
            v.kind += char(kQuoted);
    }
    return v;
}

// The word with its loop variables taking their words from `scope` and its defaults put in as
// `select` says. `quoted`: the word stands in double quotes, where nothing is split.
Piece substitute(const Lexed& w, const Scope& scope, int select, bool quoted, const Output& out)
{
    Piece p;
    p.text.reserve(w.text.size());
    qsizetype from = 0;
    int index = 0; // of the word's own defaults
    for (const Lexed::Ref& r : w.refs) {
        if (r.begin < from)
            continue;
        const QString name = refName(w, r);
        const QString* value = scope.find(name);
        const bool own = !value && r.word;
        const bool switched = own && (select == kAll || select == index);
        index += own ? 1 : 0;
        if (!value && !switched)
            continue;
        p.text += QStringView(w.text).mid(from, r.begin - from);
        p.kind.append(w.kind.constData() + from, r.begin - from);
        if (value) {
            put(p, *value, nullptr, quoted || r.quoted);
        } else {
            // Defaults nested deep each make their value again: the budget bounds that too, and
            // past it the default stays as written.
            if (out.budget.spent()) {
                from = r.begin;
                break;
            }
            const Piece v = defaultValue(*r.word, scope, select == kAll, quoted || r.quoted, out);
            if (!out.budget.spend(0, v.text.size())) {
                from = r.begin;
                break;
            }
            if (v.text.size() > kMaxDefaultUnits) {
                out.budget.limits.braces = true;
                from = r.begin;
                continue;
            }
            put(p, v.text, &v.kind, true);
        }
        from = refEnd(w, r);
    }
    p.text += QStringView(w.text).mid(from);
    p.kind.append(w.kind.constData() + from, w.kind.size() - from);
    return p;
}

// Calls `f` for each variable of the word and of the defaults in it.
template <typename F> void eachRef(const Lexed& w, F&& f)
{
    for (const Lexed::Ref& r : w.refs) {
        f(w, r);
        if (r.word)
            eachRef(*r.word, f);
    }
}

const Loop* boundLoop(const std::vector<Loop>& loops, const QString& name)
{
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        if (it->name == name)
            return &*it;
    }
    return nullptr;
}

// The readings of some words, besides the one as written: with loops, each reading takes one word
// of each loop the words use, with the defaults kept and then all put in; and the defaults, each
// put in alone (with the loops' first words) and then all at once. Past the bounds, what is left
// stays as written and `limited` says so.
struct Readings
{
    std::vector<const Loop*> loops;               // the loops whose words the readings take
    std::vector<int> before;                      // the defaults of their own the words before each hold
    std::vector<std::pair<qsizetype, int>> order; // each reading: its loop words, its selection
    bool limited = false;

    Readings(const std::vector<const Lexed*>& words, const std::vector<Loop>& bound)
    {
        qsizetype contexts = 1;
        for (const Lexed* w : words) {
            eachRef(*w, [&](const Lexed& in, const Lexed::Ref& r) {
                const Loop* loop = boundLoop(bound, refName(in, r));
                if (!loop || std::find(loops.begin(), loops.end(), loop) != loops.end())
                    return;
                if (loop->overflow)
                    limited = true;
                else
                    loops.push_back(loop);
            });
        }
        for (const Loop* loop : loops)
            contexts *= std::min<qsizetype>(loop->words.size(), kMaxReadings + 1);
        if (contexts > kMaxReadings) {
            limited = true;
            loops.clear();
            contexts = 1;
        }
        int total = 0;
        bool nested = false; // a default in a default's word: "all at once" reads it too
        for (const Lexed* w : words) {
            before.push_back(total);
            for (const Lexed::Ref& r : w->refs) {
                const Loop* loop = boundLoop(bound, refName(*w, r));
                if (!r.word || std::find(loops.begin(), loops.end(), loop) != loops.end())
                    continue;
                ++total;
                eachRef(*r.word, [&](const Lexed&, const Lexed::Ref& in) { nested = nested || in.word; });
            }
        }
        if (total > kMaxDefaults)
            limited = true;
        const int singles = total > 1 || nested || loops.empty() ? std::min(total, kMaxDefaults) : 0;
        const bool all = loops.empty() && (total > 1 || nested);
        const qsizetype wanted =
            (loops.empty() ? 0 : contexts * (total > 0 ? 2 : 1)) + singles + (all ? 1 : 0);
        if (wanted > kMaxReadings)
            limited = true;
        auto add = [&](qsizetype c, int k) {
            if (qsizetype(order.size()) < kMaxReadings)
                order.push_back({c, k});
        };
        for (qsizetype c = 0; !loops.empty() && c < contexts; ++c) {
            add(c, kNone);
            if (total > 0)
                add(c, kAll);
        }
        for (int k = 0; k < singles; ++k)
            add(0, k);
        if (all)
            add(0, kAll);
    }

    // The scope of loop words `c`.
    Scope scope(qsizetype c) const
    {
        Scope s;
        for (const Loop* loop : loops) {
            s.taken.push_back({loop, c % loop->words.size()});
            c /= loop->words.size();
        }
        return s;
    }

    // What selection `k` (kNone, kAll, or the index of a default among all the words') means for
    // word `i`.
    int select(int k, size_t i) const
    {
        if (k < 0)
            return k;
        const int next = i + 1 < before.size() ? before[i + 1] : INT_MAX;
        return k >= before[i] && k < next ? k - before[i] : kNone;
    }
};

// Reads the names of the word's $NAME expansions once, for the readings to come.
void name(Lexed& w)
{
    for (Lexed::Ref& r : w.refs) {
        if (r.name.isEmpty() && !r.word) {
            r.name = refName(w, r);
            r.end = r.begin + 1 + r.name.size();
        }
        if (r.word)
            name(*r.word);
    }
}

} // namespace

bool Reader::holds(const Lexed& w) const
{
    if (w.refs.empty())
        return false;
    bool any = false;
    eachRef(w, [&](const Lexed& in, const Lexed::Ref& r) {
        any = any || r.word || (!out.loops.empty() && boundLoop(out.loops, refName(in, r)));
    });
    return any;
}

void Reader::readThrough(const ShellCommand& base, std::vector<Held>& held)
{
    if (out.budget.spent())
        return;
    if (qsizetype(held.size()) > kMaxHeld) {
        out.budget.limits.braces = true;
        return;
    }
    qsizetype baseCount = 0;
    qsizetype baseUnits = 0;
    for (const QList<ShellWord>* list : {&base.words, &base.assignments, &base.redirections}) {
        baseCount += list->size();
        for (const ShellWord& word : *list)
            baseUnits += word.text.size();
    }
    std::vector<const Lexed*> words;
    for (Held& h : held) {
        name(h.word);
        words.push_back(&h.word);
    }
    const Readings readings(words, out.loops);
    if (readings.limited)
        out.budget.limits.braces = true;
    const QList<ShellWord>* from[3] = {&base.words, &base.assignments, &base.redirections};
    std::vector<ShellWord> made;
    for (const auto& [c, k] : readings.order) {
        // A reading is about as big as the command as written: spent before it is made, and
        // what it makes beyond that after.
        if (!out.budget.spend(baseCount, baseUnits))
            return;
        const Scope scope = readings.scope(c);
        QList<ShellWord> lists[3];
        qsizetype next[3] = {0, 0, 0};
        qsizetype units = 0;
        // Each held word's words in place of those it made as written.
        for (size_t i = 0; i < held.size(); ++i) {
            const Held& h = held[i];
            const Lexed& w = h.word;
            const Piece p = substitute(w, scope, readings.select(k, i), false, out);
            made.clear();
            if (h.role == Held::Word) {
                expandPiece(p.text, p.kind, w.at, w.end, true, out.home, out.budget, made);
            } else {
                // Nothing splits an assignment's value or a redirection's target.
                Lexed a;
                a.text = p.text;
                a.kind = p.kind;
                std::replace(a.kind.begin(), a.kind.end(), char(kSplit), char(kQuoted));
                if (h.role == Held::Redirection) {
                    expandPiece(a.text, a.kind, w.at, w.end, false, out.home, out.budget, made);
                } else {
                    QString text;
                    finish(a.text, a.kind, assignmentEquals(a), Tilde::Assignment, out.home, text);
                    made.push_back({text, w.at, w.end});
                }
            }
            QList<ShellWord>& list = lists[h.role];
            const QList<ShellWord>& source = *from[h.role];
            list.append(source.mid(next[h.role], h.first - next[h.role]));
            for (ShellWord& word : made) {
                units += word.text.size();
                list.append(std::move(word));
            }
            next[h.role] = h.first + h.count;
        }
        qsizetype count = 0;
        for (int r = 0; r < 3; ++r) {
            for (qsizetype j = next[r]; j < from[r]->size(); ++j)
                units += (*from[r])[j].text.size();
            lists[r].append(from[r]->mid(next[r]));
            count += lists[r].size();
        }
        if (!out.budget.spend(std::max<qsizetype>(0, count - baseCount),
                                             std::max<qsizetype>(0, units - baseUnits)))
            return;
        out.commands.append(ShellCommand{std::move(lists[0]), std::move(lists[1]), std::move(lists[2])});
    }
}

void Reader::loopWords(const Lexed& w, QStringList& words)
{
    std::vector<ShellWord> made;
    expand(w, made, false);
    if (holds(w) && !out.budget.spent()) {
        const std::vector<const Lexed*> one{&w};
        const Readings readings(one, out.loops);
        if (readings.limited)
            out.budget.limits.braces = true;
        for (const auto& [c, k] : readings.order) {
            if (qsizetype(made.size()) > kMaxLoopWords)
                break;
            const Piece p = substitute(w, readings.scope(c), readings.select(k, 0), false, out);
            if (!out.budget.spend(1, p.text.size()))
                break;
            expandPiece(p.text, p.kind, w.at, w.end, false, out.home, out.budget, made);
        }
    }
    for (ShellWord& word : made) {
        if (words.size() > kMaxLoopWords)
            return;
        if (!words.contains(word.text))
            words.append(std::move(word.text));
    }
}

namespace {

// Drops the variable of the loop done longest ago, if any.
bool dropDone(std::vector<Loop>& loops)
{
    const auto done = std::find_if(loops.begin(), loops.end(), [](const Loop& l) { return l.level < 0; });
    if (done == loops.end())
        return false;
    loops.erase(done);
    return true;
}

} // namespace

void Reader::loopKeyword(bool open)
{
    if (open) {
        ++out.doLevel;
        if (!std::exchange(out.headed, false))
            return;
        if (out.loops.size() >= size_t(kMaxLoops) && !dropDone(out.loops)) {
            out.budget.limits.braces = true;
            return;
        }
        out.header.level = out.doLevel;
        out.loops.push_back(std::move(out.header));
        return;
    }
    // The loops this "done" ends; after them their variables keep the last word of their lists.
    out.headed = false;
    std::vector<Loop> ended;
    for (auto it = out.loops.begin(); it != out.loops.end();) {
        if (it->level >= out.doLevel) {
            ended.push_back(std::move(*it));
            it = out.loops.erase(it);
        } else {
            ++it;
        }
    }
    for (Loop& loop : ended) {
        if (loop.last.isEmpty() || loop.last.size() > kMaxLoopWords)
            continue;
        std::erase_if(out.loops, [&](const Loop& l) { return l.level < 0 && l.name == loop.name; });
        if (out.loops.size() >= size_t(kMaxLoops) && !dropDone(out.loops))
            continue;
        loop.words = std::move(loop.last);
        loop.last.clear();
        loop.level = -1;
        loop.overflow = false;
        // Before the loops still open, which are searched first.
        const auto open =
            std::find_if(out.loops.begin(), out.loops.end(), [](const Loop& l) { return l.level >= 0; });
        out.loops.insert(open, std::move(loop));
    }
    out.doLevel = std::max(0, out.doLevel - 1);
}

} // namespace ApprovalGate::shell
