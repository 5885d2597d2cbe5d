#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class InputSynth;
class ScreenCapture;

// The remote computer-use loop over the screen and input objects.
class ComputerUseAgent : public QObject
{
    Q_OBJECT

public:
    ComputerUseAgent(ScreenCapture* screen, InputSynth* input);
    ~ComputerUseAgent() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

private:
    ScreenCapture* m_screen;
    InputSynth* m_input;
};
