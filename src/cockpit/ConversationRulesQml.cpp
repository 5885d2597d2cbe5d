/*
 * Carries the conversation rules over to QML by turning enums into strings and optionals into
 * values that may be undefined. It also flattens item models into plain lists and maps. Those are
 * copies made at the time of the call, so a view has to call again after the model changes.
 */
#include "ConversationRulesQml.h"

#include "LongText.h"

QString ConversationRulesQml::trailingRow(bool busy, bool hasStreamingBubble, bool hasSummary) const
{
    // There is no default case, so a compiler that warns about switches can point out an
    // enumerator added later; until it is handled, it reads as "none".
    switch (ConversationRules::trailingRow(busy, hasStreamingBubble, hasSummary)) {
    case ConversationRules::TrailingRow::working:
        return QStringLiteral("working");
    case ConversationRules::TrailingRow::summary:
        return QStringLiteral("summary");
    case ConversationRules::TrailingRow::none:
        break;
    }
    return QStringLiteral("none");
}

QString ConversationRulesQml::actingLabel(const QVariant& actionLabel) const
{
    std::optional<QString> label;
    // Undefined arrives as an invalid variant and null as a null one. Both leave the optional
    // empty, which selects the label without an action.
    if (actionLabel.isValid() && !actionLabel.isNull())
        label = actionLabel.toString();
    return ConversationRules::actingLabel(label);
}

QVariant ConversationRulesQml::dictatedInput(bool recording, const QString& dictBase,
                                             const QString& transcript) const
{
    const auto text = ConversationRules::dictatedInput(recording, dictBase, transcript);
    // An invalid QVariant reaches QML as undefined, which keeps "leave the composer alone"
    // distinct from an empty text.
    return text ? QVariant(*text) : QVariant();
}

QVariantList ConversationRulesQml::rowsOf(QAbstractItemModel* model) const
{
    QVariantList rows;
    if (!model)
        return rows;
    const QHash<int, QByteArray> names = model->roleNames();
    const int count = model->rowCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        // Only column 0 of the top-level rows is read.
        const QModelIndex index = model->index(row, 0);
        QVariantMap values;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            values.insert(QString::fromUtf8(it.value()), index.data(it.key()));
        rows.append(values);
    }
    return rows;
}

QVariantMap ConversationRulesQml::planRows(QAbstractItemModel* plan) const
{
    QVariantList rows;
    qsizetype hidden = 0;
    if (plan) {
        const QHash<int, QByteArray> names = plan->roleNames();
        // Roles are found by name rather than number, so any model that exposes "text" and
        // "status" will do.
        const int textRole = names.key("text", -1);
        const int statusRole = names.key("status", -1);
        const int count = plan->rowCount();
        // Rows past the limit are counted but never read: with a limit of 5, a plan of 8 would
        // give 5 rows and hidden 3.
        const int shown = int(std::min<qsizetype>(count, LongText::planItems));
        hidden = count - shown;
        rows.reserve(shown);
        for (int row = 0; row < shown; ++row) {
            const QModelIndex index = plan->index(row, 0);
            const LongText::Head text =
                LongText::head(index.data(textRole).toString(), LongText::planItemChars);
            rows.append(QVariantMap{{QStringLiteral("text"), text.shown},
                                    {QStringLiteral("status"), index.data(statusRole).toString()},
                                    {QStringLiteral("omitted"), qint64(text.omitted)}});
        }
    }
    // A null plan yields the same shape, with no rows and hidden 0, so the view needs no special
    // case.
    return {{QStringLiteral("rows"), rows}, {QStringLiteral("hidden"), qint64(hidden)}};
}
