#pragma once

#include "CaptureMetadata.h"
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ScreenGrabber;

// Screenshots of the main display, scaled for the agent and encoded as PNG in memory, with the
// metadata that maps the agent's pixel coordinates back to the screen.
//
// The pixels are read, scaled and encoded on a worker thread so that the GUI thread keeps drawing;
// the operations of one instance still run one after another in the order they were called, and
// each stores its metadata on the GUI thread before the next one starts, as if each ran there whole.
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    struct Capture
    {
        QImage image; // full resolution
        CaptureMetadata meta;
    };

    struct AgentCapture
    {
        QString base64;
        QSizeF size; // pixels of the image actually sent
        CaptureMetadata meta;
    };

    ScreenCapture();
    explicit ScreenCapture(std::unique_ptr<ScreenGrabber> grabber);
    ~ScreenCapture() override;

    QCoro::Task<QJsonObject> captureActiveDisplay(QString caption);
    QCoro::Task<QJsonObject> zoom(QJsonObject params);
    QCoro::Task<CaptureMetadata> metadataEnsuringCapture();
    QCoro::Task<AgentCapture> captureForAgent();
    // Grey level of each cell of a cols x rows grid over the main display; nothing is stored.
    QCoro::Task<QByteArray> fingerprint(int cols = 48, int rows = 32);

    std::optional<CaptureMetadata> metadata(quint32 displayId) const;
    std::optional<CaptureMetadata> lastActive() const { return m_lastActive; }

    // The stages of one screenshot, public for measurements; any thread may run them, one call at a
    // time per instance. captureFull() throws CapabilityError and stores nothing.
    Capture captureFull();
    static QImage imageToSend(const QImage& full, const CaptureMetadata& meta);
    static QImage resize(const QImage& image, QSizeF size);
    static QByteArray encodePNG(const QImage& image);
    static QByteArray downscaleGray(const QImage& image, int cols, int rows);
    static std::optional<QList<double>> numberArray(const QJsonValue& value);

    static QString diagnosticsPath();

private:
    static void writeDiagnostics(const QString& line);
    class Turn;
    struct Shot;

    static Capture captureWith(ScreenGrabber& grabber);
    void store(const CaptureMetadata& meta);
    static QJsonObject metaDict(const CaptureMetadata& meta, const QString& action);
    static QJsonObject imageContent(const QString& caption, const QByteArray& png,
                                    const CaptureMetadata& meta, const QString& action);

    // Shared with the worker jobs, which may outlive a call that was abandoned.
    std::shared_ptr<ScreenGrabber> m_grabber;
    QFuture<void> m_lastTurn; // finishes when the operation called last has ended
    QHash<quint32, CaptureMetadata> m_lastMetadata;
    std::optional<CaptureMetadata> m_lastActive;
};
