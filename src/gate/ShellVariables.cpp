// Variables the reader reads through, where bash may put text the command holds in place of an
// expansion: a variable's default (${NAME:-word}, ${NAME-word}, ${NAME:=word}, ${NAME=word}), read
// both ways (the variable set, kept as written; unset, its word put in), each alone and then all
// at once; and a loop variable (for or select NAME in WORDS), which takes each word of its list in
// turn in the loop's body. Each reading is one more command after the one as written, within the
// reading's budget; past their bounds the readings left stay as written and ReadLimits::braces
// says so. Plain assignments are not followed.
#include "ShellReaderParts.h"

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

Piece substitute(const Lexed& w, const Scope& scope, int select, bool quoted, const QString& home);

// The value a default's word gives: its variables read through as `all` says, a tilde-prefix at
// its start expanded (out of double quotes), its quotes removed. Units keep kKept for what stays
// as written, kSplit for a blank bash splits at, and kQuoted for the rest.
Piece defaultValue(const Lexed& word, const Scope& scope, bool all, bool quoted, const QString& home)
{
    const Piece p = substitute(word, scope, all ? kAll : kNone, quoted, home);
    Piece v;
    v.text.reserve(p.text.size());
    qsizetype from = 0;
    if (!quoted && !p.text.isEmpty() && p.kind[0] == kPlain && p.text[0] == u'~') {
        qsizetype e = 1;
        while (e < p.text.size() && !(p.kind[e] == kPlain && p.text[e] == u'/'))
            ++e;
        if (const QString value = tildeValue(p.text, p.kind, 0, e, home); !value.isNull()) {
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
Piece substitute(const Lexed& w, const Scope& scope, int select, bool quoted, const QString& home)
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
            const Piece v = defaultValue(*r.word, scope, select == kAll, quoted || r.quoted, home);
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

// The readings of some words: the loop variables they use, each reading taking one word of each
// in turn, and their own defaults, each read alone in its place and then all at once. Past the
// bounds, what is left stays as written and `limited` says so.
struct Readings
{
    std::vector<const Loop*> loops; // the loops whose words the readings take
    std::vector<int> before;        // how many defaults of their own the words before each hold
    int singles = 0;                // the defaults read alone
    int selections = 0;             // kNone (when loops take words), each default alone, all at once
    qsizetype contexts = 0;         // the loops' words taken in turn
    bool limited = false;

    Readings(const std::vector<const Lexed*>& words, const std::vector<Loop>& bound)
    {
        qsizetype product = 1;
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
            product *= std::min<qsizetype>(loop->words.size(), kMaxReadings + 1);
        if (product > kMaxReadings) {
            limited = true;
            loops.clear();
            product = 1;
        }
        int total = 0;
        bool nested = false; // a default in a default's word: "all at once" reads it too
        for (const Lexed* w : words) {
            int own = 0;
            for (const Lexed::Ref& r : w->refs) {
                const Loop* loop = boundLoop(bound, refName(*w, r));
                if (!r.word || std::find(loops.begin(), loops.end(), loop) != loops.end())
                    continue;
                ++own;
                eachRef(*r.word, [&](const Lexed&, const Lexed::Ref& in) { nested = nested || in.word; });
            }
            before.push_back(total);
            total += own;
        }
        if (total > kMaxDefaults)
            limited = true;
        singles = std::min(total, kMaxDefaults);
        selections = (loops.empty() ? 0 : 1) + singles + (total > 1 || nested ? 1 : 0);
        contexts = loops.empty() ? (selections > 0 ? 1 : 0) : product;
        if (contexts * selections > kMaxReadings) {
            limited = true;
            contexts = kMaxReadings / selections;
        }
    }

    // The scope of reading `c`.
    Scope scope(qsizetype c) const
    {
        Scope s;
        for (const Loop* loop : loops) {
            s.taken.push_back({loop, c % loop->words.size()});
            c /= loop->words.size();
        }
        return s;
    }

    // What selection `k` means for word `i`.
    int select(int k, size_t i) const
    {
        if (!loops.empty()) {
            if (k == 0)
                return kNone;
            --k;
        }
        if (k >= singles)
            return kAll;
        const int next = i + 1 < before.size() ? before[i + 1] : singles;
        return k >= before[i] && k < next ? k - before[i] : kNone;
    }
};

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

void Reader::readThrough(const ShellCommand& base, const std::vector<Held>& held)
{
    if (out.budget && out.budget->spent())
        return;
    std::vector<const Lexed*> words;
    for (const Held& h : held)
        words.push_back(&h.word);
    const Readings readings(words, out.loops);
    if (readings.limited && out.budget)
        out.budget->limits.braces = true;
    std::vector<ShellWord> made;
    for (qsizetype c = 0; c < readings.contexts; ++c) {
        const Scope scope = readings.scope(c);
        for (int k = 0; k < readings.selections; ++k) {
            ShellCommand command = base;
            qsizetype count = 0;
            qsizetype units = 0;
            // Each held word's words in place of those it made as written, from the last on so
            // that the places of those before stay.
            for (size_t i = held.size(); i-- > 0;) {
                const Held& h = held[i];
                const Lexed& w = h.word;
                const Piece p = substitute(w, scope, readings.select(k, i), false, out.home);
                made.clear();
                QList<ShellWord>& list = h.role == Held::Word         ? command.words
                                         : h.role == Held::Assignment ? command.assignments
                                                                      : command.redirections;
                if (h.role == Held::Word) {
                    expandPiece(p.text, p.kind, w.at, w.end, true, out.home, made);
                } else {
                    // Nothing splits an assignment's value or a redirection's target.
                    QByteArray kind = p.kind;
                    std::replace(kind.begin(), kind.end(), char(kSplit), char(kQuoted));
                    if (h.role == Held::Redirection) {
                        expandPiece(p.text, kind, w.at, w.end, false, out.home, made);
                    } else {
                        Lexed a;
                        a.text = p.text;
                        a.kind = kind;
                        QString text;
                        finish(a.text, a.kind, assignmentEquals(a), Tilde::Assignment, out.home, text);
                        made.push_back({text, w.at, w.end});
                    }
                }
                list.remove(h.first, h.count);
                for (size_t j = 0; j < made.size(); ++j) {
                    units += made[j].text.size();
                    list.insert(h.first + qsizetype(j), std::move(made[j]));
                }
            }
            for (const QList<ShellWord>* list :
                 {&command.words, &command.assignments, &command.redirections}) {
                count += list->size();
                for (const ShellWord& word : *list)
                    units += word.text.size();
            }
            if (out.budget && !out.budget->spend(count, units))
                return;
            out.commands.append(std::move(command));
        }
    }
}

void Reader::loopWords(const Lexed& w, QStringList& words)
{
    std::vector<ShellWord> made;
    expand(w, made, false);
    if (holds(w) && !(out.budget && out.budget->spent())) {
        const std::vector<const Lexed*> one{&w};
        const Readings readings(one, out.loops);
        if (readings.limited && out.budget)
            out.budget->limits.braces = true;
        for (qsizetype c = 0; c < readings.contexts; ++c) {
            const Scope scope = readings.scope(c);
            for (int k = 0; k < readings.selections && qsizetype(made.size()) <= kMaxLoopWords; ++k) {
                const Piece p = substitute(w, scope, readings.select(k, 0), false, out.home);
                expandPiece(p.text, p.kind, w.at, w.end, false, out.home, made);
            }
        }
    }
    for (ShellWord& word : made) {
        if (words.size() > kMaxLoopWords)
            return;
        if (!words.contains(word.text))
            words.append(std::move(word.text));
    }
}

void Reader::loopKeyword(bool open)
{
    if (open) {
        ++out.doLevel;
        if (std::exchange(out.headed, false)) {
            out.header.level = out.doLevel;
            out.loops.push_back(std::move(out.header));
        }
        return;
    }
    out.headed = false;
    while (!out.loops.empty() && out.loops.back().level >= out.doLevel)
        out.loops.pop_back();
    out.doLevel = std::max(0, out.doLevel - 1);
}

} // namespace ApprovalGate::shell
