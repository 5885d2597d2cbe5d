#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Voice dictation as the input bar sees it: whether it can record, whether it records, and the
// best transcript so far. A real recogniser is a subclass; the input bar owns one.
class Dictation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dictation is an interface; use a concrete dictation.")
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)

public:
    using QObject::QObject;

    bool available() const { return m_available; }
    bool isRecording() const { return m_recording; }
    QString transcript() const { return m_transcript; }

    // Stops while recording, else starts (clearing the transcript) when it can.
    Q_INVOKABLE virtual void toggle() = 0;
    // Harmless when not recording.
    Q_INVOKABLE virtual void stop() = 0;

Q_SIGNALS:
    void availableChanged();
    void isRecordingChanged();
    void transcriptChanged();

protected:
    void setAvailable(bool available);
    void setRecording(bool recording);
    void setTranscript(const QString& transcript);

private:
    bool m_available = true;
    bool m_recording = false;
    QString m_transcript;
};

// The dictation of a machine without a recogniser: never records.
class UnavailableDictation : public Dictation
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit UnavailableDictation(QObject* parent = nullptr);

    void toggle() override {}
    void stop() override {}
};
