// Expansions after reading, as bash does them before a program runs: brace expansion (within its
// caps), word splitting where a value put in a word says so, then tilde expansion and quote
// removal. What only a run decides is kept as written.
#include "ShellReaderParts.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace ApprovalGate::shell {

namespace {

// Brace expansion as bash does it on a word before its quotes are removed: the braces, commas and
// ".." that count are the unquoted ones, a brace with no comma nor valid sequence stays, and a "}"
// before any comma is passed over while the closing one is looked for.
class Braces
{
public:
    Braces(const QString& text, const QByteArray& kind, ReadBudget& budget)
        : t(text), k(kind), budget(budget), steps(16 * text.size() + 4096)
    {
    }

    // The words, or nothing when no brace of the word expands (or it is too much to expand, or
    // the budget ran out: then no word is made of it). A word past a cap or a bound is noted in
    // the budget's limits.
    QList<Piece> run()
    {
        QList<Piece> out = expand(0, t.size(), 0);
        budget.bracesCut = budget.bracesCut || failed || full;
        if (failed || (full && !broke))
            budget.limits.braces = true;
        if (!expanded || failed || broke) {
            if (broke)
                budget.limits.budget = true;
            return {};
        }
        return out;
    }

    // The words and code units of every product built, the words of each level of nesting
    // included: what the expansion cost, whatever came of it.
    qsizetype words() const { return madeWords; }
    qsizetype units() const { return madeUnits; }

private:
    const QString& t;
    const QByteArray& k;
    ReadBudget& budget;
    qsizetype steps;         // how much more the search for closing braces may read
    qsizetype madeWords = 0; // the words of every product built so far, and their code units
    qsizetype madeUnits = 0;
    bool expanded = false; // a brace expanded
    bool failed = false;   // the search read too much: the word stays as written
    bool full = false;     // the words reached their bound: the rest stays as written
    bool broke = false;    // the products would have gone past the budget

    bool plain(qsizetype i, char16_t c) const { return k[i] == kPlain && t[i].unicode() == c; }
    bool white(qsizetype i) const
    {
        const char16_t c = t[i].unicode();
        return c == u' ' || c == u'\t' || c == u'\n';
    }

    // The brace that closes the one at `open`: the first "}" at its level once a comma or ".."
    // stood at that level.
    qsizetype closing(qsizetype open, qsizetype e)
    {
        int level = 0;
        bool separated = false;
        for (qsizetype i = open + 1; i < e; ++i) {
            if (--steps < 0) {
                failed = true;
                return -1;
            }
            if (k[i] != kPlain)
                continue;
            const char16_t c = t[i].unicode();
            if (c == u'}') {
                if (level > 0)
                    --level;
                else if (separated)
                    return i;
            } else if (c == u'{') {
                ++level;
            } else if (level == 0 && (c == u',' || (c == u'.' && i + 1 < e && plain(i + 1, u'.') &&
                                                    !(i + 2 < e && t[i + 2] == u'}')))) {
                separated = true;
            }
        }
        return -1;
    }

    // The first brace from `from` that opens an expansion; bash passes over one standing alone at
    // the start of the text or after a blank, before a blank or "}".
    qsizetype opening(qsizetype from, qsizetype start, qsizetype e, qsizetype& close)
    {
        for (qsizetype i = from; i < e && !failed; ++i) {
            if (!plain(i, u'{'))
                continue;
            if ((i == start || white(i - 1)) && i + 1 < e && (white(i + 1) || t[i + 1] == u'}'))
                continue;
            close = closing(i, e);
            if (close >= 0)
                return i;
        }
        return -1;
    }

    // Whether the product of the `count` words of `units` code units so far and `tack` (and `extra`
    // code units more in each word) is within the caps of one word, and with every word built
    // before it within the budget left: checked before it is built.
    bool fits(qsizetype count, qsizetype units, qsizetype extra, const QList<Piece>& tack)
    {
        const qsizetype words = count * tack.size();
        qsizetype tackUnits = 0;
        for (const Piece& p : tack)
            tackUnits += p.text.size();
        const qsizetype product = units * tack.size() + count * (tackUnits + extra * tack.size());
        if (words > kMaxBraceWords || product > kMaxBraceUnits) {
            full = true;
            return false;
        }
        if (madeWords + words > budget.wordsLeft() || madeUnits + product > budget.unitsLeft()) {
            full = broke = true;
            return false;
        }
        return true;
    }

    // One group of a product: the text before it as written, and what the braces make.
    struct Group
    {
        qsizetype at;
        qsizetype end;
        QList<Piece> tack;
    };

    // The brace groups of a text and the words their product makes.
    struct Product
    {
        std::vector<Group> groups;
        qsizetype count = 1; // the product's words so far
        qsizetype units = 0; // and their code units
        qsizetype start = 0; // the text from here on is in no group yet
    };

    // The words of [b, e): each word of the product of its brace groups, in bash's order (the last
    // group changing fastest), built once each at its end.
    QList<Piece> expand(qsizetype b, qsizetype e, int depth)
    {
        Product product;
        product.start = b;
        collect(product, e, depth);
        if (broke || failed)
            return {};
        product.units += product.count * (e - product.start);
        madeWords += product.count;
        madeUnits += product.units;
        return built(product, e);
    }

    // The groups of [product.start, e), each checked against the caps before it joins.
    void collect(Product& product, qsizetype e, int depth)
    {
        qsizetype from = product.start;
        while (!failed && !full) {
            qsizetype close = -1;
            const qsizetype open = opening(from, product.start, e, close);
            if (open < 0)
                break;
            if (depth >= kMaxBraceNesting) {
                // Nested deeper than followed: kept as written.
                full = true;
                break;
            }
            QList<Piece> tack = group(open, close, depth);
            if (failed || full)
                break;
            if (tack.isEmpty()) {
                // No valid sequence: the braces stay, and what follows them may still expand.
                from = close + 1;
                continue;
            }
            if (!fits(product.count, product.units, e - product.start, tack))
                break;
            qsizetype tackUnits = 0;
            for (const Piece& p : tack)
                tackUnits += p.text.size();
            product.units = product.units * tack.size() + product.count * ((open - product.start) * tack.size() + tackUnits);
            product.count *= tack.size();
            product.groups.push_back({product.start, open, std::move(tack)});
            expanded = true;
            product.start = from = close + 1;
        }
    }

    // What the braces at `open` and `close` make: their alternatives where a comma stands among
    // them, else their sequence (nothing when it is none).
    QList<Piece> group(qsizetype open, qsizetype close, int depth)
    {
        bool comma = false;
        for (qsizetype i = open + 1; i < close && !comma; ++i)
            comma = t[i] == u',' && k[i] != kEscaped && k[i] != kMark;
        return comma ? alternatives(open + 1, close, depth + 1) : sequence(open + 1, close);
    }

    // Each word of the product, the text up to `e` after its last group.
    QList<Piece> built(const Product& product, qsizetype e) const
    {
        const std::vector<Group>& groups = product.groups;
        QList<Piece> out;
        out.reserve(product.count);
        std::vector<qsizetype> index(groups.size(), 0);
        const qsizetype each = product.units / product.count + 1;
        for (qsizetype w = 0; w < product.count; ++w) {
            Piece p;
            p.text.reserve(each);
            p.kind.reserve(each);
            for (size_t g = 0; g < groups.size(); ++g) {
                const Piece& x = groups[g].tack[index[g]];
                p.text.append(QStringView(t).mid(groups[g].at, groups[g].end - groups[g].at)).append(x.text);
                p.kind.append(k.constData() + groups[g].at, groups[g].end - groups[g].at).append(x.kind);
            }
            p.text.append(QStringView(t).mid(product.start, e - product.start));
            p.kind.append(k.constData() + product.start, e - product.start);
            out.append(std::move(p));
            for (size_t g = groups.size(); g-- > 0;) {
                if (++index[g] < groups[g].tack.size())
                    break;
                index[g] = 0;
            }
        }
        return out;
    }

    QList<Piece> alternatives(qsizetype b, qsizetype e, int depth)
    {
        QList<Piece> out;
        int level = 0;
        qsizetype start = b;
        for (qsizetype i = b; i <= e; ++i) {
            if (i == e || (level == 0 && plain(i, u','))) {
                out.append(expand(start, i, depth));
                if (out.size() > kMaxBraceWords)
                    full = true;
                if (failed || full)
                    return {};
                start = i + 1;
            } else if (plain(i, u'{')) {
                ++level;
            } else if (plain(i, u'}') && level > 0) {
                --level;
            }
        }
        return out;
    }

    // A whole number as strtoimax reads it from `i`: where it stops, or -1 without digits or when
    // it overflows.
    static qsizetype number(QStringView v, qsizetype i, qint64& value)
    {
        bool negative = false;
        if (i < v.size() && (v[i] == u'+' || v[i] == u'-'))
            negative = v[i++] == u'-';
        const qsizetype first = i;
        quint64 magnitude = 0;
        for (; i < v.size() && digit(v[i].unicode()); ++i) {
            magnitude = magnitude * 10 + (v[i].unicode() - u'0');
            if (magnitude > quint64(INT64_MAX) + 1)
                return -1;
        }
        if (i == first || (!negative && magnitude > quint64(INT64_MAX)))
            return -1;
        value = negative ? qint64(0 - magnitude) : qint64(magnitude);
        return i;
    }

    // A sequence expression's ends and step, as read from its text.
    struct Sequence
    {
        bool letters = false; // of single letters, else of whole numbers
        qint64 left = 0;
        qint64 right = 0;
        qint64 incr = 1;
        int width = 0; // numbers written with a leading zero are padded to the widest end
        bool padded = false;
    };

    // {x..y[..incr]} of whole numbers or of single letters, or nothing when the text is none.
    QList<Piece> sequence(qsizetype b, qsizetype e)
    {
        for (qsizetype i = b; i < e; ++i) {
            if (k[i] != kPlain)
                return {};
        }
        Sequence q;
        if (!sequenceOf(QStringView(t).mid(b, e - b), q))
            return {};
        if (q.incr == 0)
            q.incr = 1;
        if ((q.left > q.right && q.incr > 0) || (q.left < q.right && q.incr < 0))
            q.incr = q.incr == INT64_MIN ? INT64_MAX : -q.incr;
        const quint64 span = q.left > q.right ? quint64(q.left) - quint64(q.right) : quint64(q.right) - quint64(q.left);
        const quint64 step = q.incr < 0 ? quint64(0) - quint64(q.incr) : quint64(q.incr);
        if (span / step >= quint64(kMaxBraceWords)) {
            full = true;
            return {};
        }
        QList<Piece> out;
        const qsizetype count = qsizetype(span / step) + 1;
        out.reserve(count);
        qint64 v = q.left;
        for (qsizetype i = 0; i < count; ++i, v += q.incr)
            out.append(sequenceWord(q, v));
        return out;
    }

    // The ends and step of a sequence's text "x..y[..incr]", or false when it is none.
    static bool sequenceOf(QStringView text, Sequence& q)
    {
        const qsizetype dots = text.indexOf(u"..");
        if (dots <= 0 || dots + 2 >= text.size())
            return false;
        const QStringView lhs = text.left(dots);
        const QStringView rhs = text.mid(dots + 2);
        enum Type { kBad, kInt, kChar };
        auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        const Type lt = number(lhs, 0, q.left) == lhs.size()  ? kInt
                        : lhs.size() == 1 && letter(lhs[0]) ? kChar
                                                            : kBad;
        Type rt = kBad;
        qsizetype ep = -1;
        if (digit(rhs[0].unicode()) ||
            ((rhs[0] == u'+' || rhs[0] == u'-') && rhs.size() > 1 && digit(rhs[1].unicode()))) {
            ep = number(rhs, 0, q.right);
            rt = ep >= 0 && (ep == rhs.size() || rhs[ep] == u'.') ? kInt : kBad;
        } else if (letter(rhs[0]) && (rhs.size() == 1 || rhs[1] == u'.')) {
            rt = kChar;
            ep = 1;
        }
        if (rt != kBad && ep < rhs.size()) {
            if (rhs.mid(ep).startsWith(u"..") && ep + 2 < rhs.size() && number(rhs, ep + 2, q.incr) == rhs.size())
                ep = rhs.size();
            else
                rt = kBad;
        }
        if (lt != rt || lt == kBad)
            return false;
        q.letters = lt == kChar;
        if (q.letters) {
            q.left = lhs[0].unicode();
            q.right = rhs[0].unicode();
            return true;
        }
        const qsizetype ll = lhs.size();
        const qsizetype rl = rhs.indexOf(u"..") < 0 ? rhs.size() : rhs.indexOf(u"..");
        auto zero = [](QStringView v, qsizetype l) {
            return (l > 1 && v[0] == u'0') || (l > 2 && v[0] == u'-' && v[1] == u'0');
        };
        if (zero(lhs, ll) || zero(rhs, rl)) {
            q.padded = true;
            q.width = int(std::max(ll, rl));
        }
        return true;
    }

    // The word a sequence makes of `v`.
    static Piece sequenceWord(const Sequence& q, qint64 v)
    {
        Piece p;
        if (q.letters) {
            // A backslash made this way is taken for a quote, as bash takes it.
            p.text = QString(QChar(char16_t(v)));
            p.kind = QByteArray(1, v == u'\\' ? kMark : kPlain);
            return p;
        }
        if (q.padded) {
            const int shown = int(v);
            const QString digits = QString::number(shown < 0 ? -qint64(shown) : qint64(shown));
            const int pad = q.width - int(digits.size()) - (shown < 0 ? 1 : 0);
            p.text = (shown < 0 ? QStringLiteral("-") : QString()) + QString(std::max(0, pad), u'0') + digits;
        } else {
            p.text = QString::number(v);
        }
        p.kind = QByteArray(p.text.size(), kPlain);
        return p;
    }
};

} // namespace

QString tildeValue(const QString& text, const QByteArray& kind, qsizetype b, qsizetype e, const QString& home)
{
    if (b >= e || kind[b] != kPlain || text[b] != u'~')
        return {};
    if (e == b + 1)
        return home;
    if (e == b + 2 && kind[b + 1] == kPlain && text[b + 1] == u'+')
        return QStringLiteral("$PWD");
    if (e == b + 2 && kind[b + 1] == kPlain && text[b + 1] == u'-')
        return QStringLiteral("$OLDPWD");
    return {};
}

bool finish(const QString& text, const QByteArray& kind, qsizetype equals, Tilde how, const QString& home,
            QString& out)
{
    const qsizetype size = text.size();
    auto plain = [&](qsizetype j, char16_t c) { return j < size && kind[j] == kPlain && text[j] == c; };
    auto prefixEnd = [&](qsizetype i, bool colon) -> qsizetype {
        for (qsizetype j = i + 1; j < size; ++j) {
            if (plain(j, u'/') || (colon && plain(j, u':')))
                return j;
            const char16_t c = text[j].unicode();
            if (kind[j] == kMark || (kind[j] == kKept && (c == u'\'' || c == u'"' || c == u'\\')))
                return -1;
        }
        return size;
    };
    // The code units from b to e but the quoting marks, a run between marks at a time.
    auto copy = [&](qsizetype b, qsizetype e) {
        qsizetype run = b;
        for (qsizetype j = b; j < e; ++j) {
            if (kind[j] == kMark) {
                out.append(text.constData() + run, j - run);
                run = j + 1;
            }
        }
        out.append(text.constData() + run, e - run);
    };
    out = QString();
    out.reserve(size);
    if (how == Tilde::Word || equals < 0) {
        qsizetype from = 0;
        if (plain(0, u'~') && prefixEnd(0, false) >= 0) {
            const qsizetype l = plain(1, u'+') || plain(1, u'-') ? 2 : 1;
            if (size == l || plain(l, u'/') || plain(l, u':') || (plain(l, u'=') && plain(l + 1, u'~'))) {
                out += tildeValue(text, kind, 0, l, home);
                from = l;
            }
        }
        copy(from, size);
        return size > 0;
    }
    copy(0, equals + 1);
    for (qsizetype i = equals + 1; i <= size;) {
        qsizetype colon = i;
        while (colon < size && !plain(colon, u':'))
            ++colon;
        const qsizetype stop = plain(i, u'~') ? prefixEnd(i, true) : -1;
        if (stop >= 0 && how == Tilde::Assignment) {
            if (const QString value = tildeValue(text, kind, i, stop, home); !value.isNull()) {
                out += value;
                i = stop;
            }
        } else if (stop >= 0) {
            // As readline's tilde_expand takes it: a new tilde word after each "=~".
            for (qsizetype p = i; p < stop;) {
                qsizetype q = p + 1;
                while (q < stop && !(plain(q, u'=') && plain(q + 1, u'~')))
                    ++q;
                if (const QString value = tildeValue(text, kind, p, q, home); !value.isNull())
                    out += value;
                else
                    copy(p, q);
                if (q < stop)
                    out += u'=';
                p = q < stop ? q + 1 : q;
            }
            i = stop;
        }
        copy(i, colon);
        if (colon < size)
            out += u':';
        i = colon + 1;
    }
    return true;
}

// Whether bash may match the word against file names: an unquoted *, ?, or [ with a ] after it.
bool patternIn(const QString& t, const QByteArray& k)
{
    bool bracket = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const bool loose = k[i] == kPlain || k[i] == kGlob;
        if (!loose)
            continue;
        const char16_t c = t[i].unicode();
        if (c == u'*' || c == u'?' || (c == u']' && bracket))
            return true;
        bracket = bracket || c == u'[';
    }
    return false;
}

// The words of one word after brace expansion, word splitting (at kSplit units) and tilde
// expansion with quote removal, each paid for from `budget`. An argument shaped like an assignment
// gets its tildes expanded as one.
void expandPiece(const QString& wtext, const QByteArray& wkind, qsizetype at, qsizetype end, bool argument,
                 const QString& home, ReadBudget& budget, std::vector<ShellWord>& into)
{
    QString text;
    // `paid`: the brace expansion paid for its words already.
    auto field = [&](const QString& t, const QByteArray& k, bool paid) {
        Lexed f;
        f.text = t;
        f.kind = k;
        if (finish(t, k, argument ? assignmentEquals(f) : -1, Tilde::Argument, home, text) &&
            (paid || budget.spend(1, text.size())))
            into.push_back({text, at, end, k.contains(char(kKept)), patternIn(t, k)});
    };
    auto split = [&](const QString& t, const QByteArray& k, bool paid) {
        if (!k.contains(char(kSplit))) {
            field(t, k, paid);
            return;
        }
        // Bash splits an unquoted value where its blanks stand; a field after the first holds no
        // tilde-prefix.
        qsizetype b = 0;
        bool later = false;
        for (qsizetype i = 0; i <= t.size(); ++i) {
            if (i < t.size() && k[i] != kSplit)
                continue;
            if (i > b) {
                QByteArray fk = k.mid(b, i - b);
                if (later && fk[0] == kPlain)
                    fk[0] = kQuoted;
                field(t.mid(b, i - b), fk, paid);
                later = true;
            }
            b = i + 1;
        }
    };
    // Only an unquoted brace may expand ("${…}" is kept text), and not in dash.
    bool brace = false;
    if (!budget.posix)
        for (qsizetype i = wtext.indexOf(u'{'); i >= 0 && !brace; i = wtext.indexOf(u'{', i + 1))
            brace = wkind[i] == kPlain;
    if (brace) {
        Braces braces(wtext, wkind, budget);
        const QList<Piece> pieces = braces.run();
        if (budget.spent())
            return;
        // Every level of a nested expansion is paid for, not only the words it ends in: a word
        // of braces nested deep makes far more than it gives.
        if (!budget.spend(braces.words(), braces.units())) {
            budget.bracesCut = true;
            return;
        }
        if (!pieces.isEmpty()) {
            for (const Piece& p : pieces) {
                if (p.kind.contains(char(kSplit)))
                    split(p.text, p.kind, true);
                else if (finish(p.text, p.kind, -1, Tilde::Word, home, text))
                    into.push_back({text, at, end, p.kind.contains(char(kKept)), patternIn(p.text, p.kind)});
            }
            return;
        }
    }
    split(wtext, wkind, false);
}

void Reader::expand(const Lexed& w, std::vector<ShellWord>& into, bool argument)
{
    expandPiece(w.text, w.kind, w.at, w.end, argument, out.home, out.budget, into);
}

} // namespace ApprovalGate::shell
