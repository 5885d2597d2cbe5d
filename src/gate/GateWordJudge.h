#pragma once

#include "GateSettingsParts.h"

#include <QBitArray>
#include <QHash>
#include <QSet>

#include <array>
#include <deque>
#include <functional>

// The settings guard's judge of a shell text's commands, one after the other: their words as
// paths (GateWordJudge.cpp), and the files a program is handed by a search or a list (GateFeeds.cpp).
// Not for use outside the gate.
namespace ApprovalGate::settings {

// Whether what a list hands on may be a guarded place. A word whose value only a run decides and
// that is linked to no search or list of the text reaches none: the guard does not guess it.
enum class Reach : char { no, yes };

inline Reach either(Reach a, Reach b)
{
    return a == Reach::yes || b == Reach::yes ? Reach::yes : Reach::no;
}

class WordJudge
{
public:
    // `names`: whether the text holds a guarded place's name (then where each word that is only
    // read or a message stands is kept, for strayName).
    WordJudge(const GuardedPlaces& g, const Places& places, QStringView text, const GlobOptions& options,
              bool names, QSet<QString> loopVariables);
    // The variables of the text's loops over words it gives (loopVariables in the judge).
    static QSet<QString> loopVariablesOf(QStringView text);

    // Whether the command names a guarded place, or a search or list may hand it one to write.
    // `all`, when given, is every command of the text, `command` among them.
    bool names(const ShellCommand& command, const QList<ShellCommand>* all = nullptr);
    // Whether a name of a guarded place stands in the text outside the words that are only read
    // or a message (`unquoted` is the text without its quoting, `origin` each character's offset).
    bool strayName(const QString& unquoted, const QList<qsizetype>& origin);

private:
    // -- One command's words as paths (GateWordJudge.cpp)
    void remember(const ShellCommand& command, qsizetype program);
    QStringList currentFolders(const ShellCommand& command) const;
    bool redirectionsName(const ShellCommand& command);
    bool assignmentsName(const ShellCommand& command);
    bool wordsName(const ShellCommand& command, qsizetype program, const QList<Role>& roles);
    void track(const ShellCommand& command, qsizetype program, const QStringList& current);
    bool named(QStringView text) const;
    bool word(const QString& text, bool target);
    bool path(QStringView text, const QString* whole, bool target);
    bool judged(QStringView text, const QString* whole, bool target);
    bool quietFolder(QStringView path, int limit);
    bool matchesGuarded(const QString& clean);
    void wentTo(const ShellCommand& command, qsizetype program, const QStringList& current);

    // -- What searches and lists hand on (GateFeeds.cpp)
    struct Seen
    {
        const ShellCommand* command = nullptr;
        qsizetype program = 0;
        qsizetype start = 0, end = 0;
        // What it prints, each way a list is judged (m_anyName).
        std::array<Reach, 2> reach{};
        std::array<bool, 2> reachKnown{};
    };
    enum class Wanted : char { write, list };
    bool fed(const ShellCommand& command, qsizetype program, bool appends, const QList<Role>& roles);
    bool handedWrites(const ShellCommand& command, qsizetype program, CopyContext& context);
    bool listedWord(const ShellCommand& command, const ShellWord& word);
    Reach asList(const std::function<Reach()>& judge);
    void noteRead(const ShellCommand& command, qsizetype program, const QList<ShellCommand>* all);
    Reach listOf(const ShellCommand& command, qsizetype program, qsizetype seen);
    Reach seenReach(qsizetype seen);
    Reach inputReach(const ShellCommand& command, qsizetype seen);
    Reach feederReach(const ShellCommand& command, qsizetype seen);
    std::optional<Reach> rangeReach(qsizetype from, qsizetype to, const ShellCommand* except);
    std::optional<Reach> linkedReach(const ShellWord& word, const ShellCommand* except);
    std::optional<Reach> writtenReach(const QString& text);
    Reach wordsReach(const QList<ShellWord>& words, const ShellCommand* except);
    Reach lsReach(const ShellCommand& command, qsizetype program);
    Reach gitListReach(const ShellCommand& command, qsizetype program);
    Reach fileReach(const ShellWord& word, const ShellCommand* except);
    void noteWritten(const ShellCommand& command, qsizetype program, qsizetype seen);
    bool mentionsPlace(const QString& text);
    Reach grepReach(const ShellCommand& command, qsizetype program, qsizetype seen);
    Reach searchReach(const ShellCommand& command, qsizetype program, Wanted wanted);
    QList<SearchRoot> rootsOf(const ShellWord& word);
    bool openWord(const ShellWord& word) const;
    bool reaches(const QString& word);
    bool placeReached(const QString& clean);
    bool patternReaches(const QString& clean);
    const QStringList& above();
    bool surelyWent(const ShellCommand& command, qsizetype program);

    const GuardedPlaces& m_g;
    const QString m_home;
    const QStringView m_text;
    const GlobOptions m_options;
    QStringList m_bases;
    // For a folder words are taken from: whether it lies in a guarded folder (then any name in it
    // is guarded), and the names of the guarded places right in it (no other name there is one).
    // And the plain names judged there before to name nothing, for good (where each leads was
    // told, and it is no file of other names).
    struct BaseGuard
    {
        QString base;
        bool inside = false;
        QStringList names;
        QStringList keptQuiet;
        QSet<QStringView> quiet; // views of keptQuiet's names
    };
    QList<BaseGuard> m_baseGuards;
    BaseGuard& baseGuard(const QString& base);
    QStringList m_current; // the folders the command being judged may run in
    Leads m_leads;
    bool m_repositoryMade = false; // a git command of the text made a repository
    QHash<QString, bool> m_repositories; // CopyContext::repositories
    Variables m_variables;
    qint64 m_steps = 0;
    QSet<QString> m_judgedPatterns;
    // Folders found quiet or not, a few hundred at most (a script's paths sit in a few folders,
    // and each folder a `cd` may have gone to is asked about for every word).
    QHash<QString, bool> m_quiet;
    // The folder asked about last and its answer: most words in a row are in the same one.
    QString m_lastQuiet;
    bool m_lastQuietAnswer = false;
    bool m_lastQuietKnown = false;
    int m_hardLinks = 0;
    QBitArray m_starts; // the ASCII letters a name starts with, in either case
    // The command before: where it ended, whether it was a `cd`, and where that went.
    qsizetype m_previousEnd = -1;
    bool m_previousCd = false;
    QStringList m_cdTargets;

    // Where the words that are only read or a message stand, and the bodies fed to commands.
    const bool m_keepQuiet;
    QList<std::pair<qsizetype, qsizetype>> m_quietWords, m_fedBodies;

    // The commands judged last, for the lists they hand on; the variables `read` and `mapfile` set
    // from a list; the loops' variables, whose words the reader puts in.
    std::deque<Seen> m_seen;
    QHash<QString, Reach> m_readVariables, m_readLists;
    // How a list is judged: by whether it may name a guarded place (false), or (true) by whether
    // it may name what the text does not give whole, what a search, a list or a glob of the text
    // decides, for a writer whose destination is a folder above a guarded place. What a program the
    // guard does not follow prints is neither.
    bool m_anyName = false;
    // The command that stands for a loop's own input, the first of no words after m_loopInputFrom
    // in m_loopInputs (-1: none).
    const QList<ShellCommand>* m_loopInputs = nullptr;
    qsizetype m_loopInputFrom = -1, m_loopInput = -1;
    // The files the text wrote before, by where they are, and what was written into them: a list
    // judged already, or what a command among m_seen prints (counted from the first judged).
    struct Written
    {
        Reach reach = Reach::no;
        qsizetype seen = -1;
        Reach listed = Reach::no; // the reach as m_anyName judges it, where `seen` is none
    };
    QHash<QString, QList<Written>> m_written;
    qsizetype m_seenDropped = 0;
    QSet<QString> m_loopVariables;
    Holdings m_holdings;
    // While a substitution's text is read anew: the text its commands were read from, how deep,
    // and what the command before in their pipeline prints.
    QStringView m_within;
    int m_depth = 0;
    Reach m_localFeeder = Reach::yes;
    QStringList m_above;
    bool m_aboveMade = false;
};

// What xargs hands the program at `program`: the string its items take the place of (-I, -i), or
// none when they come after the words; and the file it reads them from (-a), where not its input.
struct XargsItems
{
    QString placeholder;
    std::optional<ShellWord> fromFile;
};
XargsItems xargsItems(const ShellCommand& command, qsizetype program);

// find's command with the lists it writes into files (-fprint and its kin) printed instead.
ShellCommand findPrinting(const ShellCommand& command);

// Where a command starts and ends in the read text: its words, assignments and redirections.
std::pair<qsizetype, qsizetype> extentOf(const ShellCommand& command);

} // namespace ApprovalGate::settings
