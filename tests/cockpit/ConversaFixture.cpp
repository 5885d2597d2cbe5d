/*
 * Gives QML tests a dictation they steer themselves: toggle() and stop() only move the recording
 * state, and hear() supplies the transcript. The types are registered while the binary loads,
 * before any QML runs.
 */
#include "ChatScript.h"
#include "Dictation.h"

#include <QQmlEngine>

namespace {

// Our dictation interface's double: the test says what the microphone heard.
class ScriptedDictation : public Dictation
{
    Q_OBJECT

public:
    using Dictation::Dictation;

    void toggle() override
    {
        if (isRecording()) {
            stop();
            return;
        }
        // Clears the former transcript first, so it is already empty when recording turns on.
        setTranscript(QString());
        setRecording(true);
    }
    void stop() override { setRecording(false); }
    Q_INVOKABLE void hear(const QString& transcript) { setTranscript(transcript); }
};

void registerFixtures()
{
    registerChatScript();
    qmlRegisterType<ScriptedDictation>("Vusk.TestSupport", 1, 0, "ScriptedDictation");
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

#include "ConversaFixture.moc"
