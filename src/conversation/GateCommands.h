#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>

// The command texts the gate looks for in a shell command or a script. They name commands as the
// shell runs them, so they are matched in every spelling that runs the same: quotes and
// backslashes inside words are dropped (as the shell drops them), a blank stands for any run of
// white space, redirections stand outside the words, and a command's options may come in any
// order, grouping or long form.
namespace ApprovalGate {

// Quotes and backslashes dropped, also the "$" that opens a $'…' or $"…" quote. Where a $'…'
// quote holds escapes, the text follows once more with them decoded as bash decodes them, after a
// line feed. With `origin`, each kept character's offset in `text` is recorded too.
QString withoutQuoting(const QString& text, QList<qsizetype>* origin = nullptr);

// A simple command of a script: its words (views into the script) and where each starts.
struct SimpleCommand
{
    QList<QStringView> words;
    QList<qsizetype> at;
};

// A match in a scanned text: where it starts, and where its last word starts.
struct Hit
{
    qsizetype start = 0;
    qsizetype end = 0;
};

struct CommandWithOptions;

struct CommandText
{
    QLatin1String text;
    const CommandWithOptions* options = nullptr;
    QRegularExpression phrase;
};

// The command texts, in their order.
const QList<CommandText>& commandTexts();

// A text as the command texts read it: lower-cased, quotes and backslashes dropped, the
// characters of the redirection operators made blanks. Where $'…' quotes hold escapes, the text
// is read twice, one reading after the other: with the escapes as they are written and decoded.
struct Scan
{
    QString text;
    // With `withOrigin`: for each code unit of `text`, the offset in the original of the character
    // it came from.
    QList<qsizetype> origin;
    // For each code unit of `text`, how the shell takes it: quoted, or a redirection's number or
    // target word.
    QByteArray marks;
    // `text` with the redirections' numbers and target words made blanks too; empty without any.
    QString withoutRedirections;
    // Where the reading with the escapes decoded starts in `text`, or -1.
    qsizetype decoded = -1;
    std::optional<QList<SimpleCommand>> commands;

    explicit Scan(QStringView original, bool withOrigin = false);
    const QList<SimpleCommand>& simple();
    qsizetype originOf(qsizetype at) const { return at >= 0 && at < origin.size() ? origin[at] : 0; }
};

// Where the command text matches in the scanned text (offsets in the scan), at most `limit` of
// them; with an origin, in the order of the original and each place once.
QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit);

} // namespace ApprovalGate
