// The shell reader's entry points: one text read as bash reads it, within one budget shared by
// nested readings, each command followed by the scripts it hands to a shell (ShellNested.cpp).
#include "ShellGit.h"
#include "ShellNested.h"

#include <algorithm>
#include <utility>

namespace ApprovalGate {

namespace shell {

namespace {

// The first reading on a budget reads the outermost text: every place is its own there.
void outermost(ReadBudget& budget, QStringView text)
{
    // A reading nested in another finds scripts above zero and keeps the top text and placement
    // set for the outermost one.
    if (budget.scripts > 0)
        return;
    budget.top = text;
    budget.placement = Placement();
}

} // namespace

bool TextSet::contains(const QString& text) const
{
    // Only one of the two containers holds texts at a time, so a filled hash set settles the
    // answer alone; otherwise the list's sorted order allows a binary search.
    if (!m_many.isEmpty())
        return m_many.contains(text);
    return std::binary_search(m_few.cbegin(), m_few.cend(), text);
}

void TextSet::insert(const QString& text)
{
    if (!m_many.isEmpty()) {
        m_many.insert(text);
        return;
    }
    const auto at = std::lower_bound(m_few.begin(), m_few.end(), text);
    if (at != m_few.end() && *at == text)
        return;
    // Inserting at the lower bound keeps the list sorted, which contains() and the comparison of
    // two lists rely on.
    if (m_few.size() < kFew) {
        m_few.insert(at, text);
        return;
    }
    // With kFew at 32, the 33rd distinct text moves all of them into the hash set. The list must
    // be emptied afterwards, as size() and contains() look at one container only; the set stays in
    // this form until clear().
    m_many = QSet<QString>(m_few.cbegin(), m_few.cend());
    m_many.insert(text);
    m_few.clear();
}

void TextSet::clear()
{
    m_few.clear();
    m_many.clear();
}

TextSet TextSet::united(const TextSet& other) const
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return other;
    TextSet all = *this;
    if (other.m_many.isEmpty()) {
        for (const QString& text : other.m_few)
            all.insert(text);
    } else {
        for (const QString& text : other.m_many)
            all.insert(text);
    }
    return all;
}

bool operator==(const TextSet& a, const TextSet& b)
{
    // Each text is held once, so with equal sizes it is enough that every text of one set is found
    // in the other.
    if (a.size() != b.size())
        return false;
    if (a.m_many.isEmpty() && b.m_many.isEmpty())
        return a.m_few == b.m_few;
    const TextSet& many = a.m_many.isEmpty() ? b : a;
    const TextSet& other = a.m_many.isEmpty() ? a : b;
    const auto held = [&](const QString& text) { return many.m_many.contains(text); };
    return other.m_many.isEmpty() ? std::all_of(other.m_few.cbegin(), other.m_few.cend(), held)
                                  : std::all_of(other.m_many.cbegin(), other.m_many.cend(), held);
}

QList<ShellCommand> readWith(QStringView text, const QString& home, ReadBudget& budget, Environment* env,
                             bool conditional)
{
    budget.start(text.size(), home.size());
    outermost(budget, text);
    Output out(home, text.size(), budget, env);
    out.conditional = conditional ? 1 : 0;
    out.reserve(text);
    // The Reader is a temporary: its destructor joins the constructs the text left open before
    // result() moves the commands out.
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

// Inside a CallBudget on this thread, every budget draws on that call's allowance; outside one,
// each gets its own.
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

// A null handle hides any call around it: until this object ends, new budgets on the thread get
// allowances of their own.
CallBudget::CallBudget(Handle shared) : m_allowance(std::move(shared)), m_was(tCall)
{
    tCall = m_allowance ? this : nullptr;
}

CallBudget::~CallBudget()
{
    // Restoring the previous call requires that these objects end in the reverse order of their
    // making, as scopes do. The last git reading is forgotten only once no call is left on the
    // thread.
    tCall = m_was;
    if (!tCall)
        forgetLastGitRead();
}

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
    // The allowance counts down, so what was used is what was given less what remains: 1000 given
    // and 400 left make 600.
    w.words = w.wordsAllowed - a.words;
    w.units = w.unitsAllowed - a.units;
    w.scanned = w.scanAllowed - a.scans;
    w.ranOut = a.ranOut;
    return w;
}

// The flag is looked at when an allowance is made, so one made earlier keeps its size.
SmallBudget::SmallBudget() : m_was(tSmallBudget) { tSmallBudget = true; }
SmallBudget::~SmallBudget() { tSmallBudget = m_was; }
bool SmallBudget::on() { return tSmallBudget; }

QList<ShellCommand> readShell(QStringView text, const QString& home, ReadLimits* limits)
{
    ReadBudget budget;
    QList<ShellCommand> commands = readWith(text, home, budget);
    if (limits)
        limits->add(budget.limits);
    return commands;
}

} // namespace ApprovalGate
