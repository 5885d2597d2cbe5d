#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include "GateQuoting.h"
#include "ShellReader.h"

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <vector>

// The command texts the gate looks for in a shell command or a script. They name commands as the
// shell runs them, so they are matched in every spelling that runs the same: quotes and
// backslashes inside words are dropped (as the shell drops them), a blank stands for any run of
// white space, redirections stand outside the words, and a command's options may come in any
// order, grouping or long form.
namespace ApprovalGate {

// A simple command of a script: its words, views into the script.
struct SimpleCommand
{
    QList<QStringView> words; // into the scanned text: where each stands is told by its pointer
};

} // namespace ApprovalGate

// Its lists move by their pointers: a list of simple commands grows without copying them.
Q_DECLARE_TYPEINFO(ApprovalGate::SimpleCommand, Q_RELOCATABLE_TYPE);

namespace ApprovalGate {

// A match in a scanned text: where it starts, and where its last word starts.
struct Hit
{
    qsizetype start = 0;
    qsizetype end = 0;
};

struct CommandWithOptions;

// The programs of the command table as the shell reader sees them run: rm recursive (and forced),
// sudo running a command, any mkfs, git push with a force in any spelling, shutdown.
enum class Program : char { none, rmRecursive, rmRecursiveForced, sudo, mkfs, gitPushForced, shutdown };

struct CommandText
{
    QLatin1String text;
    const CommandWithOptions* options = nullptr;
    QRegularExpression phrase;
    Program program = Program::none;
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
    // The text as written, and the home folder "~" stands for in it.
    QStringView original;
    QString home;
    // The simple commands bash runs, as the shell reader reads them; a long text is read on a
    // thread of its own while the rest of the scan goes on.
    std::optional<QList<ShellCommand>> shell;
    // Shared: the settings guard waits for it too, on a thread of its own.
    std::shared_future<std::pair<QList<ShellCommand>, ReadLimits>> reading;
    // Where that reading stopped short of bash's, once it is done.
    ReadLimits limits;
    // The text as written, lower-cased, for the command texts' plain containment test.
    std::optional<QString> lowered;
    // For each command of `shell`, the programs it may run that the command texts look for
    // (programRules), made once before a long text's searches; empty until then.
    std::vector<std::uint8_t> programs;

    explicit Scan(QStringView original, bool withOrigin = false, const QString& home = QString());
    // Runs search(i) for every i in [0, n): on a long text spread over a few threads (this one
    // among them), once what searches read lazily is made (the simple commands, the lower-cased
    // text, the commands bash runs); else here, in order.
    void searchEach(qsizetype n, const std::function<void(qsizetype)>& search);
    const QList<SimpleCommand>& simple();
    const QList<ShellCommand>& commandsRun();
    const QString& lowerCased();
    // Hands what a long text's scan holds to a thread of its own to be freed, once it is no longer
    // wanted: freeing the reading of megabytes takes a while, and nothing waits for it.
    void letGo();
    qsizetype originOf(qsizetype at) const { return at >= 0 && at < origin.size() ? origin[at] : 0; }
};

// Where the command text stands in the text as written, lower-cased, at most `limit` places: the
// least the gate asks for, however the text reads. A text that starts with a letter counts only
// where no letter or digit stands before it ("pseudo ls" holds no "sudo ", "firm -r" no "rm -r").
QList<Hit> plainHits(const CommandText& rule, Scan& scan, qsizetype limit);

// The program a command text names, if it is one the commands bash runs are searched for.
Program programOf(QLatin1String text);
// Where the commands bash runs run the rule's program as the rule means it: each match from the
// program's word to the word that completes it, offsets in the read text (see GatePrograms.cpp).
// With `rules`, one entry per command (programRules), a command that cannot run the rule's program
// is passed over unread.
QList<Hit> programHits(Program rule, const QList<ShellCommand>& commands, bool firstOnly,
                       const std::vector<std::uint8_t>* rules = nullptr);
// The rules whose program the command may run, a bit (1 << rule) each: every rule where xargs
// hands it words, which may name any program.
std::uint8_t programRules(const ShellCommand& command);

// Where the command text matches, at most `limit` of them: as written (plainHits), in the scanned
// text, and among the commands the shell reader finds bash runs. With an origin, offsets in the
// original, in its order and each place once; without one, only whether there is any counts.
QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit);

} // namespace ApprovalGate
