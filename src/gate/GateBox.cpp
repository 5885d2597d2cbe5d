#include "GateBox.h"

#include "GateFolds.h"
#include "UnicodeText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace ApprovalGate {

namespace {

QString jsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Numbers, booleans and null in their JSON spelling.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The fields each of our tools acts on, in the order the box shows them (the engine's own tools and
// the bridge's); every other field of a call follows them.
const QHash<QString, QStringList>& readFields()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("Bash"), {QStringLiteral("command"), QStringLiteral("timeout")}},
        {QStringLiteral("Read"), {QStringLiteral("file_path")}},
        {QStringLiteral("Write"), {QStringLiteral("file_path"), QStringLiteral("content")}},
        {QStringLiteral("Edit"),
         {QStringLiteral("file_path"), QStringLiteral("old_string"), QStringLiteral("new_string"),
          QStringLiteral("replace_all")}},
        {QStringLiteral("WebSearch"), {QStringLiteral("query")}},
        {QStringLiteral("TodoWrite"), {QStringLiteral("todos")}},
        {QStringLiteral("vusk_apps"),
         {QStringLiteral("op"), QStringLiteral("name"), QStringLiteral("bundleId")}},
        {QStringLiteral("vusk_applescript"),
         {QStringLiteral("script"), QStringLiteral("language"), QStringLiteral("confirm")}},
        {QStringLiteral("vusk_operate"), {QStringLiteral("goal"), QStringLiteral("max_steps")}},
        {QStringLiteral("vusk_schedule"),
         {QStringLiteral("op"), QStringLiteral("kind"), QStringLiteral("at"), QStringLiteral("timeOfDay"),
          QStringLiteral("intervalSeconds"), QStringLiteral("intervalMinutes"), QStringLiteral("screenGated"),
          QStringLiteral("prompt"), QStringLiteral("title"), QStringLiteral("id")}},
        {QStringLiteral("vusk_contacts"),
         {QStringLiteral("op"), QStringLiteral("name"), QStringLiteral("limit")}},
        {QStringLiteral("vusk_calendar"),
         {QStringLiteral("op"), QStringLiteral("title"), QStringLiteral("start"), QStringLiteral("end"),
          QStringLiteral("calendar"), QStringLiteral("notes"), QStringLiteral("id"), QStringLiteral("from"),
          QStringLiteral("days")}},
        {QStringLiteral("computer"),
         {QStringLiteral("action"), QStringLiteral("coordinate"), QStringLiteral("start_coordinate"),
          QStringLiteral("text"), QStringLiteral("scroll_direction"), QStringLiteral("scroll_amount"),
          QStringLiteral("duration"), QStringLiteral("region"), QStringLiteral("isSecure")}},
    };
    return table;
}

struct Row
{
    QString text;
    // Holds what made the call ask: never left out.
    bool hit = false;
};

// A value's lines as rows under their prefixes: runs of two or more blank lines fold into one line
// with their count, runs of three or more equal lines into the first and a line with the count of
// the others, long runs of white space into marks.
void addValueRows(QList<Row>& rows, const QStringList& lines, const QList<bool>& hits,
                  const QString& firstPrefix, const QString& prefix)
{
    auto add = [&](const QString& text, bool hit) { rows << Row{prefix + text, hit}; };
    const qsizetype first = rows.size();
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i + 1;
        if (blankLine(lines[i])) {
            while (j < n && blankLine(lines[j]))
                ++j;
            add(j - i == 1 ? QString()
                           : QStringLiteral("⋯ %1 linhas em branco ⋯").arg(ptBr().toString(qint64(j - i))),
                false);
            i = j;
            continue;
        }
        while (j < n && lines[j] == lines[i])
            ++j;
        const bool hit = std::any_of(hits.cbegin() + std::min(i, hits.size()),
                                     hits.cbegin() + std::min(j, hits.size()), [](bool b) { return b; });
        if (j - i >= 3) {
            add(spacingFolded(lines[i]), hit);
            add(QStringLiteral("⋯ a linha `%1` mais %2 vezes ⋯")
                    .arg(linePiece(lines[i], 0, 0, 60), ptBr().toString(qint64(j - i - 1))),
                false);
            i = j;
            continue;
        }
        for (; i < j; ++i)
            add(spacingFolded(lines[i]), i < hits.size() && hits[i]);
    }
    if (rows.size() > first)
        rows[first].text.replace(0, prefix.size(), firstPrefix);
}

// Where a long row is cut around its matches: every match that made the call ask (pieces around
// matches that lie close together join, so the box stays no longer than the row), where it starts
// and where its last word starts.
QList<std::pair<qsizetype, qsizetype>> rowHits(const QString& row, const Reading& r,
                                               const GuardedPlaces* guarded)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    Scan scan(row, true);
    for (const CommandText* rule : r.commandRules) {
        for (const Hit& hit : commandHits(*rule, scan, std::numeric_limits<qsizetype>::max()))
            out.append({hit.start, hit.end});
    }
    if (guarded) {
        for (const QString& name : guarded->names) {
            for (qsizetype at = row.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
                 at = row.indexOf(name, at + name.size(), Qt::CaseInsensitive))
                out.append({at, at});
        }
    }
    return out;
}

// The rows as one text; beyond the bound, the beginning, the end and every row that holds a match
// with its neighbours, with what was left out between them said on a line of its own.
QString laidOut(const QList<Row>& rows, const Reading& r, const Places& places)
{
    QString whole;
    QList<qsizetype> starts;
    starts.reserve(rows.size());
    for (const Row& row : rows) {
        if (!starts.isEmpty())
            whole += u'\n';
        starts << whole.size();
        whole += row.text;
    }
    if (whole.size() <= kDetailBound)
        return whole;

    constexpr qsizetype kLongRow = 4000;  // a row up to this long is kept whole
    constexpr qsizetype kAround = 1000;   // else this much on either side of each match
    constexpr qsizetype kNeighbour = 300; // and this much of the rows next to it
    constexpr qsizetype kBudget = 400000; // the most that rows kept whole may take
    constexpr int kLeast = 40;            // what every match keeps on either side, in characters
    std::optional<GuardedPlaces> guarded;
    if (r.commandNamesGuarded)
        guarded = guardedPlaces(places);
    using Span = std::pair<qsizetype, qsizetype>;
    QList<Span> kept{{0, headEnd(whole, kHead)}, {tailStart(whole, kTail), whole.size()}};
    auto end = [&](qsizetype i) { return starts[i] + rows[i].text.size(); };
    QList<qsizetype> hitRows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].hit)
            hitRows << i;
    }

    // Each matched row whole (or a long one around each match) with its neighbours, while that
    // fits the budget.
    QList<Span> generous;
    qsizetype cost = 0;
    for (qsizetype i : std::as_const(hitRows)) {
        if (cost > kBudget)
            break;
        if (i > 0)
            generous.append({std::max(starts[i - 1], end(i - 1) - kNeighbour), end(i - 1)});
        if (i + 1 < rows.size())
            generous.append({starts[i + 1], std::min(end(i + 1), starts[i + 1] + kNeighbour)});
        const QString& row = rows[i].text;
        QList<std::pair<qsizetype, qsizetype>> hits;
        if (row.size() > kLongRow)
            hits = rowHits(row, r, guarded ? &*guarded : nullptr);
        if (hits.isEmpty()) {
            generous.append({starts[i], end(i)});
            cost += row.size();
        } else {
            for (const auto& [at, last] : std::as_const(hits)) {
                generous.append({starts[i] + std::max<qsizetype>(0, at - kAround),
                                 starts[i] + std::min(row.size(), last + kAround)});
                cost += 2 * kAround;
            }
        }
    }
    if (cost <= kBudget) {
        kept << generous;
    } else {
        // Too many: every matched row keeps each of its matches with a little on either side, however
        // many there are (the box draws only the lines in sight). A short row is kept whole.
        for (qsizetype i : std::as_const(hitRows)) {
            const QString& row = rows[i].text;
            if (row.size() <= 2 * kLeast + 64) {
                kept.append({starts[i], end(i)});
                continue;
            }
            const QList<std::pair<qsizetype, qsizetype>> hits =
                rowHits(row, r, guarded ? &*guarded : nullptr);
            if (hits.isEmpty())
                kept.append({starts[i], starts[i] + headEnd(row, 3 * kLeast)});
            // From before its first word to past its last one (a word of up to 24 characters).
            for (const auto& [at, last] : hits) {
                kept.append({starts[i] + tailStart(QStringView(row).left(at), kLeast),
                             starts[i] + last + headEnd(QStringView(row).mid(last), kLeast + 24)});
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    QString out;
    qsizetype done = 0;
    for (auto [from, to] : kept) {
        if (from > 0 && whole[from].isLowSurrogate())
            --from;
        if (to < whole.size() && whole[to].isLowSurrogate())
            ++to;
        if (to <= done)
            continue;
        // Pieces that only a line break parts run on.
        if (from > done && from - done <= 1)
            from = done;
        if (from > done) {
            if (!out.isEmpty() && !out.endsWith(u'\n'))
                out += u'\n';
            out += QStringLiteral("  ") +
                   omittedMark(graphemesIn(QStringView(whole).mid(done, from - done))) + u'\n';
            // A piece that starts inside a row is indented, so that it cannot pass for a field.
            if (whole[from - 1] != u'\n')
                out += QStringLiteral("  ");
        } else {
            from = done;
        }
        out += QStringView(whole).mid(from, to - from);
        done = to;
    }
    return out;
}

} // namespace

QString detailOf(const QString& shortName, const std::optional<QJsonObject>& input, const Reading& r,
                 const Places& places)
{
    QList<Row> rows;
    for (const QString& line : keepEnds(shortName, kNameHead, kNameTail).split(u'\n'))
        rows << Row{line, r.nameHit};
    // One field: "key: value", or a value of several lines under its key, indented, so that no line
    // of a value can pass for another field. The shell command reads as a prompt line.
    auto add = [&](const QString& key, const QJsonValue& value) {
        const QString shownKey = keepEnds(key, kNameHead, kNameTail);
        const QStringList lines = valueLines(jsonText(value));
        const bool examined = key == r.examinedKey && value.isString();
        const QList<bool> hits = examined ? r.hitLines : QList<bool>(1, r.hitFields.contains(key));
        const bool prompt =
            shortName == QLatin1String("Bash") && key == QLatin1String("command") && value.isString();
        if (prompt) {
            addValueRows(rows, lines, hits, QStringLiteral("$ "), QStringLiteral("  "));
        } else if (lines.size() == 1) {
            addValueRows(rows, lines, hits, shownKey + QStringLiteral(": "), QString());
        } else {
            rows << Row{shownKey + u':', false};
            addValueRows(rows, lines, hits, QStringLiteral("  "), QStringLiteral("  "));
        }
    };
    if (input) {
        const QStringList fields = readFields().value(shortName);
        for (const QString& key : fields) {
            if (input->contains(key))
                add(key, input->value(key));
        }
        for (auto it = input->constBegin(); it != input->constEnd(); ++it) {
            if (!fields.contains(it.key()))
                add(it.key(), it.value());
        }
    }
    const QString body =
        UnicodeText::withVisibleControls(laidOut(rows, r, places), UnicodeText::LineBreaks::OnlyLineFeeds);
    if (r.listed.isEmpty())
        return body;
    return r.listed + QStringLiteral("\n\n") + body;
}

QString sizeOf(const std::optional<QJsonObject>& input)
{
    qint64 lines = 0, characters = 0;
    if (input) {
        for (auto it = input->constBegin(); it != input->constEnd(); ++it) {
            const QString value = jsonText(it.value());
            lines += value.count(u'\n') + 1;
            characters += graphemesIn(value);
        }
    }
    return counted(lines, "linha", "linhas") + QStringLiteral(" · ") +
           counted(characters, "caractere", "caracteres");
}

} // namespace ApprovalGate
