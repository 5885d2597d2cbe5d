/*
 * The setters store a value and signal only on a real change, so a repeated value wakes no
 * binding. UnavailableDictation uses one to turn off availability, which starts out true.
 */
#include "Dictation.h"

void Dictation::setAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    Q_EMIT availableChanged();
}

void Dictation::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    Q_EMIT isRecordingChanged();
}

void Dictation::setTranscript(const QString& transcript)
{
    if (m_transcript == transcript)
        return;
    m_transcript = transcript;
    Q_EMIT transcriptChanged();
}

UnavailableDictation::UnavailableDictation(QObject* parent) : Dictation(parent)
{
    setAvailable(false);
}
