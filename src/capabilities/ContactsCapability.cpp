#include "ContactsCapability.h"
#include "TextCut.h"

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
    const QString name = v.isString() ? TextCut::trimBlanks(v.toString()) : QString();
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
    // Any whole number counts; the query takes a 32-bit limit, so larger ones are clamped to it.
    if (const double d = v.toDouble(); v.isDouble() && d == std::floor(d))
        limit = qint64(std::clamp(d, -2147483648.0, 2147483647.0));
    const auto handles = MessagesFrequency::topHandles(limit);
    if (handles.isEmpty())
        return ToolResult::text(QStringLiteral("Não consegui ler o histórico de conversas (precisa de Acesso "
                                               "Total ao Disco em Permissões). ") +
                                QStringLiteral("Use contacts.search pelo nome."));
    // The address books are read once for the whole list, not once per address.
    const QList<VCardContact> contacts = m_store.isReadable() ? m_store.allContacts() : QList<VCardContact>();
    QStringList lines;
    for (const auto& h : handles)
        lines << QStringLiteral("• ") + resolveName(h.handle, contacts).value_or(h.handle) +
                     QStringLiteral(" — ") + h.handle + QStringLiteral(" · ") + QString::number(h.count) +
                     QStringLiteral(" mensagens");
    return ToolResult::text(QStringLiteral("Contatos mais frequentes (Mensagens):\n") +
                            lines.join(QLatin1Char('\n')));
}

std::optional<QString> ContactsCapability::resolveName(const QString& handle,
                                                       const QList<VCardContact>& contacts) const
{
    const bool email = handle.contains(QLatin1Char('@'));
    const QString key = normalize(handle);
    for (const VCardContact& c : contacts) {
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
