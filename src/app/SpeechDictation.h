#pragma once

#include "Dictation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class DictationAudioInput;
class QNetworkAccessManager;
class QNetworkReply;

// Where dictated audio is transcribed: a service speaking the usual /v1/audio/transcriptions API.
struct SpeechServiceConfig
{
    // Empty or not http(s): there is no service, and dictation is unavailable.
    QUrl baseUrl;
    QString model = QStringLiteral("whisper-1");
    QString language = QStringLiteral("pt");
    // Read at each start. A token only ever goes to an https or loopback address.
    std::function<std::optional<QString>()> token;
    // The service refuses anyone without a token (the account's own host): a start without one
    // that may be sent there is refused before any audio is taken.
    bool tokenRequired = false;
    // The input's id as the audio system names it; empty for the default input.
    QByteArray inputDeviceId;
    // Audio time between partial requests, and the quiet after speech that ends the dictation.
    int partialIntervalMs = 1500;
    int pauseMs = 1500;
    // Speech that goes on this long ends as at a pause: every request carries all of it again.
    int maxMs = 120000;
    // The longest wait for one answer, however steadily it trickles in.
    int answerTimeoutMs = 60000;
    // The level (RMS, 0..1 of full scale) above which a stretch of audio counts as speech.
    double speechLevel = 0.015;

    // VUSK_STT_URL (model from VUSK_STT_MODEL) when set, with the signed-in token only when it is
    // the account's own API host; otherwise the account's API host with the signed-in token.
    static SpeechServiceConfig fromEnvironment();
    bool configured() const;
    QUrl transcriptionsUrl() const;
};

// Dictation in Brazilian Portuguese: the microphone's audio so far is sent to the transcription
// service about every 1.5 s while the user speaks, each answer replacing the transcript; a pause
// after speech sends all of it once more for the final text and ends the dictation.
class SpeechDictation : public Dictation
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY unavailableChanged)

public:
    using InputFactory = std::function<std::unique_ptr<DictationAudioInput>(const SpeechServiceConfig&)>;

    // With defaultConfig() and the real microphone.
    explicit SpeechDictation(QObject* parent = nullptr);
    SpeechDictation(SpeechServiceConfig config, InputFactory inputs, QObject* parent = nullptr);
    ~SpeechDictation() override;

    // Set once at start-up; until then the environment decides.
    static void setDefaultConfig(const SpeechServiceConfig& config);
    static SpeechServiceConfig defaultConfig();
    // Whether a transcription service is configured at all (the "speech" permission check).
    static bool serviceConfigured();

    bool unavailable() const { return m_unavailable; }

    void toggle() override;
    void stop() override;

Q_SIGNALS:
    void unavailableChanged();

private:
    enum class State { Idle, Asking, Capturing };

    void start();
    void ask(quint64 attempt);
    void onAudio(const QByteArray& pcm);
    void finishSpeech();
    void maybeSendPartial();
    void send(bool final);
    void onReply(QNetworkReply* reply);
    void dropAnswer(QNetworkReply* reply);
    void markUnavailable();
    void closeInput();
    void abortReply();
    void teardown();

    SpeechServiceConfig m_config;
    InputFactory m_inputs;
    QNetworkAccessManager* m_network = nullptr;

    State m_state = State::Idle;
    bool m_unavailable = false;
    // Bumped by every start and stop, so that a start still asking is dropped by a later stop.
    quint64 m_attempt = 0;
    std::optional<QString> m_token;

    DictationAudioInput* m_input = nullptr;
    int m_sampleRate = 0;
    QByteArray m_pcm; // mono 16-bit, all of this dictation
    QByteArray m_carry; // the start of a frame that the input's last buffer cut off
    bool m_heardSpeech = false;
    qint64 m_quietFrames = 0;
    bool m_audioEnded = false; // the pause came; waiting for the final answer

    QNetworkReply* m_reply = nullptr;
    qsizetype m_replyCovers = 0;
    bool m_replyFinal = false;
    qsizetype m_sentBytes = 0;
    qsizetype m_appliedBytes = -1;
};
