#pragma once

#include <QString>

// The instructions the app adds to the engine's own: who the agent is and how it works on this
// computer. Every engine gets the same text.
namespace SystemPrompt {

const QString& text();

} // namespace SystemPrompt
