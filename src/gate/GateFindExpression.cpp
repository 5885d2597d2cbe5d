// find's expression read for the settings guard: its tests, operators and actions, evaluated three
// ways (no, yes, maybe) for each place a search may find, to tell whether an action that writes, or
// one that prints, may run on it. A test of what only a run knows (a time, a size, an owner) is a
// maybe; so is a pattern of a place whose name or way is not known.

#include "GateSettingsParts.h"

#include <QRegularExpression>

#include <algorithm>

namespace ApprovalGate::settings {

namespace {

// A find regex (emacs syntax by default) as a QRegularExpression over the whole path: in emacs and
// basic syntax "\(", "\|" and "\{" are the operators and "(", "|", "{" themselves.
std::optional<QRegularExpression> findRegex(QStringView pattern, const QString& type, bool nocase)
{
    const bool emacs =
        type.isEmpty() || type == QLatin1String("emacs") || type == QLatin1String("findutils-default");
    const bool basic = among(type, {"posix-basic", "grep", "sed", "ed", "posix-minimal-basic"});
    const bool extended =
        among(type, {"posix-extended", "posix-egrep", "egrep", "awk", "gnu-awk", "posix-awk"});
    if (!emacs && !basic && !extended)
        return std::nullopt;
    QString out;
    const QString swapped = emacs ? QStringLiteral("()|{}") : basic ? QStringLiteral("(){}|+?") : QString();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern.at(++i);
            if (swapped.contains(next))
                out += next;
            else
                out += u'\\' + QString(next);
            continue;
        }
        if (swapped.contains(c))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    QRegularExpression rx(QStringLiteral("\\A(?:") + out + QStringLiteral(")\\z"),
                          nocase ? QRegularExpression::CaseInsensitiveOption
                                 : QRegularExpression::NoPatternOption);
    if (!rx.isValid())
        return std::nullopt;
    return rx;
}

Tri fromMatch(Glob::Match m)
{
    return m == Glob::Match::yes ? Tri::yes : m == Glob::Match::no ? Tri::no : Tri::maybe;
}

Tri notOf(Tri t)
{
    return t == Tri::yes ? Tri::no : t == Tri::no ? Tri::yes : Tri::maybe;
}

// Whether find takes `value` for the predicate's: a type it knows, a number where it counts, a
// size with its unit, a regex syntax it has. What it checks against the disk (a file -newer names,
// an owner, a mode) is not judged here.
bool valueTaken(QStringView predicate, const QString& value)
{
    static const QRegularExpression time(QStringLiteral("\\A[+-]?[0-9]+(?:\\.[0-9]*)?\\z"));
    static const QRegularExpression count(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    static const QRegularExpression size(QStringLiteral("\\A[+-]?[0-9]+[bcwkMG]?\\z"));
    if (among(predicate, {"-type", "-xtype"})) {
        const QList<QStringView> types = QStringView(value).split(u',');
        return std::all_of(types.cbegin(), types.cend(), [](QStringView t) {
            return t.size() == 1 && QStringView(u"bcdpflsD").contains(t.at(0));
        });
    }
    if (among(predicate, {"-amin", "-atime", "-cmin", "-ctime", "-mmin", "-mtime", "-used"}))
        return time.match(value).hasMatch();
    if (among(predicate, {"-links", "-inum", "-uid", "-gid"}))
        return count.match(value).hasMatch();
    if (predicate == QLatin1String("-size"))
        return size.match(value).hasMatch();
    if (predicate == QLatin1String("-regextype"))
        return among(value,
                     {"findutils-default", "ed", "emacs", "gnu-awk", "grep", "posix-awk", "awk",
                      "posix-basic", "posix-egrep", "egrep", "posix-extended", "posix-minimal-basic", "sed"});
    return true;
}

} // namespace

// -- find's expression ------------------------------------------------------------------------------

struct FindExpression::Node
{
    enum Kind : char {
        all,
        either,
        negation,
        comma,
        name,
        path,
        regex,
        type,
        maybe,
        yes,
        no,
        lists,
        writes,
        runs
    };
    Kind kind = maybe;
    int a = -1, b = -1;
    QString text;
    bool nocase = false;
    std::optional<QRegularExpression> rx;

    static Node of(Kind kind, int a = -1, int b = -1)
    {
        Node n;
        n.kind = kind;
        n.a = a;
        n.b = b;
        return n;
    }
};

struct FindExpression::Eval
{
    Tri value = Tri::no;
    bool write = false;
    bool listed = false;
};

FindExpression::FindExpression(const QList<ShellWord>& words, qsizetype from,
                               const std::function<bool(qsizetype, qsizetype)>& writes)
    : m_words(words), m_execWrites(writes)
{
    for (qsizetype i = 0; i < from; ++i) {
        if (words[i].text == QLatin1String("-L"))
            m_follows = true;
    }
    qsizetype i = from;
    if (i < words.size())
        m_root = parseComma(i);
    if (i < words.size())
        reject(i); // a ")" without its "(", or a word where none goes
    m_known = m_known && m_rejectedAt < 0;
    // What find rejects as it reads its words, from the first, it runs nothing of: unless a word
    // only a run gives (or a pattern bash may make many words of) up to there could make the
    // expression another.
    m_refused |= m_rejectedAt >= 0 &&
                 std::none_of(words.cbegin(), words.cbegin() + std::min(m_rejectedAt + 1, words.size()),
                              [](const ShellWord& word) { return word.open || word.pattern; });
}

void FindExpression::reject(qsizetype at)
{
    if (m_rejectedAt < 0)
        m_rejectedAt = at;
}

FindExpression::~FindExpression() = default;

int FindExpression::parseComma(qsizetype& i)
{
    int left = parseOr(i);
    while (i < m_words.size() && m_words[i].text == QLatin1String(",")) {
        ++i;
        const int right = parseOr(i);
        m_nodes << Node::of(Node::comma, left, right);
        left = int(m_nodes.size() - 1);
    }
    return left;
}

int FindExpression::parseOr(qsizetype& i)
{
    int left = parseAnd(i);
    while (i < m_words.size() && among(m_words[i].text, {"-o", "-or"})) {
        ++i;
        const int right = parseAnd(i);
        m_nodes << Node::of(Node::either, left, right);
        left = int(m_nodes.size() - 1);
    }
    return left;
}

int FindExpression::parseAnd(qsizetype& i)
{
    int left = parseUnary(i);
    while (i < m_words.size() && !among(m_words[i].text, {"-o", "-or", ",", ")"})) {
        if (among(m_words[i].text, {"-a", "-and"}))
            ++i;
        const int right = parseUnary(i);
        m_nodes << Node::of(Node::all, left, right);
        left = int(m_nodes.size() - 1);
    }
    return left;
}

int FindExpression::parseUnary(qsizetype& i)
{
    if (i >= m_words.size()) {
        reject(i); // an operator with nothing after it
        m_nodes << Node::of(Node::maybe);
        return int(m_nodes.size() - 1);
    }
    const QString& w = m_words[i].text;
    if (w == QLatin1String("!") || w == QLatin1String("-not")) {
        ++i;
        const int inner = parseUnary(i);
        m_nodes << Node::of(Node::negation, inner);
        return int(m_nodes.size() - 1);
    }
    if (w == QLatin1String("(")) {
        ++i;
        const int inner = parseComma(i);
        if (i < m_words.size() && m_words[i].text == QLatin1String(")"))
            ++i;
        else
            reject(i);
        return inner;
    }
    return primary(i);
}

int FindExpression::primary(qsizetype& i)
{
    const QString w = m_words[i].text;
    const QString value = i + 1 < m_words.size() ? m_words[i + 1].text : QString();
    Node node;
    if (isFindExec(w)) {
        const qsizetype end = findExecEnd(m_words, i);
        m_actions = true;
        if (end >= m_words.size()) {
            m_known = false;
            m_refused |= std::none_of(m_words.cbegin() + i + 1, m_words.cend(),
                                      [](const ShellWord& word) { return word.open || word.pattern; });
        }
        node.kind = m_execWrites(i + 1, end) ? Node::writes : Node::runs;
        m_writes |= node.kind == Node::writes;
        i = end + 1;
        m_nodes << node;
        return int(m_nodes.size() - 1);
    }
    const int arity = findArity(w);
    if (arity < 0 || i + arity >= m_words.size() + (arity == 0 ? 1 : 0)) {
        // A word find does not know, or a test without its value: find says so and stops. So it
        // does at --help and --version, once it has told them.
        reject(i);
        i = m_words.size();
        m_nodes << node;
        return int(m_nodes.size() - 1);
    }
    i += 1 + arity;
    node.text = value;
    if (!valueTaken(w, value))
        reject(i - 1);
    if (among(w, {"-name", "-iname"})) {
        node.kind = Node::name;
        node.nocase = w == QLatin1String("-iname");
    } else if (among(w, {"-path", "-ipath", "-wholename", "-iwholename"})) {
        node.kind = Node::path;
        node.nocase = w.startsWith(QLatin1String("-i"));
    } else if (among(w, {"-regex", "-iregex"})) {
        node.kind = Node::regex;
        node.rx = findRegex(value, m_regexType, w == QLatin1String("-iregex"));
    } else if (w == QLatin1String("-type")) {
        node.kind = Node::type;
    } else if (among(w, {"-print", "-print0", "-printf", "-ls"})) {
        node.kind = Node::lists;
        m_actions = true;
    } else if (w == QLatin1String("-delete")) {
        node.kind = Node::writes;
        m_writes = m_actions = true;
    } else if (among(w, {"-fprint", "-fprint0", "-fprintf", "-fls", "-quit"})) {
        // It writes the list to a file of its own (a word judged as written), not to the places.
        node.kind = Node::yes;
        m_actions = true;
    } else if (w == QLatin1String("-false")) {
        node.kind = Node::no;
    } else if (among(w, {"-maxdepth", "-mindepth"})) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0)
            reject(i - 1);
        (w == QLatin1String("-maxdepth") ? m_maxDepth : m_minDepth) = n;
        node.kind = Node::yes;
    } else if (w == QLatin1String("-regextype")) {
        m_regexType = value;
        node.kind = Node::yes;
    } else if (w == QLatin1String("-files0-from")) {
        m_rootsUnknown = true;
        node.kind = Node::yes;
    } else if (w == QLatin1String("-follow")) {
        m_follows = true;
        node.kind = Node::yes;
    } else if (arity == 0 &&
               !among(w, {"-empty", "-executable", "-nogroup", "-nouser", "-readable", "-writable"})) {
        node.kind = Node::yes; // an option, -true, -prune or -depth
    } else {
        node.kind = Node::maybe; // a time, a size, an owner, what the file holds…
    }
    m_nodes << node;
    return int(m_nodes.size() - 1);
}

Tri FindExpression::test(const Node& node, const Found& place, qint64* steps) const
{
    const bool known = !place.below;
    switch (node.kind) {
    case Node::name:
        return known ? fromMatch(Wildcard(node.text, node.nocase).matches(place.name, steps)) : Tri::maybe;
    case Node::path:
        if (m_follows || place.shown.isEmpty())
            return Tri::maybe;
        if (known)
            return fromMatch(Wildcard(node.text, node.nocase).matches(place.shown, steps));
        return Wildcard(node.text, node.nocase).startsMatch(joined(place.shown, u""), steps) ==
                       Glob::Match::no
                   ? Tri::no
                   : Tri::maybe;
    case Node::regex: {
        if (!known || !node.rx || m_follows || place.shown.isEmpty())
            return Tri::maybe;
        const QRegularExpressionMatch m = node.rx->match(place.shown);
        return m.hasMatch() ? Tri::yes : Tri::no;
    }
    case Node::type: {
        if (!known || place.type == '?')
            return Tri::maybe;
        const QList<QStringView> types = QStringView(node.text).split(u',');
        const bool any = std::any_of(types.cbegin(), types.cend(), [&](QStringView t) {
            return t.size() == 1 && t.at(0) == QLatin1Char(place.type);
        });
        // Through a link find may see another type (with -L).
        return any ? Tri::yes : place.type == 'l' && m_follows ? Tri::maybe : Tri::no;
    }
    case Node::yes:
        return Tri::yes;
    case Node::no:
        return Tri::no;
    default:
        return Tri::maybe;
    }
}

FindExpression::Eval FindExpression::eval(int index, const Found& place, qint64* steps) const
{
    const Node& node = m_nodes.at(index);
    switch (node.kind) {
    case Node::all: {
        const Eval a = eval(node.a, place, steps);
        if (a.value == Tri::no)
            return a;
        const Eval b = eval(node.b, place, steps);
        const Tri value = b.value == Tri::no ? Tri::no : a.value == Tri::yes ? b.value : Tri::maybe;
        return {value, a.write || b.write, a.listed || b.listed};
    }
    case Node::either: {
        const Eval a = eval(node.a, place, steps);
        if (a.value == Tri::yes)
            return a;
        const Eval b = eval(node.b, place, steps);
        const Tri value = b.value == Tri::yes ? Tri::yes : a.value == Tri::no ? b.value : Tri::maybe;
        return {value, a.write || b.write, a.listed || b.listed};
    }
    case Node::negation: {
        const Eval a = eval(node.a, place, steps);
        return {notOf(a.value), a.write, a.listed};
    }
    case Node::comma: {
        const Eval a = eval(node.a, place, steps);
        const Eval b = eval(node.b, place, steps);
        return {b.value, a.write || b.write, a.listed || b.listed};
    }
    case Node::lists:
        return {Tri::yes, false, true};
    case Node::writes:
        return {Tri::maybe, true, false};
    case Node::runs:
        return {Tri::maybe, false, false};
    default:
        return {test(node, place, steps), false, false};
    }
}

FindExpression::Reach FindExpression::reach(const Found& place, qint64* steps) const
{
    if (place.depth >= 0) {
        const int deepest = place.below ? place.depth + 1 : place.depth;
        if (m_maxDepth >= 0 && deepest > m_maxDepth)
            return {};
        if (!place.below && place.depth < m_minDepth)
            return {};
    }
    if (m_root < 0)
        return {false, !m_actions}; // no expression: every place is printed
    const Eval e = eval(m_root, place, steps);
    // With no action but -prune, each place the expression holds for is printed.
    return {e.write, e.listed || (!m_actions && e.value != Tri::no)};
}

} // namespace ApprovalGate::settings
