/*
 * Pure functions from the state passed in to what is shown: the trailing row, the streaming mark,
 * the status texts and the composer's content. They keep nothing between calls, so a caller has to
 * ask again whenever an argument changes.
 */
#include "ConversationRules.h"

namespace ConversationRules {

TrailingRow trailingRow(bool busy, bool hasStreamingBubble, bool hasSummary)
{
    // Busy with a streaming bubble passes both tests and ends at none, even with a summary set.
    if (busy && !hasStreamingBubble)
        return TrailingRow::working;
    if (hasSummary && !busy)
        return TrailingRow::summary;
    return TrailingRow::none;
}

bool isStreaming(const QString& messageId, const QString& streamingMessageId, bool busy)
{
    // Without the empty check, a message with no id would match when nothing is being streamed
    // into.
    return busy && !messageId.isEmpty() && messageId == streamingMessageId;
}

QString actingLabel(const std::optional<QString>& actionLabel)
{
    if (actionLabel && !actionLabel->isEmpty())
        return QStringLiteral("Trabalhando — ") + *actionLabel;
    return QStringLiteral("Trabalhando…");
}

QString runSummaryText(qint64 actions, qint64 seconds, bool failed)
{
    const QString status = failed ? QStringLiteral("Falhou") : QStringLiteral("Concluída");
    // Only exactly 1 is singular; 0 gives "0 ações".
    const QString noun = actions == 1 ? QStringLiteral("ação") : QStringLiteral("ações");
    return status + QStringLiteral(" · ") + QString::number(actions) + QLatin1Char(' ') + noun
        + QStringLiteral(" · ") + QString::number(seconds) + QLatin1Char('s');
}

bool canSend(const QString& input)
{
    // The same trimming as the model's send(): whitespace and line breaks.
    return !input.trimmed().isEmpty();
}

std::optional<QString> dictatedInput(bool recording, const QString& dictBase, const QString& transcript)
{
    if (!recording || transcript.isEmpty())
        return std::nullopt;
    if (dictBase.isEmpty())
        return transcript;
    // The whole transcript is joined afresh each time, so dictBase must not already contain it:
    // "Olá" and "mundo" give "Olá mundo".
    return dictBase + QLatin1Char(' ') + transcript;
}

} // namespace ConversationRules
