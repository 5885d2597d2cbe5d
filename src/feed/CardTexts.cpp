#include "CardTexts.h"

#include "LongText.h"

#include <QJSValue>

namespace CardTexts {

namespace {

QVariant unwrapped(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

QString plainText(const QVariant& value)
{
    const std::optional<QString> text = optionalText(value);
    return text.value_or(QString());
}

} // namespace

std::optional<QString> optionalText(const QVariant& value)
{
    const QVariant v = unwrapped(value);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

ConsoleHead consoleHead(const QString& output, int maxLines)
{
    ConsoleHead head;
    if (maxLines <= 0)
        return head;
    // The cut falls at the line feed that ends the last kept line.
    qsizetype cut = -1;
    qsizetype from = 0;
    int kept = 0;
    while (kept < maxLines) {
        const qsizetype lf = output.indexOf(QLatin1Char('\n'), from);
        ++kept;
        if (lf < 0)
            break;
        if (kept == maxLines) {
            cut = lf;
            break;
        }
        from = lf + 1;
    }
    if (cut < 0) {
        head.shown = output;
        return head;
    }
    head.shown = output.left(cut);
    // Every further line feed starts one more line, the piece after the cut included.
    head.hiddenLines = 1 + QStringView(output).mid(cut + 1).count(QLatin1Char('\n'));
    return head;
}

QString moreLinesFooter(qsizetype hiddenLines)
{
    if (hiddenLines <= 0)
        return QString();
    return QStringLiteral("\u2026 mais %1 linhas").arg(hiddenLines);
}

QString cardHead(const QString& text)
{
    const LongText::Head head = LongText::head(text, LongText::cardChars);
    return head.omitted > 0 ? head.shown + QStringLiteral("\u2026") : head.shown;
}

ConsoleView consoleView(const QString& output, int maxLines)
{
    const ConsoleHead lines = consoleHead(output, maxLines);
    const LongText::Head chars = LongText::head(lines.shown, LongText::cardChars);
    if (chars.omitted > 0)
        return {chars.shown,
                LongText::charsNotice(LongText::codePoints(output) - LongText::codePoints(chars.shown))};
    return {lines.shown, moreLinesFooter(lines.hiddenLines)};
}

ConsoleBody consoleBody(const QString& output, const QString& status)
{
    if (!output.isEmpty())
        return ConsoleBody::Output;
    return status == QLatin1String("running") ? ConsoleBody::Running : ConsoleBody::Nothing;
}

QList<SearchHit> searchHits(const QVariant& results)
{
    QList<SearchHit> hits;
    const QVariant v = unwrapped(results);
    if (v.metaType() != QMetaType::fromType<QVariantList>())
        return hits;
    const QVariantList list = v.toList();
    for (const QVariant& item : list) {
        const QVariant entry = unwrapped(item);
        if (entry.metaType() != QMetaType::fromType<QVariantMap>())
            continue;
        const QVariantMap map = entry.toMap();
        hits.append({plainText(map.value(QStringLiteral("resultId"))),
                     cardHead(plainText(map.value(QStringLiteral("title")))),
                     cardHead(plainText(map.value(QStringLiteral("url")))),
                     cardHead(plainText(map.value(QStringLiteral("snippet"))))});
    }
    return hits;
}

SearchBody searchBody(qsizetype hits, const QString& status, const QString& output)
{
    if (hits > 0)
        return SearchBody::Results;
    if (status == QLatin1String("running"))
        return SearchBody::Busy;
    return output.isEmpty() ? SearchBody::Nothing : SearchBody::Output;
}

QString quotedQuery(const QString& query)
{
    return QStringLiteral("\u201C") + query + QStringLiteral("\u201D");
}

bool appOpShowsCommand(const std::optional<QString>& command)
{
    return command && !command->isEmpty();
}

bool appOpShowsOutput(const QString& output)
{
    return !output.isEmpty() && output != QLatin1String("()");
}

} // namespace CardTexts

using namespace CardTexts;

QVariantMap CardText::terminal(const QVariant& command, const QVariant& output, const QVariant& status) const
{
    const std::optional<QString> cmd = optionalText(command);
    const QString out = plainText(output);
    QVariantMap view{{QStringLiteral("hasPrompt"), cmd.has_value()},
                     {QStringLiteral("command"), cardHead(cmd.value_or(QString()))},
                     {QStringLiteral("output"), QString()},
                     {QStringLiteral("footer"), QString()}};
    switch (consoleBody(out, plainText(status))) {
    case ConsoleBody::Output: {
        const ConsoleView console = consoleView(out);
        view.insert(QStringLiteral("body"), QStringLiteral("output"));
        view.insert(QStringLiteral("output"), console.shown);
        view.insert(QStringLiteral("footer"), console.footer);
        break;
    }
    case ConsoleBody::Running:
        view.insert(QStringLiteral("body"), QStringLiteral("running"));
        break;
    case ConsoleBody::Nothing:
        view.insert(QStringLiteral("body"), QStringLiteral("nothing"));
        break;
    }
    return view;
}

QVariantMap CardText::webSearch(const QVariant& command, const QVariant& results, const QVariant& status,
                                const QVariant& output) const
{
    const std::optional<QString> query = optionalText(command);
    const QList<SearchHit> hits = searchHits(results);
    const QString out = plainText(output);
    QVariantList rows;
    for (const SearchHit& hit : hits)
        rows.append(QVariantMap{{QStringLiteral("resultId"), hit.id},
                                {QStringLiteral("title"), hit.title},
                                {QStringLiteral("url"), hit.url},
                                {QStringLiteral("snippet"), hit.snippet}});
    static const char* const bodies[] = {"results", "busy", "output", "nothing"};
    const SearchBody body = searchBody(hits.size(), plainText(status), out);
    return {{QStringLiteral("hasQuery"), query.has_value()},
            {QStringLiteral("query"), query ? quotedQuery(cardHead(*query)) : QString()},
            {QStringLiteral("body"), QString::fromLatin1(bodies[int(body)])},
            {QStringLiteral("results"), body == SearchBody::Results ? rows : QVariantList()},
            {QStringLiteral("output"), body == SearchBody::Output ? cardHead(out) : QString()}};
}

QVariantMap CardText::appOp(const QVariant& command, const QVariant& output) const
{
    const std::optional<QString> cmd = optionalText(command);
    const QString out = plainText(output);
    const bool showsCommand = appOpShowsCommand(cmd);
    const bool showsOutput = appOpShowsOutput(out);
    return {{QStringLiteral("showsCommand"), showsCommand},
            {QStringLiteral("command"), showsCommand ? cardHead(*cmd) : QString()},
            {QStringLiteral("showsOutput"), showsOutput},
            {QStringLiteral("output"), showsOutput ? cardHead(out) : QString()}};
}
