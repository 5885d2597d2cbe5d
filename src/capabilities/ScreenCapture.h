#pragma once

#include "CaptureMetadata.h"
#include <QByteArray>
#include <QCoro/QCoroTask>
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
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    // PNG settings for screenshots, chosen by measurement (bench/screen): on desktop pictures zlib level 1
    // without row filters is the fastest and also smaller than filtered rows; the usual level 6 with
    // adaptive filters takes three to four times as long.
    enum PngFilter {
        FilterNone = 0x08,
        FilterSub = 0x10,
        FilterUp = 0x20,
        FilterPaeth = 0x80,
        FilterAll = 0xf8
    };
    static constexpr int kPngLevel = 1;
    static constexpr int kPngFilters = FilterNone;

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

    // The stages of one screenshot, public for measurements. captureFull() throws CapabilityError
    // and stores nothing.
    Capture captureFull();
    static QImage imageToSend(const QImage& full, const CaptureMetadata& meta);
    static QImage resize(const QImage& image, QSizeF size);
    static QByteArray encodePNG(const QImage& image, int level = kPngLevel, int filters = kPngFilters);
    static QByteArray downscaleGray(const QImage& image, int cols, int rows);
    static std::optional<QList<double>> numberArray(const QJsonValue& value);

    static QString diagnosticsPath();

private:
    void store(const CaptureMetadata& meta);
    static QJsonObject metaDict(const CaptureMetadata& meta, const QString& action);
    static QJsonObject imageContent(const QString& caption, const QByteArray& png,
                                    const CaptureMetadata& meta, const QString& action);

    std::unique_ptr<ScreenGrabber> m_grabber;
    QHash<quint32, CaptureMetadata> m_lastMetadata;
    std::optional<CaptureMetadata> m_lastActive;
};
