#include "ContactsCapability.h"

#include "CapabilityError.h"
#include "MessagesFrequency.h"
#include "RpcRouterError.h"
#include "ToolResult.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString kNoPermission = QStringLiteral(
    "Permissão de Contatos não concedida — peça ao usuário para liberar em Permissões (escudo).");

QString trimBlanks(const QString& s)
{
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString joinedName(const VCardContact& c)
{
    QStringList parts;
    if (!c.givenName.isEmpty())
        parts << c.givenName;
    if (!c.familyName.isEmpty())
        parts << c.familyName;
    return parts.join(QLatin1Char(' '));
}

QString describe(const VCardContact& c)
{
    QString shown = joinedName(c);
    if (shown.isEmpty())
        shown = !c.nickname.isEmpty() ? c.nickname : c.organization;
    QStringList parts{QStringLiteral("• ") + (shown.isEmpty() ? QStringLiteral("(sem nome)") : shown)};
    if (!c.phoneNumbers.isEmpty())
        parts << QStringLiteral("tel: ") + c.phoneNumbers.join(QStringLiteral(", "));
    if (!c.emailAddresses.isEmpty())
        parts << QStringLiteral("email: ") + c.emailAddresses.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

qint64 score(const VCardContact& c, const QList<MessagesFrequency::Handle>& handles)
{
    QSet<QString> keys;
    for (const QString& phone : c.phoneNumbers)
        keys.insert(ContactsCapability::normalize(phone));
    for (const QString& mail : c.emailAddresses)
        keys.insert(mail.toLower());
    qint64 total = 0;
    for (const auto& h : handles)
        if (keys.contains(ContactsCapability::normalize(h.handle)))
            total += h.count;
    return total;
}

} // namespace

ContactsCapability::ContactsCapability(QString addressBooks) : m_store(std::move(addressBooks)) {}

ContactsCapability::~ContactsCapability() = default;

QCoro::Task<QJsonObject> ContactsCapability::handle(QString op, QJsonObject params)
{
    if (op == QLatin1String("search"))
        co_return search(params);
    if (op == QLatin1String("frequent"))
        co_return frequent(params);
    throw RpcRouterError::methodNotFound(QStringLiteral("contacts.") + op);
}

QString ContactsCapability::normalize(const QString& address)
{
    const QString lower = address.toLower();
    if (lower.contains(QLatin1Char('@'))) {
        QString out;
        for (QChar c : lower)
            if (!c.isSpace())
                out += c;
        return out;
    }
    QString digits;
    for (QChar c : lower)
        if (c.isNumber())
            digits += c;
    return digits.right(11);
}

QJsonObject ContactsCapability::search(const QJsonObject& params)
{
    if (!m_store.isReadable())
        return ToolResult::text(kNoPermission);
    const QJsonValue v = params.value(QStringLiteral("name"));
    const QString name = v.isString() ? trimBlanks(v.toString()) : QString();
    if (name.isEmpty())
        throw CapabilityError::failed(QStringLiteral("contacts.search: 'name' é obrigatório."));

    QList<VCardContact> contacts = m_store.contactsMatchingName(name);
    if (contacts.isEmpty())
        return ToolResult::text(QStringLiteral("Nenhum contato encontrado para \"") + name +
                                QStringLiteral("\"."));

    const auto handles = MessagesFrequency::topHandles(200);
    QList<std::pair<qint64, VCardContact>> ranked;
    for (const VCardContact& c : contacts)
        ranked.append({score(c, handles), c});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    QStringList lines;
    for (qsizetype i = 0; i < ranked.size() && i < 10; ++i)
        lines << describe(ranked[i].second);
    return ToolResult::text(lines.join(QLatin1Char('\n')));
}

QJsonObject ContactsCapability::frequent(const QJsonObject& params)
{
    qint64 limit = 12;
    const QJsonValue v = params.value(QStringLiteral("limit"));
    if (v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && std::abs(v.toDouble()) < 9.2e18)
        limit = qint64(v.toDouble());
    const auto handles = MessagesFrequency::topHandles(limit);
    if (handles.isEmpty())
        return ToolResult::text(QStringLiteral("Não consegui ler o histórico de conversas (precisa de Acesso "
                                               "Total ao Disco em Permissões). ") +
                                QStringLiteral("Use contacts.search pelo nome."));
    QStringList lines;
    for (const auto& h : handles)
        lines << QStringLiteral("• ") + resolveName(h.handle).value_or(h.handle) + QStringLiteral(" — ") +
                     h.handle + QStringLiteral(" · ") + QString::number(h.count) +
                     QStringLiteral(" mensagens");
    return ToolResult::text(QStringLiteral("Contatos mais frequentes (Mensagens):\n") +
                            lines.join(QLatin1Char('\n')));
}

std::optional<QString> ContactsCapability::resolveName(const QString& handle) const
{
    if (!m_store.isReadable())
        return std::nullopt;
    const bool email = handle.contains(QLatin1Char('@'));
    const QString key = normalize(handle);
    for (const VCardContact& c : m_store.allContacts()) {
        const QStringList& addresses = email ? c.emailAddresses : c.phoneNumbers;
        const bool match = std::any_of(addresses.begin(), addresses.end(), [&](const QString& a) {
            return email ? a.compare(handle, Qt::CaseInsensitive) == 0
                         : (!key.isEmpty() && normalize(a) == key);
        });
        if (match) {
            const QString name = joinedName(c);
            return name.isEmpty() ? std::nullopt : std::optional(name);
        }
    }
    return std::nullopt;
}
