#include "ConversationRulesQml.h"

QString ConversationRulesQml::trailingRow(bool busy, bool hasStreamingBubble, bool hasSummary) const
{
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
    if (actionLabel.isValid() && !actionLabel.isNull())
        label = actionLabel.toString();
    return ConversationRules::actingLabel(label);
}

QVariant ConversationRulesQml::dictatedInput(bool recording, const QString& dictBase, const QString& transcript) const
{
    const auto text = ConversationRules::dictatedInput(recording, dictBase, transcript);
    return text ? QVariant(*text) : QVariant();
}
