#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// Runs scripts through an osascript-compatible interpreter. The interpreter is the program named
// by VUSK_OSASCRIPT (a path, or a name looked up on PATH), else `osascript` found on PATH; without
// one every call answers that scripting is unavailable.
class AppleEventsBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{120000};

    AppleEventsBridge();
    ~AppleEventsBridge() override;

    QCoro::Task<QJsonObject> run(QJsonObject params);

    // The interpreter the next call would use, or nothing when there is none.
    static std::optional<QString> interpreterPath();

    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

private:
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
};
