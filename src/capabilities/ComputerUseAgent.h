#pragma once

#include "CaptureMetadata.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class InputSynth;
class QNetworkAccessManager;
class ScreenCapture;

// The remote computer-use loop over the screen and input objects: each step sends a fresh
// screenshot to the step endpoint and performs the one action that comes back.
class ComputerUseAgent : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxSteps = 14;
    static constexpr int kStepLimitCeiling = 30;

    // One screenshot as the remote model sees it.
    struct Shot
    {
        QString base64Png;
        QSize size; // pixels of the PNG
        CaptureMetadata meta;
    };
    using CaptureFunction = std::function<QCoro::Task<Shot>()>;
    using PerformFunction = std::function<QCoro::Task<QJsonObject>(QString action, QJsonObject params,
                                                                   std::optional<CaptureMetadata>)>;
    using PauseFunction = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    ComputerUseAgent(ScreenCapture* screen, InputSynth* input);
    ~ComputerUseAgent() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);
    // The user took control: every run in progress ends before its next look, request or action.
    void stopAll() { ++m_stops; }

    // Seams for tests: where screenshots come from, where actions go, how retry pauses wait.
    void setCaptureFunction(CaptureFunction capture) { m_capture = std::move(capture); }
    void setPerformFunction(PerformFunction perform) { m_perform = std::move(perform); }
    void setPauseFunction(PauseFunction pause) { m_pause = std::move(pause); }

    static QString mapKey(const QString& remoteName);
    static QString goalPrompt(const QString& goal);
    static QString summary(const QString& goal, const QStringList& trace, const QString& finalText);

private:
    QCoro::Task<QJsonObject> run(QJsonObject params);
    QCoro::Task<QJsonObject> callStep(QString token, QJsonObject input, std::optional<QString> prevId,
                                      int width, int height);
    QCoro::Task<QString> execute(QJsonObject action, CaptureMetadata meta);

    ScreenCapture* m_screen;
    InputSynth* m_input;
    QUrl m_apiUrl;
    int m_maxSteps = kDefaultMaxSteps;
    CaptureFunction m_capture;
    PerformFunction m_perform;
    PauseFunction m_pause;
    QNetworkAccessManager* m_network = nullptr;
    quint64 m_stops = 0;
};
