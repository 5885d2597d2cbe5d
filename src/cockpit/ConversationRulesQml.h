#pragma once

#include "ConversationRules.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The conversation column's derivations for its views.
class ConversationRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationRules)
    QML_SINGLETON

public:
    using QObject::QObject;

    // "none", "working" or "summary".
    Q_INVOKABLE QString trailingRow(bool busy, bool hasStreamingBubble, bool hasSummary) const;
    Q_INVOKABLE bool isStreaming(const QString& messageId, const QString& streamingMessageId, bool busy) const
    {
        return ConversationRules::isStreaming(messageId, streamingMessageId, busy);
    }
    // actionLabel: a text, or undefined/null when absent.
    Q_INVOKABLE QString actingLabel(const QVariant& actionLabel) const;
    Q_INVOKABLE QString runSummaryText(qint64 actions, qint64 seconds, bool failed) const
    {
        return ConversationRules::runSummaryText(actions, seconds, failed);
    }
    Q_INVOKABLE bool canSend(const QString& input) const { return ConversationRules::canSend(input); }
    // The new composer text, or undefined when the composer stays as it is.
    Q_INVOKABLE QVariant dictatedInput(bool recording, const QString& dictBase,
                                       const QString& transcript) const;
    // Every row of a list model as a map of role name to value, read now.
    Q_INVOKABLE QVariantList rowsOf(QAbstractItemModel* model) const;
    // The plan as the column shows it: { rows: [{ text, status, omitted }], hidden }, at most
    // LongText::planItems rows, each text cut to LongText::planItemChars (omitted: the characters
    // cut), hidden: the items past the last row.
    Q_INVOKABLE QVariantMap planRows(QAbstractItemModel* plan) const;
};
