#include "SystemPrompt.h"

const QString& SystemPrompt::text()
{
    static const QString prompt = QStringLiteral("Você é Vandrelis.");
    return prompt;
}
