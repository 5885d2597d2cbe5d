/*
 * Sorts capability calls by whether they can be undone, keeps the recent ones in memory and blocks
 * a quick repeat of an irreversible one. A call first goes through tryReserve(), which checks both
 * the keys in flight and the recorded entries. Its Reservation must live until record() has stored
 * the outcome, or an identical call could pass in between. Later observe() marks entries as
 * settled, which lifts the block. The check and record() share hash(), since entries are matched
 * by method and hash.
 */
#include "EffectLedger.h"

#include "DataFolder.h"
#include "JsonLine.h"
#include "PolicyEngine.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUuid>

using namespace Qt::StringLiterals;

QString reversibilityText(Reversibility r)
{
    switch (r) {
    case Reversibility::ReadOnly:
        return u"readOnly"_s;
    case Reversibility::Recoverable:
        return u"recoverable"_s;
    case Reversibility::Irreversible:
        break;
    }
    return u"irreversible"_s;
}

EffectLedger::Reservation::Reservation(EffectLedger* ledger, QString key)
    : m_ledger(ledger), m_key(std::move(key))
{
    m_ledger->m_inFlight.insert(m_key);
}

// Takes the ledger pointer away from the source, so that only the last holder removes the key.
// tryReserve() needs this: the temporary it moves into the optional is destroyed at once and must
// not free the key.
EffectLedger::Reservation::Reservation(Reservation&& other) noexcept
    : m_ledger(std::exchange(other.m_ledger, nullptr)), m_key(std::move(other.m_key))
{
}

EffectLedger::Reservation::~Reservation()
{
    if (m_ledger)
        m_ledger->m_inFlight.remove(m_key);
}

EffectLedger& EffectLedger::shared()
{
    static EffectLedger instance;
    return instance;
}

EffectLedger::EffectLedger() = default;

namespace {

// A missing confirm, or one that boolParam() cannot read, counts as not confirmed.
bool confirmed(const QJsonObject& params)
{
    return PolicyEngine::boolParam(params, u"confirm"_s).value_or(false);
}

bool onHost(const QJsonObject& params)
{
    const QJsonValue mode = params.value(u"mode"_s);
    return mode.isString() && mode.toString() == u"host"_s;
}

// The methods that can act irreversibly, when they do, and the parameters each one reads to decide
// what it acts on. The duplicate guard compares only these: a parameter the method ignores must not
// make a repeat look like a new action.
struct IrreversibleMethod
{
    QString method;
    bool (*irreversible)(const QJsonObject& params);
    QStringList reads;
};

// The predicates look at confirm and mode, but neither is among the parameters listed as read, so
// changing them does not change the hash of a call.
const QList<IrreversibleMethod>& irreversibleMethods()
{
    static const QList<IrreversibleMethod> methods{
        {u"calendar.delete"_s, [](const QJsonObject&) { return true; }, {u"id"_s}},
        {u"applescript.run"_s, confirmed, {u"script"_s}},
        {u"shell.exec"_s, [](const QJsonObject& p) { return onHost(p) && confirmed(p); }, {u"command"_s}},
    };
    return methods;
}

// The pointer stays valid, as it leads into a static list that is never changed.
const IrreversibleMethod* irreversibleMethod(const QString& method)
{
    for (const IrreversibleMethod& m : irreversibleMethods())
        if (m.method == method)
            return &m;
    return nullptr;
}

} // namespace

Reversibility EffectLedger::reversibility(const QString& method, const QJsonObject& params)
{
    static const QSet<QString> readOnly{
        u"computer.screenshot"_s, u"computer.zoom"_s,     u"computer.cursor_position"_s,
        u"computer.wait"_s,       u"ax.snapshot"_s,       u"apps.frontmost"_s,
        u"apps.list"_s,           u"apps.windows"_s,      u"schedule.list"_s,
        u"contacts.search"_s,     u"contacts.frequent"_s, u"calendar.list"_s,
        u"calendar.calendars"_s};
    if (readOnly.contains(method))
        return Reversibility::ReadOnly;
    // A method outside the table counts as recoverable, and so does a listed one whose predicate
    // fails, such as shell.exec outside the host.
    const IrreversibleMethod* m = irreversibleMethod(method);
    return m && m->irreversible(params) ? Reversibility::Irreversible : Reversibility::Recoverable;
}

bool EffectLedger::isObservation(const QString& method)
{
    return method == u"computer.screenshot"_s || method == u"computer.zoom"_s || method == u"ax.snapshot"_s;
}

// Gives 16 hex digits, the first 8 bytes of the SHA-256. For shell.exec with command "ls", mode
// "host" and confirm true, the hashed text is shell.exec|{"command":"ls"}. An absent parameter
// stays absent, so it differs from one that is null.
QString EffectLedger::hash(const QString& method, const QJsonObject& params)
{
    QJsonObject read = params;
    if (const IrreversibleMethod* m = irreversibleMethod(method)) {
        read = {};
        for (const QString& key : m->reads)
            if (params.contains(key))
                read.insert(key, params.value(key));
    }
    // QJsonObject keeps its keys sorted at every level, so the compact form is canonical.
    QByteArray text = method.toUtf8() + '|' + QJsonDocument(read).toJson(QJsonDocument::Compact);
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

void EffectLedger::observe(quint64 seenCount)
{
    // m_recent holds the last of the m_recordedCount entries ever recorded, oldest first.
    const quint64 firstKept = m_recordedCount - quint64(m_recent.size());
    // With 305 recorded and 300 kept, firstKept is 5, so a seenCount of 7 settles the entries at
    // index 0 and 1 and leaves the later ones blocking.
    for (qsizetype i = 0; i < m_recent.size() && firstKept + quint64(i) < seenCount; ++i)
        m_recent[i].settled = true;
}

bool EffectLedger::isBlockedDuplicate(const QString& method, const QJsonObject& params) const
{
    const QString h = hash(method, params);
    const QDateTime cutoff = now().addMSecs(qint64(-kDupWindowSeconds * 1000));
    // The reversibility tested is that of the recorded entry, not of the new call. An entry
    // exactly 120 s old still blocks.
    for (const EffectEntry& e : m_recent)
        if (e.method == method && e.argsHash == h && e.reversibility == Reversibility::Irreversible &&
            !e.settled && e.ts >= cutoff)
            return true;
    return false;
}

std::optional<EffectLedger::Reservation> EffectLedger::tryReserve(const QString& method,
                                                                  const QJsonObject& params)
{
    const QString key = method + u'|' + hash(method, params);
    if (m_inFlight.contains(key) || isBlockedDuplicate(method, params))
        return std::nullopt;
    return Reservation(this, key);
}

void EffectLedger::record(const QString& method, const QJsonObject& params, Reversibility reversibility,
                          const QString& session)
{
    if (reversibility == Reversibility::ReadOnly)
        return;
    EffectEntry entry{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                      now(),
                      method,
                      hash(method, params),
                      reversibility,
                      session,
                      false};
    m_recent.append(entry);
    // Goes up even when old entries are dropped below, because observe() derives the position of
    // the kept entries from it.
    ++m_recordedCount;
    if (m_recent.size() > kMaxRecent)
        m_recent.remove(0, m_recent.size() - kMaxRecent);
    append(entry);
}

// Newest first; a limit of zero or less gives an empty list.
QList<EffectEntry> EffectLedger::recentEffects(int limit) const
{
    QList<EffectEntry> out;
    for (qsizetype i = m_recent.size() - 1; i >= 0 && out.size() < limit; --i)
        out.append(m_recent.at(i));
    return out;
}

QString EffectLedger::filePath()
{
    return DataFolder::ensure().value_or(DataFolder::path()) + u"/effects.jsonl"_s;
}

void EffectLedger::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void EffectLedger::resetForTesting()
{
    m_recent.clear();
    m_inFlight.clear();
    m_recordedCount = 0;
}

QDateTime EffectLedger::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void EffectLedger::append(const EffectEntry& e)
{
    // Keys are added in sorted order, as JsonLine requires. The settled value is false here, since
    // record() writes the line before any observe() can reach the entry; a later settling changes
    // only the memory.
    const QByteArray line = JsonLine()
                                .add("argsHash"_L1, e.argsHash)
                                .add("id"_L1, e.id)
                                .add("method"_L1, e.method)
                                .add("reversibility"_L1, reversibilityText(e.reversibility))
                                .add("session"_L1, e.session)
                                .add("settled"_L1, e.settled)
                                .addIsoTime("ts"_L1, e.ts)
                                .line();
    DataFolder::appendPrivate(u"effects.jsonl"_s, line);
}
