#pragma once
#include "Dictation.h"
class SpeechDictation : public Dictation
{
    Q_OBJECT
public:
    explicit SpeechDictation(QObject* parent = nullptr) : Dictation(parent) { setAvailable(false); }
    void toggle() override {}
    void stop() override {}
};
