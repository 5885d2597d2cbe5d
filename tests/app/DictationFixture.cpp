#include "ChatScript.h"
#include "RecordedInput.h"
#include "SpeechDictation.h"
#include "SttServer.h"

#include <QQmlEngine>

namespace {

// The real dictation over the recorded microphone and the scripted transcription service, for
// the views' tests: the test says what the microphone hears and what the service answers.
class DictationRig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SpeechDictation* dictation READ dictation CONSTANT)
    Q_PROPERTY(QStringList answers READ answers WRITE setAnswers)

public:
    explicit DictationRig(QObject* parent = nullptr) : QObject(parent)
    {
        m_pcm = RecordedInput::loadWav(QStringLiteral(VUSK_TEST_SOURCE_DIR "/fixtures/ditado.wav"), &m_format);
        SpeechServiceConfig config;
        config.baseUrl = QUrl(m_server.baseUrl());
        m_dictation = new SpeechDictation(config, [this](const SpeechServiceConfig&) {
            auto input = std::make_unique<RecordedInput>(m_pcm, m_format, &m_counters);
            m_input = input.get();
            return std::unique_ptr<DictationAudioInput>(std::move(input));
        }, this);
    }

    SpeechDictation* dictation() const { return m_dictation; }
    QStringList answers() const { return m_answers; }
    void setAnswers(const QStringList& answers)
    {
        m_answers = answers;
        m_server.script.clear();
        for (const QString& a : answers)
            m_server.script.append({200, a});
    }

    Q_INVOKABLE int requests() const { return int(m_server.requests.size()); }
    Q_INVOKABLE void feed(int ms)
    {
        if (m_input)
            m_input->feed(ms);
    }
    Q_INVOKABLE void feedSilence(int ms)
    {
        if (m_input)
            m_input->feedSilence(ms);
    }

private:
    SttServer m_server;
    RecordedInput::Counters m_counters;
    QPointer<RecordedInput> m_input;
    QByteArray m_pcm;
    QAudioFormat m_format;
    QStringList m_answers;
    SpeechDictation* m_dictation = nullptr;
};

void registerFixtures()
{
    registerChatScript();
    qmlRegisterType<DictationRig>("Vusk.DictationFixtures", 1, 0, "DictationRig");
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

#include "DictationFixture.moc"
