#include "GateReasons.h"

#include "GateFolds.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace ApprovalGate {

namespace {

// A line that asks (0-based), where in it the match starts, and the line the match starts on (an
// earlier one for a match over a line break).
struct LineHit
{
    qsizetype line = 0;
    qsizetype at = 0;
    qsizetype from = 0;
    // Which of the rule's matches on its line this is: the first, the second…
    qsizetype ordinal = 0;
};

// The first line (`ends` the end offset of each) through which the value matches, when
// `prefixTest(end)` tests the value up to an offset: found by halving.
template <typename PrefixTest>
qsizetype firstMatchingPrefix(const QList<qsizetype>& ends, PrefixTest prefixTest)
{
    qsizetype lo = 0, hi = ends.size() - 1; // the prefix through line `hi` matches: it is the whole
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (prefixTest(ends[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

// The lines of the value: where each starts and ends.
struct Lines
{
    QStringList text;
    QList<qsizetype> starts;
    QList<qsizetype> ends;

    explicit Lines(const QString& value) : text(valueLines(value))
    {
        starts.reserve(text.size());
        ends.reserve(text.size());
        qsizetype at = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            starts << at;
            const qsizetype feed = value.indexOf(u'\n', at);
            ends << (feed < 0 ? value.size() : feed);
            at = feed + 1;
        }
    }
    qsizetype lineOf(qsizetype offset) const
    {
        return std::max<qsizetype>(0, std::upper_bound(starts.cbegin(), starts.cend(), offset) -
                                          starts.cbegin() - 1);
    }
};

// One rule's matches, in line order: every match, with where in its line it starts.
using RuleLines = QList<LineHit>;

// Every match of a command text in the whole value, each on the line where it ends (a backslash
// continuation or a phrase split over lines ends on a later line than it starts), at its start
// when it starts on that line too.
RuleLines commandLines(const CommandText& rule, Scan& whole, const Lines& lines)
{
    RuleLines out;
    qsizetype pieceEnd = 0; // where the piece of the line's last match ends, in the line
    for (const Hit& hit : commandHits(rule, whole, std::numeric_limits<qsizetype>::max())) {
        const qsizetype start = hit.start, end = hit.end;
        const qsizetype line = lines.lineOf(end), from = std::min(line, lines.lineOf(start));
        const qsizetype at = from == line ? start - lines.starts[line] : 0;
        const bool sameLine = !out.isEmpty() && out.last().line == line;
        // A match that the piece of the one before already shows is pointed at already.
        if (sameLine && end - lines.starts[line] < pieceEnd)
            continue;
        out << LineHit{line, at, from, sameLine ? out.last().ordinal + 1 : 0};
        const QStringView text = lines.text[line];
        const qsizetype pieceStart = tailStart(text.left(at), kReasonLead);
        pieceEnd = pieceStart + headEnd(text.mid(pieceStart), kReasonWindow);
    }
    return out;
}

// The lines that name a guarded place: those that hold a name, and those where a command the
// guard judged to name one ends (`guardedEnds`, from the verdict's one reading). A name
// that only the whole value spells out (over a line break) is placed on the line where it is
// complete.
RuleLines settingsLines(const QString& value, const Lines& lines, const GuardedPlaces& guarded,
                        const Places& places, const QList<qsizetype>& guardedEnds)
{
    QList<bool> naming(lines.text.size(), false);
    for (qsizetype i = 0; i < lines.text.size(); ++i)
        naming[i] = holdsGuardedName(lines.text[i], guarded, places);
    for (const qsizetype end : guardedEnds) {
        if (end > 0)
            naming[lines.lineOf(end - 1)] = true;
    }
    RuleLines out;
    for (qsizetype i = 0; i < lines.text.size(); ++i) {
        if (naming[i])
            out << LineHit{i, guardedNameAt(lines.text[i], guarded), i};
    }
    if (out.isEmpty() && !lines.text.isEmpty()) {
        const qsizetype line = firstMatchingPrefix(lines.ends, [&](qsizetype end) {
            return namesGuarded(QStringView(value).left(end), guarded, places);
        });
        out << LineHit{line, 0, std::max<qsizetype>(0, line - 1)};
    }
    return out;
}

// A rule's lines grouped by shape, in the order each shape first shows.
struct ShapeGroup
{
    LineHit first;
    qsizetype count = 0;
};

// Each line's shape as a number (-1 for a line that does not ask): lines of one shape share it.
using Shapes = QList<qsizetype>;

// A match's shape: its line's, and which of the line's matches it is, so that two matches on one
// line are two, and alike lines fold match by match.
QList<ShapeGroup> byShape(const RuleLines& ruleLines, const Shapes& shapes)
{
    QList<ShapeGroup> groups;
    QHash<std::pair<qsizetype, qsizetype>, qsizetype> index;
    for (const LineHit& hit : ruleLines) {
        const std::pair<qsizetype, qsizetype> shape{shapes[hit.line], hit.ordinal};
        const auto it = index.constFind(shape);
        if (it != index.cend()) {
            ++groups[*it].count;
            continue;
        }
        index.insert(shape, groups.size());
        groups << ShapeGroup{hit, 1};
    }
    return groups;
}

} // namespace

QString unreadReason(const ReadLimits& limits)
{
    QStringList why;
    if (limits.braces)
        why << QStringLiteral("chaves que geram palavras demais");
    if (limits.values)
        why << QStringLiteral("valores que crescem demais");
    if (limits.readings)
        why << QStringLiteral("leituras demais de um comando");
    if (limits.depth)
        why << QStringLiteral("aninhamento fundo demais");
    if (limits.budget)
        why << QStringLiteral("texto que gera palavras demais");
    if (limits.program)
        why << QStringLiteral("um programa que só a execução define");
    if (limits.untold)
        why << QStringLiteral("a saída de um comando que não pôde ser calculada");
    if (limits.rounds)
        why << QStringLiteral("um laço cujos valores crescem a cada volta");
    const QString said = kAsksFor + QStringLiteral("o comando não pôde ser lido por inteiro");
    return why.isEmpty() ? said : said + QStringLiteral(" (") + why.join(QStringLiteral(", ")) + u')';
}

QString reasonPiece(const QString& line, qsizetype at)
{
    return linePiece(line, at, kReasonLead, kReasonWindow);
}

namespace {

// Every match that asks, each with its line's number, for the box to show before the whole value
// when the reasons could not name every shape of line. Past the budget, one match of each shape
// stays with how many it stands for, and past it again the list ends saying how many more there
// are: the value below holds every one of them.
QString listedLines(const RuleLines& asking, const Lines& lines, const Shapes& shapes)
{
    constexpr qsizetype kBudget = 400000;
    auto entry = [&](const LineHit& hit) {
        return QStringLiteral("  linha ") + ptBr().toString(qint64(hit.line + 1)) + QStringLiteral(": ") +
               reasonPiece(lines.text[hit.line], hit.at);
    };
    const QString title = QStringLiteral("Linhas que pedem confirmação:");
    QStringList out{title};
    qsizetype size = 0;
    for (const LineHit& hit : asking) {
        out << entry(hit);
        size += out.last().size();
        if (size > kBudget)
            break;
    }
    if (size <= kBudget)
        return out.join(u'\n');
    out = QStringList{title};
    size = 0;
    const QList<ShapeGroup> groups = byShape(asking, shapes);
    qsizetype said = 0;
    for (const ShapeGroup& shape : groups) {
        if (size > kBudget)
            break;
        out << entry(shape.first);
        if (shape.count > 1)
            out.last() += QStringLiteral(" e mais ") + counted(shape.count - 1, "parecida", "parecidas");
        size += out.last().size();
        said += shape.count;
    }
    if (said < asking.size())
        out << QStringLiteral("  ⋯ mais %1 no comando abaixo ⋯")
                   .arg(counted(asking.size() - said, "que pede confirmação", "que pedem confirmação"));
    return out.join(u'\n');
}

} // namespace

void explain(Reading& r, const QString& value, Scan& whole, const GuardedPlaces* guarded,
             const Places& places, bool host)
{
    const Lines lines(value);
    r.hitLines = QList<bool>(lines.text.size(), false);

    // Every rule's lines; "rm -r" where "rm -rf" was found already says nothing new.
    struct Said
    {
        QString what;
        RuleLines lines;
    };
    QList<Said> settings, commands;
    if (r.verdict.touchesSettings && r.commandNamesGuarded && guarded)
        settings << Said{QStringLiteral("altera as configurações do app"),
                         settingsLines(value, lines, *guarded, places, r.guardedEnds)};
    QSet<std::pair<qsizetype, qsizetype>> placed;
    // Each rule's lines found first, on a long text on a few threads at once.
    std::vector<RuleLines> ruleLines(size_t(r.commandRules.size()));
    whole.searchEach(r.commandRules.size(), [&](qsizetype i) {
        ruleLines[size_t(i)] = commandLines(*r.commandRules[i], whole, lines);
    });
    for (qsizetype i = 0; i < r.commandRules.size(); ++i) {
        const CommandText* rule = r.commandRules[i];
        RuleLines found;
        for (const LineHit& hit : std::as_const(ruleLines[size_t(i)])) {
            if (!placed.contains({hit.line, hit.at}))
                found << hit;
        }
        for (const LineHit& hit : std::as_const(found))
            placed.insert({hit.line, hit.at});
        if (!found.isEmpty())
            commands << Said{QStringLiteral("`%1`").arg(QString(rule->text).trimmed()), found};
    }

    // Each line that asks, with its shape, computed once, and every match that asks.
    Shapes shapes(lines.text.size(), -1);
    QHash<QString, qsizetype> shapeNumbers;
    shapeNumbers.reserve(lines.text.size());
    RuleLines asking;
    for (const QList<Said>* group : {&settings, &commands}) {
        for (const Said& s : *group) {
            for (const LineHit& hit : s.lines) {
                if (shapes[hit.line] < 0) {
                    const QString shape = shapeOf(lines.text[hit.line], places.home);
                    auto it = shapeNumbers.constFind(shape);
                    if (it == shapeNumbers.cend())
                        it = shapeNumbers.insert(shape, shapeNumbers.size());
                    shapes[hit.line] = *it;
                }
                asking << hit;
                for (qsizetype l = hit.from; l <= hit.line; ++l)
                    r.hitLines[l] = true;
            }
        }
    }
    // In line order, each place once, numbered anew along each line.
    std::sort(asking.begin(), asking.end(), [](const LineHit& a, const LineHit& b) {
        return std::tie(a.line, a.at) < std::tie(b.line, b.at);
    });
    asking.erase(
        std::unique(asking.begin(), asking.end(),
                    [](const LineHit& a, const LineHit& b) { return a.line == b.line && a.at == b.at; }),
        asking.end());
    qsizetype linesAsking = 0;
    for (qsizetype i = 0; i < asking.size(); ++i) {
        const bool sameLine = i > 0 && asking[i - 1].line == asking[i].line;
        asking[i].ordinal = sameLine ? asking[i - 1].ordinal + 1 : 0;
        linesAsking += sameLine ? 0 : 1;
    }
    if (linesAsking > 0)
        r.askingLine = linesAsking == 1
                           ? QStringLiteral("1 linha pede confirmação")
                           : counted(linesAsking, "linha", "linhas") + QStringLiteral(" pedem confirmação");

    // Up to kShapesShown shapes of each rule, each once with how many lines share it.
    bool cut = false;
    QStringList reasons, counts;
    auto sayShapes = [&](const QList<Said>& group) {
        for (const Said& s : group) {
            const QList<ShapeGroup> groups = byShape(s.lines, shapes);
            cut = cut || groups.size() > kShapesShown;
            for (qsizetype g = 0; g < std::min<qsizetype>(groups.size(), kShapesShown); ++g) {
                const ShapeGroup& shape = groups[g];
                QString reason = kAsksFor + s.what + QStringLiteral(" — linha ") +
                                 ptBr().toString(qint64(shape.first.line + 1)) + QStringLiteral(": `") +
                                 reasonPiece(lines.text[shape.first.line], shape.first.at) + u'`';
                QString count;
                if (shape.count > 1) {
                    count = QStringLiteral("e mais ") + counted(shape.count - 1, "parecida", "parecidas");
                    reason += u' ' + count;
                }
                reasons << reason;
                counts << count;
            }
        }
    };

    // The settings first, then the tool's name and operation (already said), the command texts and
    // host mode.
    if (r.limits.any()) {
        QString reason = unreadReason(r.limits);
        // The line of the command that reached it, where the reading knows it.
        if (r.limits.at >= 0 && r.limits.at < value.size() && !lines.text.isEmpty()) {
            const qsizetype line = lines.lineOf(r.limits.at);
            reason += QStringLiteral(" — linha ") + ptBr().toString(qint64(line + 1)) + QStringLiteral(": `") +
                      reasonPiece(lines.text[line], std::max<qsizetype>(0, r.limits.at - lines.starts[line])) + u'`';
        }
        reasons << reason;
        counts << QString();
    }
    if (r.verdict.touchesSettings && !r.commandNamesGuarded && !r.limits.any()) {
        reasons << kAsksFor + QStringLiteral("altera as configurações do app");
        counts << QString();
    }
    sayShapes(settings);
    reasons << r.reasons;
    for (qsizetype i = 0; i < r.reasons.size(); ++i)
        counts << QString();
    sayShapes(commands);
    if (host) {
        reasons << kAsksFor + QStringLiteral("roda no modo host");
        counts << QString();
    }
    r.reasons = reasons;
    r.reasonCounts = counts;

    if (cut) {
        r.countLine =
            r.askingLine + QStringLiteral(", ") + counted(shapeNumbers.size(), "diferente", "diferentes");
        r.listed = listedLines(asking, lines, shapes);
    }
}

} // namespace ApprovalGate
