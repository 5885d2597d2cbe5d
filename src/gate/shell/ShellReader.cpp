// The shell reader's entry points: one text read as bash reads it, and read every way (as bash
// does, then each line alone from a fresh start), within one budget shared by nested readings,
// each command followed by the scripts it hands to a shell (ShellNested.cpp).
#include "ShellNested.h"

#include <algorithm>
#include <utility>

namespace ApprovalGate {

namespace shell {

namespace {

// The first reading on a budget reads the outermost text: every place is its own there.
void outermost(ReadBudget& budget, QStringView text)
{
    if (budget.scripts > 0)
        return;
    budget.top = text;
    budget.placement = Placement();
}

} // namespace

QList<ShellCommand> readEveryWayWith(QStringView text, const QString& home, ReadBudget& budget, Environment* env,
                                     bool conditional)
{
    budget.start(text.size(), home.size());
    outermost(budget, text);
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    Output out(home, n, budget, env);
    out.every = true;
    out.conditional = conditional ? 1 : 0;
    out.reserve(text, 2);
    // Each line once more from a fresh start. A line the whole text's reading began and ended
    // fresh reads the same alone (as does a text of one line): it is not read again.
    const bool lines = std::find(s, s + n, u'\n') != s + n;
    QByteArray fresh;
    if (lines) {
        fresh = QByteArray(n + 1, 0);
        fresh[0] = kFreshStart;
        out.fresh = &fresh;
    }
    Reader(out, s, n, nullptr, 0).script(false);
    out.fresh = nullptr;
    if (!lines)
        return out.result();
    // A line read alone is a reading beside bash's: what it assigns may or may not hold. One that
    // a backslash continues is also read with the lines it joins, as bash joins them. It may show a
    // program bash would run, but no shell running the text reads it so: what it could not read
    // (a limit, a program no name the text gives names) is no limit of the text. Only a budget it
    // spent stays one: bash's reading of a script handed on goes on after it. The lines of a
    // here-document's body bash closed stand as fresh (Reader::bodies): the body is data to the
    // program fed it (held to the table's texts), a shell's script where a shell takes it, and what
    // is written into a file is read where it is written. A body left open at the text's end is
    // read as any other line.
    ReadLimits kept = budget.limits;
    const bool speculative = budget.speculative;
    const auto continued = [&](qsizetype e) {
        qsizetype k = e;
        while (k > 0 && s[k - 1] == u'\\')
            --k;
        return e < n && (e - k) % 2 == 1;
    };
    const auto readAlone = [&](qsizetype start, qsizetype e) {
        const bool same = (fresh[start] & kFreshStart) && (fresh[e] & kFreshEnd);
        if (e > start && !same) {
            const qsizetype from = out.commands.size();
            const ReadLimits before = budget.limits;
            budget.speculative = true;
            Reader line(out, s, e, nullptr, 0);
            line.pos = start;
            line.lines = true;
            line.script(false);
            for (qsizetype k = from; k < out.commands.size(); ++k)
                out.commands[k].aside = ShellCommand::Aside::line;
            kept.budget = kept.budget || budget.limits.budget;
            budget.limits = before;
            budget.limits.budget = kept.budget;
        }
    };
    for (qsizetype start = 0; start < n && !budget.spent();) {
        const qsizetype e = std::find(s + start, s + n, u'\n') - s;
        readAlone(start, e);
        if (continued(e)) {
            qsizetype joined = e;
            while (continued(joined) && !budget.spent())
                joined = std::find(s + joined + 1, s + n, u'\n') - s;
            readAlone(start, joined);
        }
        start = e + 1;
    }
    budget.speculative = speculative;
    budget.limits = kept;
    return out.result();
}

QList<ShellCommand> readOnceWith(QStringView text, const QString& home, ReadBudget& budget, Environment* env,
                                 bool conditional)
{
    budget.start(text.size(), home.size());
    outermost(budget, text);
    Output out(home, text.size(), budget, env);
    out.conditional = conditional ? 1 : 0;
    out.reserve(text, 1);
    Reader(out, text.utf16(), text.size(), nullptr, 0).script(false);
    return out.result();
}

} // namespace shell

using namespace shell;

namespace {
thread_local bool tSmallBudget = false;
thread_local const CallBudget* tCall = nullptr;
} // namespace

namespace shell {

ReadBudget::ReadBudget()
    : allowance(tCall ? CallBudget::shared() : std::make_shared<Allowance>(SmallBudget::on()))
{
}

} // namespace shell

CallBudget::CallBudget(qsizetype size, qsizetype homeSize) : m_was(tCall)
{
    m_allowance = tCall ? tCall->m_allowance : std::make_shared<Allowance>(SmallBudget::on());
    m_allowance->start(size, homeSize);
    tCall = this;
}

CallBudget::CallBudget(Handle shared) : m_allowance(std::move(shared)), m_was(tCall)
{
    tCall = m_allowance ? this : nullptr;
}

CallBudget::~CallBudget() { tCall = m_was; }

CallBudget::Handle CallBudget::shared() { return tCall ? tCall->m_allowance : nullptr; }

void CallBudget::noteSpentReading()
{
    if (tCall && tCall->m_allowance)
        tCall->m_allowance->failedClosed = true;
}

bool CallBudget::spentReadingNoted()
{
    return tCall && tCall->m_allowance && tCall->m_allowance->failedClosed.load(std::memory_order_relaxed);
}

CallBudget::Work CallBudget::work() const
{
    const Allowance& a = *m_allowance;
    Work w;
    w.wordsAllowed = a.wordsGiven;
    w.unitsAllowed = a.unitsGiven;
    w.scanAllowed = a.scansGiven;
    w.words = w.wordsAllowed - a.words;
    w.units = w.unitsAllowed - a.units;
    w.scanned = w.scanAllowed - a.scans;
    w.ranOut = a.ranOut;
    return w;
}

SmallBudget::SmallBudget() : m_was(tSmallBudget) { tSmallBudget = true; }
SmallBudget::~SmallBudget() { tSmallBudget = m_was; }
bool SmallBudget::on() { return tSmallBudget; }

QList<ShellCommand> readShell(QStringView text, const QString& home, ReadLimits* limits)
{
    ReadBudget budget;
    QList<ShellCommand> commands = readOnceWith(text, home, budget);
    if (limits)
        limits->add(budget.limits);
    return commands;
}

QList<ShellCommand> readShellEveryWay(QStringView text, const QString& home, ReadLimits* limits)
{
    ReadBudget budget;
    QList<ShellCommand> commands = readEveryWayWith(text, home, budget);
    if (limits)
        limits->add(budget.limits);
    return commands;
}

} // namespace ApprovalGate
