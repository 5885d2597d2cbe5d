// The budget the readings of one text, or of one call, share: how many words and how much text
// they may make and scan (Allowance), and what one reading keeps of it (ReadBudget). Internal to
// the shell reader; ShellReaderParts.h includes it.
#pragma once

#include "ShellReader.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>

namespace ApprovalGate::shell {

// What the words made of one text may come to, across all its readings (bash's, a loop's body read
// again) and every reading nested in them (the script a shell is given: "sh -c '…'", eval's words,
// a script piped into a shell): linear in the outermost text of n code units, at most
//   kBudgetWordsFloor + n / kBudgetUnitsPerWord words (assignments, redirection targets and each
//   command count as one),
//   kBudgetUnitsFloor + n * (kBudgetUnitsPerUnit + home / kBudgetUnitsPerUnit) code units of their
//   text, and of the text of expansions a word inside a substitution keeps (home: the home
//   folder's length, which each tilde that expands adds).
// No ordinary text comes near them. Ordinary scripts make at most about 0.22 words (commands with
// them) and 2 code units per code unit, and a 5 MB text of 240,000 lines "rm -rf ~/pastas/<name>"
// 0.16 words and 1.4 code units; the floors hold any script up to 64 KB even if every line of it
// is read twice, and a text of nothing but one-letter words read once stays within. Only brace
// expansion, deep nesting, or such a text read in several ways or full of tildes makes more.
constexpr qsizetype kBudgetUnitsPerWord = 2;
constexpr qsizetype kBudgetWordsFloor = qsizetype(1) << 14;
constexpr qsizetype kBudgetUnitsPerUnit = 4;
constexpr qsizetype kBudgetUnitsFloor = qsizetype(1) << 19;
// The floors under a SmallBudget: what a short call read on the app's own thread may make.
constexpr qsizetype kSmallWordsFloor = qsizetype(1) << 11;
constexpr qsizetype kSmallUnitsFloor = qsizetype(1) << 16;
// Text scanned: each pass a reading makes over a text (the text itself, the rest of a line again, a
// loop's body read again, a nested script, a here-document's body, a backquoted command's).
constexpr qsizetype kBudgetScansPerUnit = 8;
constexpr qsizetype kBudgetScanFloor = qsizetype(1) << 20;
constexpr qsizetype kSmallScanFloor = qsizetype(1) << 16;

// The budget one reading and all readings nested in it share, and where they fell short of bash.
// A nested reading takes the budget of the reading around it by reference (readWith), so
// that the whole text, however it nests, is read within one budget and reports its limits in one
// place. Past the budget no more words are made: what is left is not read, and limits.budget says
// so.
struct GitNotes;
struct KeptGitRead;
// What the readings sharing it may still take: one text's readings, or one call's (CallBudget).
// Atomic, since a call's readings may run on several threads at once.
struct Allowance
{
    explicit Allowance(bool small) : small(small) {}

    const bool small; // made under a SmallBudget: the small floors
    std::atomic<bool> started{false};
    std::atomic<qsizetype> words{0};   // words still to make
    std::atomic<qsizetype> units{0};   // code units of word text still to make
    std::atomic<qsizetype> scans{0};   // code units of text still to scan
    std::atomic<qsizetype> wordsGiven{0};
    std::atomic<qsizetype> unitsGiven{0};
    std::atomic<qsizetype> scansGiven{0};
    std::atomic<bool> ranOut{false}; // some reading asked for more than was left
    std::atomic<bool> failedClosed{false}; // CallBudget::noteSpentReading
    // The last long git command read in this call, for the readers on every thread (readGitWith).
    std::mutex gitLock;
    std::shared_ptr<const KeptGitRead> gitKept;

    // Sets the allowance for a text of `size` code units, unless it is set already.
    void start(qsizetype size, qsizetype homeSize)
    {
        if (started.exchange(true))
            return;
        const qsizetype w = (small ? kSmallWordsFloor : kBudgetWordsFloor) + size / kBudgetUnitsPerWord;
        const qsizetype u = (small ? kSmallUnitsFloor : kBudgetUnitsFloor) +
                            size * (kBudgetUnitsPerUnit + homeSize / kBudgetUnitsPerUnit);
        const qsizetype c = (small ? kSmallScanFloor : kBudgetScanFloor) + size * kBudgetScansPerUnit;
        wordsGiven = w;
        unitsGiven = u;
        scansGiven = c;
        words = w;
        units = u;
        scans = c;
    }
    // An allowance of its own for a text of `size` code units read alone (with the small floors
    // unless told otherwise),
    // or half of what is left here where that is less; what it spends is not taken from here (a
    // reading on it is a reading beside this one's, which must not cut this one short).
    std::shared_ptr<Allowance> part(qsizetype size, qsizetype homeSize, bool smallFloors = true) const
    {
        auto part = std::make_shared<Allowance>(smallFloors);
        part->start(size, homeSize);
        for (auto [from, to, given] : {std::tuple{&words, &part->words, &part->wordsGiven},
                                       std::tuple{&units, &part->units, &part->unitsGiven},
                                       std::tuple{&scans, &part->scans, &part->scansGiven}}) {
            const qsizetype taken = std::min(from->load(std::memory_order_relaxed) / 2, to->load(std::memory_order_relaxed));
            *to = taken;
            *given = taken;
        }
        return part;
    }
    // Takes `count` from `left` if it holds that many.
    static bool take(std::atomic<qsizetype>& left, qsizetype count)
    {
        qsizetype now = left.load(std::memory_order_relaxed);
        do {
            if (count > now)
                return false;
        } while (!left.compare_exchange_weak(now, now - count, std::memory_order_relaxed));
        return true;
    }
};

// A line of a script made from a text's lines (a makefile's recipe lines): where it starts in the
// script, and the line of the text it comes from.
struct LineFrom
{
    qsizetype script = 0;
    qsizetype at = 0;
    qsizetype end = 0;
};

// Where the script being read stands in the outermost text (the one the first reading sharing the
// budget reads): a place in it stands at `shift` past it there, kept within `at`…`end`, where the
// script is a piece of that text as written (`verbatim`); else each of its words stands at the
// whole piece `at`…`end` that gives it.
struct Placement
{
    bool verbatim = true;
    qsizetype shift = 0;
    qsizetype at = 0;
    qsizetype end = std::numeric_limits<qsizetype>::max();

    // Where a word starting at `from`, or ending at `to`, of the script stands in the outermost text.
    qsizetype start(qsizetype from) const { return verbatim ? std::clamp(shift + from, at, end) : at; }
    qsizetype finish(qsizetype to) const { return verbatim ? std::clamp(shift + to, at, end) : end; }
};

struct ReadBudget
{
    // The call's allowance when one stands on this thread, else one of this reading's own.
    ReadBudget();

    std::shared_ptr<Allowance> allowance;
    // What every file the text writes is read on, made at the first: one allowance for all of them
    // at the text's floors, so that what they cost grows with the text, not with how many there are.
    std::shared_ptr<Allowance> written;
    ReadLimits limits;    // every limit any reading sharing this budget reached
    int scripts = 0;      // how deep the scripts being read nest in one another (0: the text itself)
    QStringList expanding; // the aliases whose bodies the script being read is: not expanded again
    bool speculative = false; // the script being read may be none (GivenScript::speculative)
    bool posix = false;       // the script being read is dash's: no brace expansion (GivenScript::posix)
    bool bracesCut = false;   // a brace word was not made in full: past its cap, or the budget ran out
    // Why what the text gives was kept only in part so far (a value a loop grows past the rounds
    // read, a variable or a file of more values than are kept, a command of more readings than are
    // read): where such a value decides what runs, the limit names these.
    enum : quint8 { kPartRounds = 1, kPartValues = 2, kPartReadings = 4 };
    quint8 partial = 0;
    void keptInPart()
    {
        limits.rounds = limits.rounds || (partial & kPartRounds) || !partial;
        limits.values = limits.values || (partial & kPartValues);
        limits.readings = limits.readings || (partial & kPartReadings);
    }
    std::shared_ptr<GitNotes> git; // what the commands read so far give git (noteGit)
    // The recipes of the makefiles make last read with the variables it was given (Given::make): a
    // text that writes the same makefile and runs make the same way over and over makes them once.
    struct Recipes
    {
        QString makefile;
        QHash<QString, QString> given, environment;
        QString lines;
        QList<LineFrom> from;
    };
    QList<Recipes> recipes; // the latest last, at most kMaxRecipesKept
    static constexpr qsizetype kMaxRecipesKept = 8;
    // The outermost text, and where the script being read stands in it: a function's body and a
    // trap's action are kept by their places there, so that wherever they run, in whatever script,
    // their commands stand on the lines that hold them.
    QStringView top;
    Placement placement;

    void start(qsizetype size, qsizetype homeSize) { allowance->start(size, homeSize); }
    // Where a limit reached and not yet placed stands: at `at` in the script being read (the start
    // of the command that reached it), in the outermost text.
    void placeLimits(qsizetype at)
    {
        if (limits.at < 0 && at >= 0 && limits.placed())
            limits.at = placement.start(at);
    }
    bool spent() const { return limits.budget; }
    qsizetype wordsLeft() const { return allowance->words.load(std::memory_order_relaxed); }
    qsizetype unitsLeft() const { return allowance->units.load(std::memory_order_relaxed); }
    // Takes `count` words of `size` code units in all; when they do not fit, takes nothing, marks
    // the budget spent and says no: the caller then makes none of them.
    bool spend(qsizetype count, qsizetype size)
    {
        if (limits.budget)
            return false;
        if (Allowance::take(allowance->words, count)) {
            if (Allowance::take(allowance->units, size))
                return true;
            allowance->words.fetch_add(count, std::memory_order_relaxed);
        }
        limits.budget = true;
        allowance->ranOut = true;
        return false;
    }
    // Takes `size` code units of text about to be scanned: every pass over a text, the first
    // included, draws on the same allowance, so that reading again costs what reading does.
    bool scan(qsizetype size)
    {
        if (limits.budget)
            return false;
        if (Allowance::take(allowance->scans, size))
            return true;
        limits.budget = true;
        allowance->ranOut = true;
        return false;
    }
};

} // namespace ApprovalGate::shell
