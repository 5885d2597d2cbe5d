#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the terminal, web-search and application-operation cards show of a step: plain rules,
// tested without QML. A step's optional texts arrive from QML as undefined or null when absent,
// which is not the same as an empty string.
namespace CardTexts {

inline constexpr int terminalMaxLines = 16;

std::optional<QString> optionalText(const QVariant& value);

// The head of a console output: its first `maxLines` lines (split at every line feed, empty
// pieces kept) and how many lines follow them. Only the head is copied, however long the output.
struct ConsoleHead
{
    QString shown;
    qsizetype hiddenLines = 0;
};
ConsoleHead consoleHead(const QString& output, int maxLines = terminalMaxLines);
// "… mais N linhas", or nothing when no line is hidden.
QString moreLinesFooter(qsizetype hiddenLines);

// The beginning of a step's text that a card lays out (LongText::cardChars), with "…" after it
// when it was cut. The card's own line limits then elide what shows of it.
QString cardHead(const QString& text);

// The console head of an output further cut to LongText::cardChars (its lines may be long), and
// the line under it: the characters left out when cut there, else the lines left out.
struct ConsoleView
{
    QString shown;
    QString footer;
};
ConsoleView consoleView(const QString& output, int maxLines = terminalMaxLines);

enum class ConsoleBody { Output, Running, Nothing };
ConsoleBody consoleBody(const QString& output, const QString& status);

struct SearchHit
{
    QString id;
    QString title;
    QString url;
    QString snippet;
};
// The hits of a step's result list; anything that is not a list of objects gives none.
QList<SearchHit> searchHits(const QVariant& results);

enum class SearchBody { Results, Busy, Output, Nothing };
// Results win over the running status; the raw output shows only once the step is done.
SearchBody searchBody(qsizetype hits, const QString& status, const QString& output);
QString quotedQuery(const QString& query);

// An operation whose result is exactly "()" returned nothing worth showing.
bool appOpShowsCommand(const std::optional<QString>& command);
bool appOpShowsOutput(const QString& output);

} // namespace CardTexts

// The same rules for the cards' QML: each call takes the step's roles and returns what to draw.
class CardText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CardText(QObject* parent = nullptr) : QObject(parent) {}

    // { hasPrompt, command, body: "output"|"running"|"nothing", output, footer }
    Q_INVOKABLE QVariantMap terminal(const QVariant& command, const QVariant& output,
                                     const QVariant& status) const;
    // { hasQuery, query, body: "results"|"busy"|"output"|"nothing", results: [{resultId, title, url,
    // snippet}], output }
    Q_INVOKABLE QVariantMap webSearch(const QVariant& command, const QVariant& results,
                                      const QVariant& status, const QVariant& output) const;
    // { showsCommand, command, showsOutput, output }
    Q_INVOKABLE QVariantMap appOp(const QVariant& command, const QVariant& output) const;
};
