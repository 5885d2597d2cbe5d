#include "DictationAudio.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

MicrophoneInput::MicrophoneInput(const QByteArray& deviceId, QObject* parent)
    : DictationAudioInput(parent), m_deviceId(deviceId)
{
}

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

bool MicrophoneInput::anyInput()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

bool MicrophoneInput::start()
{
    if (m_source)
        return true;
    QAudioDevice device;
    if (!m_deviceId.isEmpty()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice& d : inputs) {
            if (d.id() == m_deviceId)
                device = d;
        }
    } else {
        device = QMediaDevices::defaultAudioInput();
    }
    if (device.isNull())
        return false;

    // Speech needs no more than 16 kHz mono; it keeps the uploads small. Any other format the
    // device prefers is converted as it arrives.
    QAudioFormat wanted;
    wanted.setSampleRate(16000);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    m_format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    if (!m_format.isValid())
        return false;

    m_source = std::make_unique<QAudioSource>(device, m_format);
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_io = nullptr;
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, &MicrophoneInput::drain);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            Q_EMIT failed();
    });
    return true;
}

void MicrophoneInput::stop()
{
    if (!m_source)
        return;
    if (m_io)
        disconnect(m_io, nullptr, this, nullptr);
    disconnect(m_source.get(), nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_io = nullptr;
}

void MicrophoneInput::drain()
{
    if (!m_io)
        return;
    const QByteArray pcm = m_io->readAll();
    if (!pcm.isEmpty())
        Q_EMIT audio(pcm);
}

namespace DictationPcm {

QByteArray toMono16(const QByteArray& pcm, const QAudioFormat& format)
{
    const int channels = format.channelCount();
    const int bytes = format.bytesPerSample();
    if (channels < 1 || bytes < 1)
        return {};
    const qsizetype frames = pcm.size() / (qsizetype(channels) * bytes);
    if (channels == 1 && format.sampleFormat() == QAudioFormat::Int16)
        return pcm.left(frames * 2);
    QByteArray out(frames * 2, Qt::Uninitialized);
    const char* in = pcm.constData();
    char* o = out.data();
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char* s = in + (f * channels + c) * bytes;
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                sum += (int(quint8(*s)) - 128) / 128.0;
                break;
            case QAudioFormat::Int16:
                sum += qFromLittleEndian<qint16>(s) / 32768.0;
                break;
            case QAudioFormat::Int32:
                sum += qFromLittleEndian<qint32>(s) / 2147483648.0;
                break;
            case QAudioFormat::Float: {
                const quint32 raw = qFromLittleEndian<quint32>(s);
                float v;
                std::memcpy(&v, &raw, sizeof v);
                sum += std::isfinite(v) ? double(v) : 0.0;
                break;
            }
            default:
                return {};
            }
        }
        const double v = std::clamp(sum / channels, -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767.0)), o + f * 2);
    }
    return out;
}

double rms(const QByteArray& mono16)
{
    const qsizetype n = mono16.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double v = qFromLittleEndian<qint16>(mono16.constData() + i * 2) / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(n));
}

QByteArray wav(const QByteArray& mono16, int sampleRate)
{
    const quint32 dataSize = quint32(mono16.size() & ~qsizetype(1));
    QByteArray out(44, Qt::Uninitialized);
    char* h = out.data();
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataSize, h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20); // PCM
    qToLittleEndian<quint16>(1, h + 22); // mono
    qToLittleEndian<quint32>(quint32(sampleRate), h + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, h + 40);
    out.append(mono16.constData(), dataSize);
    return out;
}

} // namespace DictationPcm
