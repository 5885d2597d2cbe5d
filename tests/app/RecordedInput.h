#pragma once

#include "DictationAudio.h"

#include <QFile>
#include <QtEndian>

// A microphone played from a WAV file (16-bit PCM): each feed hands over the next stretch of the
// recording in 100 ms buffers, going round again at its end.
class RecordedInput : public DictationAudioInput
{
public:
    struct Counters
    {
        int made = 0;
        int starts = 0;
        int stops = 0;
        bool refuse = false;
    };

    RecordedInput(const QByteArray& pcm, const QAudioFormat& format, Counters* counters)
        : m_pcm(pcm), m_format(format), m_counters(counters)
    {
        ++m_counters->made;
    }

    bool start() override
    {
        ++m_counters->starts;
        m_running = !m_counters->refuse;
        return m_running;
    }
    void stop() override
    {
        if (m_running)
            ++m_counters->stops;
        m_running = false;
    }
    QAudioFormat format() const override { return m_format; }
    bool running() const { return m_running; }

    void feed(int ms) { emitBuffers(ms, false); }
    void feedSilence(int ms) { emitBuffers(ms, true); }

    // The PCM and format of a WAV file; an empty buffer when it cannot be read.
    static QByteArray loadWav(const QString& path, QAudioFormat* format)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        if (data.size() < 44 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
            return {};
        qsizetype at = 12;
        QByteArray pcm;
        while (at + 8 <= data.size()) {
            const QByteArray id = data.mid(at, 4);
            const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
            if (id == "fmt ") {
                format->setChannelCount(qFromLittleEndian<quint16>(data.constData() + at + 10));
                format->setSampleRate(int(qFromLittleEndian<quint32>(data.constData() + at + 12)));
                format->setSampleFormat(QAudioFormat::Int16);
            } else if (id == "data") {
                pcm = data.mid(at + 8, size);
            }
            at += 8 + size + (size & 1);
        }
        return pcm;
    }

private:
    void emitBuffers(int ms, bool silent)
    {
        const qsizetype frameBytes = qsizetype(m_format.channelCount()) * 2;
        const qsizetype chunk = qsizetype(m_format.sampleRate()) / 10 * frameBytes;
        qsizetype left = qsizetype(m_format.sampleRate()) * ms / 1000 * frameBytes;
        while (left > 0 && m_running) {
            const qsizetype n = qMin(left, chunk);
            QByteArray buffer;
            if (silent) {
                buffer = QByteArray(n, '\0');
            } else {
                while (buffer.size() < n) {
                    const qsizetype take = qMin(n - buffer.size(), m_pcm.size() - m_pos);
                    buffer += m_pcm.mid(m_pos, take);
                    m_pos = (m_pos + take) % m_pcm.size();
                }
            }
            left -= n;
            Q_EMIT audio(buffer);
        }
    }

    QByteArray m_pcm;
    QAudioFormat m_format;
    Counters* m_counters;
    qsizetype m_pos = 0;
    bool m_running = false;
};
