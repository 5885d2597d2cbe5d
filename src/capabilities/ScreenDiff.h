#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ScreenCapture;
class ScreenGrabber;

// How much the main display changed since a task last looked at it, on a 48 x 32 grey fingerprint.
class ScreenDiff : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCols = 48;
    static constexpr int kRows = 32;

    static ScreenDiff& shared();

    ScreenDiff();
    explicit ScreenDiff(std::unique_ptr<ScreenGrabber> grabber);
    ~ScreenDiff() override;

    // Mean absolute change in 0..1 since this task's previous check. Nothing when there is no
    // previous fingerprint to compare with, or when the screen could not be read: the caller must
    // not take nothing for "unchanged". A failed capture keeps the previous fingerprint.
    QCoro::Task<std::optional<double>> changeRatio(QString taskId);
    void reset(const QString& taskId);

    // Nothing when either side is empty or the lengths differ.
    static std::optional<double> ratio(const QByteArray& previous, const QByteArray& current);

private:
    std::unique_ptr<ScreenCapture> m_capture;
    QHash<QString, QByteArray> m_last;
};
