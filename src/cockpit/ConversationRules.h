#pragma once

#include <QString>

#include <optional>

// What the conversation column shows, derived from the model's state. Plain functions so that
// the views bind to exactly what the tables test.
namespace ConversationRules {

// The row after the last message.
enum class TrailingRow { none, working, summary };

// The working row while busy with no streaming text; else the summary when one is set and the
// agent is idle; else nothing.
TrailingRow trailingRow(bool busy, bool hasStreamingBubble, bool hasSummary);

// A message is drawn streaming only while it is the one streamed into and the agent is busy.
bool isStreaming(const QString& messageId, const QString& streamingMessageId, bool busy);

// "Trabalhando — <label>" when a label is present and not empty (blanks count), else "Trabalhando…".
QString actingLabel(const std::optional<QString>& actionLabel);

// "Concluída · 1 ação · 42s", "Falhou · 3 ações · 7s".
QString runSummaryText(qint64 actions, qint64 seconds, bool failed);

// The composer sends only when it holds something besides whitespace and line breaks.
bool canSend(const QString& input);

// The composer text after a dictation transcript changed, or nothing when it must stay as it is
// (not recording, or an empty transcript).
std::optional<QString> dictatedInput(bool recording, const QString& dictBase, const QString& transcript);

} // namespace ConversationRules
