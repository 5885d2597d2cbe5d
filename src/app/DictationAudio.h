#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSource;
class QIODevice;

// A microphone as dictation sees it: it starts or refuses, then hands over raw PCM in its own
// format, on the thread that owns it, until it is stopped or fails.
class DictationAudioInput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False when there is no input or it cannot start; nothing is delivered then.
    virtual bool start() = 0;
    // Harmless when not started; nothing is delivered afterwards.
    virtual void stop() = 0;
    // The format of what audio() carries; valid once start() succeeded.
    virtual QAudioFormat format() const = 0;

Q_SIGNALS:
    void audio(const QByteArray& pcm);
    // The input broke down while capturing (device gone, stream error).
    void failed();
};

// The real microphone: a QAudioSource on the input with the given id, or the default input.
class MicrophoneInput : public DictationAudioInput
{
    Q_OBJECT

public:
    explicit MicrophoneInput(const QByteArray& deviceId = QByteArray(), QObject* parent = nullptr);
    ~MicrophoneInput() override;

    bool start() override;
    void stop() override;
    QAudioFormat format() const override { return m_format; }

    // Whether the session offers any audio input at all.
    static bool anyInput();

private:
    void drain();

    QByteArray m_deviceId;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
};

namespace DictationPcm {

// Samples of `pcm` (in `format`, interleaved) as mono 16-bit, channels averaged. An unknown
// sample format gives nothing.
QByteArray toMono16(const QByteArray& pcm, const QAudioFormat& format);
// Root mean square of mono 16-bit samples, 0..1 of full scale.
double rms(const QByteArray& mono16);
// A complete WAV file (RIFF, PCM 16-bit mono) holding `mono16`.
QByteArray wav(const QByteArray& mono16, int sampleRate);

} // namespace DictationPcm
