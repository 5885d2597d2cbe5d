// The size and coordinate rules, the screenshot and zoom results over a fixed image, screen-change
// ratios, and the input checks that come before any event.
#include "CapabilityError.h"
#include "Coordinates.h"
#include "InputInjector.h"
#include "InputSynth.h"
#include "ScreenCapture.h"
#include "ScreenDiff.h"
#include "StaticScreenGrabber.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace {

CaptureMetadata metaFor(double wPx, double hPx, QPointF origin = {}, double k = 1.0)
{
    CaptureMetadata m;
    m.originGlobalPt = origin;
    m.sizePt = QSizeF(wPx / k, hPx / k);
    m.pointPixelScale = k;
    m.scale = Coordinates::sendScale(wPx, hPx);
    m.sentSize = Coordinates::sentSize(wPx, hPx).toSize();
    return m;
}

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

template <typename T> QCoro::Task<std::optional<CapabilityError>> caught(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const CapabilityError& e) {
        co_return e;
    }
    co_return std::nullopt;
}

// Runs a task and hands back the CapabilityError it ends with (QCoro::waitFor itself never
// returns from a task that throws).
template <typename T> std::optional<CapabilityError> errorOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(caught(std::move(task)));
}

// Counts what would be typed; every other event goes nowhere.
class CountingInjector : public InputInjector
{
public:
    int typed = 0;
    int released = 0;
    bool available(QString*) override { return true; }
    void moveTo(QPoint) override {}
    void button(Button, bool) override {}
    void scroll(int, int) override {}
    bool key(quint32, bool) override { return true; }
    void modifiers(unsigned, bool) override {}
    TypeOutcome typeCharacter(char32_t) override
    {
        ++typed;
        return TypeOutcome::Typed;
    }
    void settle() override {}
    QPoint pointerPosition() override { return {}; }
    bool keyboardGrabbedElsewhere() override { return false; }
    void releaseAll() override { ++released; }
};

QImage pngOf(const QJsonObject& result)
{
    const QJsonObject item = result.value(QStringLiteral("content")).toArray().at(1).toObject();
    return QImage::fromData(QByteArray::fromBase64(item.value(QStringLiteral("data")).toString().toLatin1()),
                            "PNG");
}

QString captionOf(const QJsonObject& result)
{
    return result.value(QStringLiteral("content"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

// Reads a white screen only once the GUI thread has handled an event posted meanwhile, so a read
// made on the GUI thread itself would come back without it.
class WaitingGrabber : public ScreenGrabber
{
public:
    std::atomic<bool> guiRan{false};
    std::atomic<QThread*> thread{nullptr};

    Result grabMainDisplay() override
    {
        thread = QThread::currentThread();
        guiRan = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { guiRan = true; }, Qt::QueuedConnection);
        const QDeadlineTimer guard(30000); // a bound for a broken build only
        while (!guiRan && !guard.hasExpired())
            QThread::msleep(1);
        Result r;
        r.image = solid(320, 200, Qt::white);
        r.bounds = QRect(0, 0, 320, 200);
        r.displayId = 5;
        return r;
    }
};

} // namespace

class TestScreenContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capabilityErrorCodes();

    void sendScale_data();
    void sendScale();
    void sendScaleHighRes();
    void bounds_data();
    void bounds();
    void mapping();

    void screenshotResult_data();
    void screenshotResult();
    void zeroBoundsWidth();
    void zoom_data();
    void zoom();
    void zoomBadRegion_data();
    void zoomBadRegion();
    void captureFailures_data();
    void captureFailures();
    void diagnosticsLine_data();
    void diagnosticsLine();
    void metadataEnsuringCaptureCapturesOnce();
    void callsKeepTheirOrder();
    void screenIsReadOffTheGuiThread();
    void destroyedWhileCapturing();
    void unexpectedFaultReachesTheCaller();
    void fingerprintGrid();

    void ratios_data();
    void ratios();
    void changeRatioPerTask();

    void chords_data();
    void chords();
    void modifierLists_data();
    void modifierLists();
    void numberTexts();
    void inputErrors_data();
    void inputErrors();
    void waitClampsAndNamesDuration_data();
    void waitClampsAndNamesDuration();
    void typeNothing();
    void stopEndsTypingAndDropsQueuedActions();
};

void TestScreenContract::capabilityErrorCodes()
{
    using K = CapabilityError::Kind;
    const QList<std::pair<K, QString>> cases{
        {K::NotImplemented, "not_implemented"},
        {K::PermissionMissing, "permission_missing"},
        {K::OutOfBounds, "out_of_bounds"},
        {K::TargetNotFound, "target_not_found"},
        {K::Timeout, "timeout"},
        {K::Failed, "failed"},
    };
    for (const auto& [kind, code] : cases) {
        const CapabilityError e(kind, QString());
        QCOMPARE(e.errorCode(), code);
        QCOMPARE(e.message(), QString());
    }
    QCOMPARE(CapabilityError::failed(QStringLiteral("texto")).message(), QStringLiteral("texto"));
}

void TestScreenContract::sendScale_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSizeF>("sent");
    QTest::newRow("2880x1800 area bound") << 2880.0 << 1800.0 << 0.4709951377170325 << QSizeF(1356, 847);
    QTest::newRow("1920x1080") << 1920.0 << 1080.0 << 0.7447087010252506 << QSizeF(1429, 804);
    QTest::newRow("5120x2880") << 5120.0 << 2880.0 << 0.27926576288446897 << QSizeF(1429, 804);
    QTest::newRow("1024x768 untouched") << 1024.0 << 768.0 << 1.0 << QSizeF(1024, 768);
    QTest::newRow("1280x800 untouched") << 1280.0 << 800.0 << 1.0 << QSizeF(1280, 800);
    QTest::newRow("4000x300 long edge") << 4000.0 << 300.0 << 0.392 << QSizeF(1568, 117);
    QTest::newRow("1152x1000") << 1152.0 << 1000.0 << 0.9991315673568165 << QSizeF(1150, 999);
    QTest::newRow("zero width") << 0.0 << 700.0 << 1.0 << QSizeF(0, 700);
    QTest::newRow("negative height") << 300.7 << -5.5 << 1.0 << QSizeF(300, -5);
}

void TestScreenContract::sendScale()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(double, scale);
    QFETCH(QSizeF, sent);
    QCOMPARE(Coordinates::sendScale(w, h), scale);
    QCOMPARE(Coordinates::sentSize(w, h), sent);
}

void TestScreenContract::sendScaleHighRes()
{
    QCOMPARE(Coordinates::longEdgeLimit(true), 2576);
    QCOMPARE(Coordinates::longEdgeLimit(false), 1568);
    QCOMPARE(Coordinates::sendScale(2880, 1800, true), 0.4709951377170325);
    QCOMPARE(Coordinates::sentSize(6000, 300, true), QSizeF(2576, 128));
    QCOMPARE(Coordinates::canonicalTargets().at(1).name, QStringLiteral("WXGA"));
    QCOMPARE(Coordinates::captureSizePixels(QSizeF(1440, 900), 2.0), QSizeF(2880, 1800));
}

void TestScreenContract::bounds_data()
{
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("inside");
    QTest::newRow("origin") << QPointF(0, 0) << true;
    QTest::newRow("far corner") << QPointF(1356, 847) << true;
    QTest::newRow("left of 0") << QPointF(-0.5, 0) << false;
    QTest::newRow("past width") << QPointF(1356.01, 0) << false;
    QTest::newRow("past height") << QPointF(10, 847.5) << false;
}

void TestScreenContract::bounds()
{
    QFETCH(QPointF, p);
    QFETCH(bool, inside);
    QCOMPARE(Coordinates::isInBounds(p, metaFor(2880, 1800, {}, 2.0)), inside);
}

void TestScreenContract::mapping()
{
    CaptureMetadata m = metaFor(2880, 1800, QPointF(-1440, 30), 2.0);
    QCOMPARE(Coordinates::modelToScreen(QPointF(0, 0), m), QPointF(-1440, 30));
    m.scale = 0.5;
    QCOMPARE(Coordinates::modelToScreen(QPointF(100, 50), m), QPointF(-1340, 80));
    for (const QPointF p : {QPointF(0, 0), QPointF(1356, 847), QPointF(12.25, 700.5)}) {
        const QPointF back = Coordinates::screenToModel(Coordinates::modelToScreen(p, m), m);
        QVERIFY(std::abs(back.x() - p.x()) < 1e-9 && std::abs(back.y() - p.y()) < 1e-9);
    }
    QCOMPARE(Coordinates::screenToModel(QPointF(-1500, 0), m), QPointF(-60, -30));
}

void TestScreenContract::screenshotResult_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("sent");
    QTest::addColumn<QSize>("png");
    QTest::newRow("2880x1800 at 2 px/pt") << QSize(2880, 1800) << QRect(0, 0, 1440, 900) << 2.0
                                          << 0.4709951377170325 << QSize(1356, 847) << QSize(1356, 847);
    QTest::newRow("1024x768 at 1 px/pt")
        << QSize(1024, 768) << QRect(0, 0, 1024, 768) << 1.0 << 1.0 << QSize(1024, 768) << QSize(1024, 768);
    QTest::newRow("1152x1000 sent unscaled") << QSize(1152, 1000) << QRect(0, 0, 1152, 1000) << 1.0
                                             << 0.9991315673568165 << QSize(1150, 999) << QSize(1152, 1000);
}

void TestScreenContract::screenshotResult()
{
    QFETCH(QSize, pixels);
    QFETCH(QRect, bounds);
    QFETCH(double, k);
    QFETCH(double, scale);
    QFETCH(QSize, sent);
    QFETCH(QSize, png);

    QImage img = solid(pixels.width(), pixels.height(), Qt::white);
    {
        QPainter p(&img);
        p.fillRect(0, 0, pixels.width() / 2, pixels.height() / 2, QColor(200, 30, 40));
    }
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushImage(img, bounds, 77);
    ScreenCapture capture(std::move(grabber));
    const QJsonObject result =
        QCoro::waitFor(capture.captureActiveDisplay(QStringLiteral("Screenshot da tela ativa.")));

    QCOMPARE(captionOf(result), QStringLiteral("Screenshot da tela ativa."));
    const QJsonObject item = result.value(QStringLiteral("content")).toArray().at(1).toObject();
    QCOMPARE(item.value(QStringLiteral("mimeType")).toString(), QStringLiteral("image/png"));
    const QJsonObject meta = result.value(QStringLiteral("meta")).toObject();
    QCOMPARE(meta.value(QStringLiteral("action")).toString(), QStringLiteral("screenshot"));
    QCOMPARE(meta.value(QStringLiteral("displayID")).toInteger(), 77);
    QCOMPARE(meta.value(QStringLiteral("pointPixelScale")).toDouble(), k);
    QCOMPARE(meta.value(QStringLiteral("scale")).toDouble(), scale);
    QCOMPARE(meta.value(QStringLiteral("sentSize")).toArray(), (QJsonArray{sent.width(), sent.height()}));

    const QImage decoded = pngOf(result);
    QCOMPARE(decoded.size(), png);
    QCOMPARE(QColor(decoded.pixel(png.width() / 4, png.height() / 4)), QColor(200, 30, 40));
    QCOMPARE(QColor(decoded.pixel(png.width() * 3 / 4, png.height() * 3 / 4)), QColor(Qt::white));
    QVERIFY(capture.lastActive().has_value());
    QCOMPARE(capture.metadata(77)->sentSize, sent);
}

void TestScreenContract::zeroBoundsWidth()
{
    auto grabber = std::make_unique<StaticScreenGrabber>();
    ScreenGrabber::Result r;
    r.image = solid(64, 48, Qt::black);
    r.bounds = QRect(0, 0, 0, 48);
    grabber->push(r);
    ScreenCapture capture(std::move(grabber));
    QCOMPARE(QCoro::waitFor(capture.metadataEnsuringCapture()).pointPixelScale, 2.0);
}

void TestScreenContract::zoom_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QJsonArray>("region");
    QTest::addColumn<QSize>("cropSize");
    QTest::addColumn<QColor>("topLeft"); // colour of the crop's first pixel
    QTest::addColumn<QString>("numbers");
    // The screen is white with a blue block at (200,100)-(600,400).
    QTest::newRow("as sent") << QSize(800, 600) << QJsonArray{200, 100, 600, 400} << QSize(400, 300)
                             << QColor(Qt::blue) << "[200, 100, 600, 400]";
    QTest::newRow("corners swapped") << QSize(800, 600) << QJsonArray{600, 400, 200, 100} << QSize(400, 300)
                                     << QColor(Qt::blue) << "[600, 400, 200, 100]";
    QTest::newRow("fractions truncated in caption")
        << QSize(800, 600) << QJsonArray{10.9, 20.2, 30.5, 40.7} << QSize(21, 21) << QColor(Qt::white)
        << "[10, 20, 30, 40]";
    QTest::newRow("clipped to the screen")
        << QSize(800, 600) << QJsonArray{700, 500, 900, 1e12} << QSize(100, 100) << QColor(Qt::white)
        << "[700, 500, 900, 1000000000000]";
    // 4000x3000 is sent at scale 0.3092...: [100,50,300,200] covers full pixels from (323,161).
    QTest::newRow("scaled back to native pixels")
        << QSize(4000, 3000) << QJsonArray{100, 50, 300, 200} << QSize(647, 486) << QColor(Qt::blue)
        << "[100, 50, 300, 200]";
}

void TestScreenContract::zoom()
{
    QFETCH(QSize, screen);
    QFETCH(QJsonArray, region);
    QFETCH(QSize, cropSize);
    QFETCH(QColor, topLeft);
    QFETCH(QString, numbers);
    QImage img = solid(screen.width(), screen.height(), Qt::white);
    {
        QPainter p(&img);
        p.fillRect(200, 100, 400, 300, Qt::blue);
    }
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushImage(img);
    ScreenCapture capture(std::move(grabber));
    const QJsonObject result = QCoro::waitFor(capture.zoom(QJsonObject{{QStringLiteral("region"), region}}));
    QCOMPARE(captionOf(result),
             QStringLiteral("Zoom da região ") + numbers + QStringLiteral(" em resolução nativa."));
    const QImage crop = pngOf(result);
    QCOMPARE(crop.size(), cropSize);
    QCOMPARE(QColor(crop.pixel(0, 0)), topLeft);
    const QJsonObject meta = result.value(QStringLiteral("meta")).toObject();
    QCOMPARE(meta.value(QStringLiteral("action")).toString(), QStringLiteral("zoom"));
    const QSize sent = Coordinates::sentSize(screen.width(), screen.height()).toSize();
    QCOMPARE(meta.value(QStringLiteral("sentSize")).toArray(), (QJsonArray{sent.width(), sent.height()}));
}

void TestScreenContract::zoomBadRegion_data()
{
    QTest::addColumn<QJsonValue>("region");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("grabs");
    QTest::newRow("three numbers") << QJsonValue(QJsonArray{1, 2, 3}) << "failed" << 0;
    QTest::newRow("five numbers") << QJsonValue(QJsonArray{1, 2, 3, 4, 5}) << "failed" << 0;
    QTest::newRow("a text element") << QJsonValue(QJsonArray{1, 2, "3", 4}) << "failed" << 0;
    QTest::newRow("not an array") << QJsonValue(QStringLiteral("1,2,3,4")) << "failed" << 0;
    QTest::newRow("wholly outside") << QJsonValue(QJsonArray{900, 700, 1000, 800}) << "out_of_bounds" << 1;
    QTest::newRow("thinner than a pixel") << QJsonValue(QJsonArray{-10, 5, 0, 50}) << "out_of_bounds" << 1;
}

void TestScreenContract::zoomBadRegion()
{
    QFETCH(QJsonValue, region);
    QFETCH(QString, code);
    QFETCH(int, grabs);
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushImage(solid(800, 600, Qt::white));
    auto* g = grabber.get();
    ScreenCapture capture(std::move(grabber));
    const auto err = errorOf(capture.zoom(QJsonObject{{QStringLiteral("region"), region}}));
    QVERIFY(err);
    QCOMPARE(err->errorCode(), code);
    QCOMPARE(err->message(), code == QLatin1String("failed")
                                 ? QStringLiteral("zoom requer region:[x1,y1,x2,y2]")
                                 : QStringLiteral("região de zoom fora dos limites da tela"));
    QCOMPARE(g->grabCount(), grabs);
    // The fresh capture of a zoom is kept even when the region misses the screen.
    QCOMPARE(capture.lastActive().has_value(), grabs == 1);
}

void TestScreenContract::captureFailures_data()
{
    using F = ScreenGrabber::Result::Failure;
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no display") << int(F::NoDisplay) << "permission_missing"
                                << "screencapture não iniciou: sem display";
    QTest::newRow("read refused") << int(F::ReadFailed) << "permission_missing"
                                  << "screencapture falhou (status 8): sem display";
    QTest::newRow("undecodable pixels") << int(F::BadImage) << "target_not_found"
                                        << "PNG do screencapture inválido";
}

void TestScreenContract::captureFailures()
{
    QFETCH(int, failure);
    QFETCH(QString, code);
    QFETCH(QString, message);
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushFailure(ScreenGrabber::Result::Failure(failure), QStringLiteral("sem display"), 8);
    ScreenCapture capture(std::move(grabber));
    for (auto err : {errorOf(capture.captureActiveDisplay(QStringLiteral("x"))),
                     errorOf(capture.metadataEnsuringCapture()), errorOf(capture.fingerprint())}) {
        QVERIFY(err);
        QCOMPARE(err->errorCode(), code);
        QCOMPARE(err->message(), message);
    }
    QVERIFY(!capture.lastActive());
}

void TestScreenContract::diagnosticsLine_data()
{
    using F = ScreenGrabber::Result::Failure;
    QTest::addColumn<int>("failure"); // -1: a good capture
    QTest::addColumn<QString>("line");
    QTest::newRow("captured") << -1 << "screencapture status=0 fileExists=true stderr=";
    QTest::newRow("no display") << int(F::NoDisplay) << "screencapture não iniciou: sem display";
    QTest::newRow("read refused") << int(F::ReadFailed)
                                  << "screencapture status=8 fileExists=false stderr=sem display";
    QTest::newRow("undecodable pixels")
        << int(F::BadImage) << "screencapture status=0 fileExists=true stderr=sem display";
}

void TestScreenContract::diagnosticsLine()
{
    QFETCH(int, failure);
    QFETCH(QString, line);
    const QString folder = QDir::homePath() + QStringLiteral("/.vandrelis-vusk");
    QVERIFY(QDir(folder).removeRecursively());
    auto grabber = std::make_unique<StaticScreenGrabber>();
    if (failure < 0)
        grabber->pushImage(solid(64, 48, Qt::black));
    else
        grabber->pushFailure(ScreenGrabber::Result::Failure(failure), QStringLiteral("sem display"), 8);
    ScreenCapture capture(std::move(grabber));
    errorOf(capture.captureActiveDisplay(QStringLiteral("x")));
    QVERIFY(!QFileInfo::exists(folder)); // a capture never makes the folder

    QVERIFY(QDir().mkpath(folder));
    errorOf(capture.captureActiveDisplay(QStringLiteral("x")));
    errorOf(capture.fingerprint());
    QFile diag(ScreenCapture::diagnosticsPath());
    QCOMPARE(diag.fileName(), folder + QStringLiteral("/cap-diag.txt"));
    QVERIFY(diag.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(diag.readAll()), line + QLatin1Char('\n'));
    QCOMPARE(diag.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestScreenContract::metadataEnsuringCaptureCapturesOnce()
{
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushImage(solid(100, 80, Qt::red));
    grabber->pushImage(solid(200, 80, Qt::red));
    auto* g = grabber.get();
    ScreenCapture capture(std::move(grabber));
    const CaptureMetadata first = QCoro::waitFor(capture.metadataEnsuringCapture());
    const CaptureMetadata second = QCoro::waitFor(capture.metadataEnsuringCapture());
    QCOMPARE(g->grabCount(), 1);
    QCOMPARE(second.capturedAt, first.capturedAt);
    QCOMPARE(second.sentSize, QSize(100, 80));
    // A fingerprint captures afresh and stores nothing.
    QCOMPARE(QCoro::waitFor(capture.fingerprint()).size(), 48 * 32);
    QCOMPARE(capture.lastActive()->sentSize, QSize(100, 80));
}

void TestScreenContract::callsKeepTheirOrder()
{
    // Each screen is told apart by its display id and its grey level.
    auto grabber = std::make_unique<StaticScreenGrabber>();
    for (int i = 1; i <= 4; ++i)
        grabber->pushImage(solid(100 * i, 80, QColor(i * 50, i * 50, i * 50)), {}, quint32(i));
    auto* g = grabber.get();
    ScreenCapture capture(std::move(grabber));

    // All called before any has ended, then awaited in another order.
    auto screenshot = capture.captureActiveDisplay(QStringLiteral("a"));
    auto ensured = capture.metadataEnsuringCapture();
    auto zoomed = capture.zoom(QJsonObject{{QStringLiteral("region"), QJsonArray{0, 0, 10, 10}}});
    auto grid = capture.fingerprint(4, 4);
    auto agent = capture.captureForAgent();

    const ScreenCapture::AgentCapture forAgent = QCoro::waitFor(std::move(agent));
    QCOMPARE(forAgent.meta.displayID, 4u);
    QCOMPARE(forAgent.size, QSizeF(400, 80));
    const QImage agentPng = QImage::fromData(QByteArray::fromBase64(forAgent.base64.toLatin1()), "PNG");
    QCOMPARE(agentPng.size(), QSize(400, 80));
    QCOMPARE(QColor(agentPng.pixel(399, 79)), QColor(200, 200, 200));
    QCOMPARE(capture.lastActive()->displayID, 4u);
    const QByteArray cells = QCoro::waitFor(std::move(grid));
    QCOMPARE(cells, QByteArray(16, char(150)));
    const QJsonObject zoomResult = QCoro::waitFor(std::move(zoomed));
    QCOMPARE(
        zoomResult.value(QStringLiteral("meta")).toObject().value(QStringLiteral("displayID")).toInteger(),
        2);
    QCOMPARE(QColor(pngOf(zoomResult).pixel(0, 0)), QColor(100, 100, 100));
    // The metadata asked for while the first screenshot was under way is that screenshot's.
    const CaptureMetadata meta = QCoro::waitFor(std::move(ensured));
    QCOMPARE(meta.displayID, 1u);
    const QJsonObject shot = QCoro::waitFor(std::move(screenshot));
    QCOMPARE(shot.value(QStringLiteral("meta")).toObject().value(QStringLiteral("displayID")).toInteger(), 1);
    QCOMPARE(pngOf(shot).size(), QSize(100, 80));
    QCOMPARE(g->grabCount(), 4);
    QCOMPARE(capture.metadata(1)->capturedAt, meta.capturedAt);
}

void TestScreenContract::screenIsReadOffTheGuiThread()
{
    auto grabber = std::make_unique<WaitingGrabber>();
    auto* g = grabber.get();
    ScreenCapture capture(std::move(grabber));
    const QImage png = pngOf(QCoro::waitFor(capture.captureActiveDisplay(QStringLiteral("x"))));
    QVERIFY(g->guiRan);
    QVERIFY(g->thread != QThread::currentThread());
    QCOMPARE(png.size(), QSize(320, 200));
    QCOMPARE(QColor(png.pixel(10, 10)), QColor(Qt::white));
    QCOMPARE(QCoro::waitFor(capture.fingerprint(2, 2)), QByteArray(4, char(255)));
    QVERIFY(g->guiRan);
}

void TestScreenContract::destroyedWhileCapturing()
{
    // The grab waits until the instance is gone: otherwise a fast worker could finish the
    // capture before it is destroyed, and the capture would rightly succeed.
    class GatedGrabber : public StaticScreenGrabber
    {
    public:
        QSemaphore entered, release;
        Result grabMainDisplay() override
        {
            entered.release();
            release.acquire();
            return StaticScreenGrabber::grabMainDisplay();
        }
    };
    auto grabber = std::make_unique<GatedGrabber>();
    grabber->pushImage(solid(64, 48, Qt::black));
    GatedGrabber* gate = grabber.get();
    auto capture = std::make_unique<ScreenCapture>(std::move(grabber));
    auto running = capture->captureActiveDisplay(QStringLiteral("x")); // on the worker
    auto waiting = capture->metadataEnsuringCapture();                 // behind it
    gate->entered.acquire();
    gate->release.release(2);
    capture.reset();
    for (auto err : {errorOf(std::move(running)), errorOf(std::move(waiting))}) {
        QVERIFY(err);
        QCOMPARE(err->message(), QStringLiteral("captura de tela encerrada"));
    }
}

void TestScreenContract::unexpectedFaultReachesTheCaller()
{
    class ThrowingGrabber : public ScreenGrabber
    {
    public:
        Result grabMainDisplay() override { throw std::runtime_error("sem memória"); }
    };
    ScreenCapture capture(std::make_unique<ThrowingGrabber>());
    const auto run = [&]() -> QCoro::Task<QString> {
        try {
            co_await capture.captureActiveDisplay(QStringLiteral("x"));
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    QCOMPARE(QCoro::waitFor(run()), QStringLiteral("sem memória"));
    QVERIFY(!capture.lastActive());
}

void TestScreenContract::fingerprintGrid()
{
    QImage img = solid(480, 320, Qt::black);
    {
        QPainter p(&img);
        p.fillRect(0, 0, 240, 320, Qt::white);
    }
    const QByteArray grid = ScreenCapture::downscaleGray(img, 48, 32);
    QCOMPARE(grid.size(), 1536);
    QCOMPARE(quint8(grid.at(0)), quint8(255));
    QCOMPARE(quint8(grid.at(23)), quint8(255));
    QCOMPARE(quint8(grid.at(24)), quint8(0));
    QCOMPARE(ScreenCapture::downscaleGray(img, 0, 0).size(), 1);
    QCOMPARE(ScreenCapture::downscaleGray(img, -3, 2).size(), 2);
}

void TestScreenContract::ratios_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<double>("ratio");
    QByteArray black(1536, '\0'), white(1536, char(255));
    QByteArray oneCell = black;
    oneCell[700] = char(255);
    QByteArray half = black;
    for (int i = 0; i < 768; ++i)
        half[i * 2] = char(51);
    QTest::newRow("unchanged") << black << black << 0.0;
    QTest::newRow("black to white") << black << white << 1.0;
    QTest::newRow("white to black") << white << black << 1.0;
    QTest::newRow("one cell") << black << oneCell << 1.0 / 1536.0;
    QTest::newRow("half the cells by 51") << black << half << 0.1;
}

void TestScreenContract::ratios()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, current);
    QFETCH(double, ratio);
    const auto r = ScreenDiff::ratio(previous, current);
    QVERIFY(r);
    QCOMPARE(*r, ratio);
    QVERIFY(!ScreenDiff::ratio(QByteArray(), current));
    QVERIFY(!ScreenDiff::ratio(previous, QByteArray()));
    QVERIFY(!ScreenDiff::ratio(previous.left(10), current));
}

void TestScreenContract::changeRatioPerTask()
{
    QImage half = solid(480, 320, Qt::black);
    {
        QPainter p(&half);
        p.fillRect(0, 0, 240, 320, Qt::white);
    }
    auto grabber = std::make_unique<StaticScreenGrabber>();
    grabber->pushImage(solid(480, 320, Qt::black)); // A first
    grabber->pushImage(solid(480, 320, Qt::black)); // B first
    grabber->pushImage(half);                       // A: half changed
    grabber->pushFailure(ScreenGrabber::Result::Failure::ReadFailed, QStringLiteral("erro"), 8); // A fails
    grabber->pushImage(solid(480, 320, Qt::black)); // A: against the half frame
    grabber->pushImage(solid(480, 320, Qt::black)); // B: unchanged since its own check
    grabber->pushImage(solid(480, 320, Qt::black)); // A after reset
    ScreenDiff diff(std::move(grabber));
    auto ratio = [&](const char* id) { return QCoro::waitFor(diff.changeRatio(QString::fromLatin1(id))); };

    QCOMPARE(ratio("A"), std::nullopt);
    QCOMPARE(ratio("B"), std::nullopt);
    QCOMPARE(ratio("A"), std::optional<double>(0.5));
    QCOMPARE(ratio("A"), std::nullopt); // a failed capture is no answer, not "no change"
    QCOMPARE(ratio("A"), std::optional<double>(0.5));
    QCOMPARE(ratio("B"), std::optional<double>(0.0));
    diff.reset(QStringLiteral("A"));
    QCOMPARE(ratio("A"), std::nullopt);
}

void TestScreenContract::chords_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<qint64>("keysym"); // -1: refused
    QTest::addColumn<unsigned>("mods");
    const unsigned cmd = InputSynth::kSuper, shift = InputSynth::kShift, alt = InputSynth::kAlt;
    QTest::newRow("cmd+s") << "cmd+s" << qint64('s') << cmd;
    QTest::newRow("Return") << "Return" << qint64(0xff0d) << 0u;
    QTest::newRow("enter") << "enter" << qint64(0xff0d) << 0u;
    QTest::newRow("ESC") << "ESC" << qint64(0xff1b) << 0u;
    QTest::newRow("Shift+Tab") << "Shift+Tab" << qint64(0xff09) << shift;
    QTest::newRow("blanks around") << " \treturn\u00a0" << qint64(0xff0d) << 0u;
    QTest::newRow("option+cmd+esc") << "option+cmd+esc" << qint64(0xff1b) << (cmd | alt);
    QTest::newRow("a+b presses b") << "a+b" << qint64('b') << 0u;
    QTest::newRow("cmd++s") << "cmd++s" << qint64('s') << cmd;
    QTest::newRow("minus via char table") << "-" << qint64('-') << 0u;
    QTest::newRow("slash") << "/" << qint64('/') << 0u;
    QTest::newRow("plus is the = key") << "ctrl+plus" << qint64('=') << unsigned(InputSynth::kControl);
    QTest::newRow("F12") << "F12" << qint64(0xffc9) << 0u;
    QTest::newRow("line feed is Return") << "\n" << qint64(0xff0d) << 0u;
    QTest::newRow("no key") << "cmd+shift" << qint64(-1) << 0u;
    QTest::newRow("cmd++") << "cmd++" << qint64(-1) << 0u;
    QTest::newRow("only a blank") << " " << qint64(-1) << 0u;
    QTest::newRow("e acute") << "é" << qint64(-1) << 0u;
    QTest::newRow("unknown name") << "ctrl+banana" << qint64(-1) << 0u;
}

void TestScreenContract::chords()
{
    QFETCH(QString, chord);
    QFETCH(qint64, keysym);
    QFETCH(unsigned, mods);
    if (keysym < 0) {
        try {
            InputSynth::parseChord(chord);
            QFAIL("chord accepted");
        } catch (const CapabilityError& e) {
            QCOMPARE(e.errorCode(), QStringLiteral("failed"));
            QCOMPARE(e.message(), QStringLiteral("tecla desconhecida em '") + chord + QLatin1Char('\''));
        }
        return;
    }
    const InputSynth::Chord c = InputSynth::parseChord(chord);
    QCOMPARE(qint64(c.keysym), keysym);
    QCOMPARE(c.modifiers, mods);
}

void TestScreenContract::modifierLists_data()
{
    QTest::addColumn<QJsonValue>("text");
    QTest::addColumn<unsigned>("mods");
    QTest::newRow("Shift+CMD") << QJsonValue("Shift+CMD") << (InputSynth::kShift | InputSynth::kSuper);
    QTest::newRow("shift alt") << QJsonValue("shift alt") << (InputSynth::kShift | InputSynth::kAlt);
    QTest::newRow("win+opt+fn") << QJsonValue("win+opt+fn")
                                << (InputSynth::kSuper | InputSynth::kAlt | InputSynth::kFunction);
    QTest::newRow("hyper") << QJsonValue("hyper") << 0u;
    QTest::newRow("tab does not split") << QJsonValue("shift\tctrl") << 0u;
    QTest::newRow("not a string") << QJsonValue(3) << 0u;
}

void TestScreenContract::modifierLists()
{
    QFETCH(QJsonValue, text);
    QFETCH(unsigned, mods);
    QCOMPARE(InputSynth::modifierFlags(text), mods);
}

void TestScreenContract::numberTexts()
{
    QCOMPARE(InputSynth::fmt({512.8, 300.2}), QStringLiteral("512,300"));
    QCOMPARE(InputSynth::fmt({-0.5, -3.9}), QStringLiteral("0,-3"));
    QCOMPARE(InputSynth::durationText(1.0), QStringLiteral("1.0"));
    QCOMPARE(InputSynth::durationText(2.5), QStringLiteral("2.5"));
    QCOMPARE(InputSynth::durationText(100), QStringLiteral("100.0"));
    QCOMPARE(InputSynth::durationText(-5), QStringLiteral("-5.0"));
    QCOMPARE(InputSynth::durationText(0.1), QStringLiteral("0.1"));
}

void TestScreenContract::inputErrors_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<bool>("withMeta");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    const QJsonArray inside{10, 10};
    QTest::newRow("unknown action") << "hover" << QJsonObject() << true << "not_implemented"
                                    << "InputSynth.hover";
    QTest::newRow("case matters") << "Left_Click" << QJsonObject() << true << "not_implemented"
                                  << "InputSynth.Left_Click";
    QTest::newRow("click without meta") << "left_click" << QJsonObject() << false << "failed"
                                        << "sem screenshot base para mapear coordenadas";
    QTest::newRow("three numbers") << "mouse_move" << QJsonObject{{"coordinate", QJsonArray{1, 2, 3}}} << true
                                   << "failed"
                                   << "coordinate ausente ou inválido";
    QTest::newRow("one number") << "double_click" << QJsonObject{{"coordinate", QJsonArray{1}}} << true
                                << "failed"
                                << "coordinate ausente ou inválido";
    QTest::newRow("string element") << "right_click" << QJsonObject{{"coordinate", QJsonArray{1, "2"}}}
                                    << true << "failed"
                                    << "coordinate ausente ou inválido";
    QTest::newRow("at the far edge is inside, past it is not")
        << "left_click" << QJsonObject{{"coordinate", QJsonArray{1356.1, 0}}} << true << "out_of_bounds"
        << "coordenada (1356,0) fora dos limites da imagem 1356x847";
    QTest::newRow("negative") << "middle_click" << QJsonObject{{"coordinate", QJsonArray{-0.5, 10}}} << true
                              << "out_of_bounds"
                              << "coordenada (0,10) fora dos limites da imagem 1356x847";
    QTest::newRow("message names the pair")
        << "triple_click" << QJsonObject{{"coordinate", QJsonArray{1700, 20.5}}} << true << "out_of_bounds"
        << "coordenada (1700,20) fora dos limites da imagem 1356x847";
    QTest::newRow("drag without meta") << "left_click_drag" << QJsonObject() << false << "failed"
                                       << "sem screenshot base para mapear o arrasto";
    QTest::newRow("drag without start")
        << "left_click_drag" << QJsonObject{{"coordinate", inside}} << true << "failed"
        << "left_click_drag requer start_coordinate";
    QTest::newRow("drag without end")
        << "left_click_drag" << QJsonObject{{"start_coordinate", inside}} << true << "failed"
        << "left_click_drag requer coordinate (destino)";
    QTest::newRow("drag start outside first")
        << "left_click_drag"
        << QJsonObject{{"start_coordinate", QJsonArray{2000, 0}}, {"coordinate", QJsonArray{3000, 0}}} << true
        << "out_of_bounds"
        << "coordenada (2000,0) fora dos limites da imagem 1356x847";
    QTest::newRow("mouse down outside")
        << "left_mouse_down" << QJsonObject{{"coordinate", QJsonArray{0, 900}}} << true << "out_of_bounds"
        << "coordenada (0,900) fora dos limites da imagem 1356x847";
    QTest::newRow("scroll outside") << "scroll" << QJsonObject{{"coordinate", QJsonArray{-1, 0}}} << true
                                    << "out_of_bounds"
                                    << "coordenada (-1,0) fora dos limites da imagem 1356x847";
    QTest::newRow("key without text") << "key" << QJsonObject() << false << "failed"
                                      << "key requer text (ex.: 'Return', 'cmd+s')";
    QTest::newRow("key with empty text") << "key" << QJsonObject{{"text", ""}} << false << "failed"
                                         << "key requer text (ex.: 'Return', 'cmd+s')";
    QTest::newRow("key with unknown chord")
        << "key" << QJsonObject{{"text", "cmd+shift"}} << false << "failed"
        << "tecla desconhecida em 'cmd+shift'";
    QTest::newRow("secure before text") << "type" << QJsonObject{{"isSecure", true}} << false << "failed"
                                        << "campo seguro (senha): digitação bloqueada — assuma o controle";
    QTest::newRow("type without text") << "type" << QJsonObject{{"text", 5}} << false << "failed"
                                       << "type requer text";
    QTest::newRow("hold without text") << "hold_key" << QJsonObject{{"text", ""}} << false << "failed"
                                       << "hold_key requer text";
    QTest::newRow("hold shift alone") << "hold_key" << QJsonObject{{"text", "shift"}} << false << "failed"
                                      << "tecla desconhecida em 'shift'";
}

void TestScreenContract::inputErrors()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, params);
    QFETCH(bool, withMeta);
    QFETCH(QString, code);
    QFETCH(QString, message);
    InputSynth synth; // no display here: every case must fail before an event is posted
    std::optional<CaptureMetadata> meta;
    if (withMeta)
        meta = metaFor(2880, 1800, {}, 2.0);
    const auto err = errorOf(synth.perform(action, params, meta));
    QVERIFY(err);
    QCOMPARE(err->errorCode(), code);
    QCOMPARE(err->message(), message);
}

void TestScreenContract::waitClampsAndNamesDuration_data()
{
    QTest::addColumn<QJsonValue>("duration");
    QTest::addColumn<qint64>("sleptMs"); // -1: no pause
    QTest::addColumn<QString>("caption");
    QTest::newRow("default") << QJsonValue() << qint64(1000) << "wait 1.0s. Screenshot anexado.";
    QTest::newRow("clamped to 60 s") << QJsonValue(100) << qint64(60000)
                                     << "wait 100.0s. Screenshot anexado.";
    QTest::newRow("negative") << QJsonValue(-5) << qint64(-1) << "wait -5.0s. Screenshot anexado.";
    QTest::newRow("half") << QJsonValue(0.5) << qint64(500) << "wait 0.5s. Screenshot anexado.";
    QTest::newRow("string is absent") << QJsonValue("3") << qint64(1000) << "wait 1.0s. Screenshot anexado.";
}

void TestScreenContract::typeNothing()
{
    InputSynth synth; // no display: an empty text needs none
    const QJsonObject result =
        QCoro::waitFor(synth.perform(QStringLiteral("type"), {{"text", ""}}, std::nullopt));
    QCOMPARE(result.value(QStringLiteral("caption")).toString(),
             QStringLiteral("type \"\". Screenshot anexado."));
    const auto err = errorOf(synth.perform(QStringLiteral("type"), {{"text", "x"}}, std::nullopt));
    QVERIFY(err);
    QCOMPARE(err->errorCode(), QStringLiteral("permission_missing"));
    QVERIFY(err->message().startsWith(QStringLiteral("entrada sintética indisponível: ")));
}

// The user takes control while the agent types a long text, with another action waiting its turn:
// the typing ends at its next pause, the waiting action does nothing, held input is let go.
void TestScreenContract::stopEndsTypingAndDropsQueuedActions()
{
    auto owned = std::make_unique<CountingInjector>();
    CountingInjector* injector = owned.get();
    InputSynth synth(std::move(owned));
    std::optional<QCoro::Task<QJsonObject>> queued;
    int pauses = 0;
    synth.setSleeper([&](std::chrono::nanoseconds) -> QCoro::Task<> {
        if (++pauses == 1) {
            queued.emplace(synth.perform(QStringLiteral("type"), {{"text", "fila"}}, std::nullopt));
            synth.stopAll();
        }
        co_return;
    });
    const auto typing =
        errorOf(synth.perform(QStringLiteral("type"), {{"text", QString(100, 'a')}}, std::nullopt));
    QVERIFY(typing);
    QCOMPARE(injector->typed, 20); // the first chunk only
    QVERIFY(injector->released >= 1);
    QVERIFY(queued);
    QVERIFY(errorOf(std::move(*queued)));
    QCOMPARE(injector->typed, 20);

    // What the agent asks after the stop runs.
    QVERIFY(QCoro::waitFor(synth.perform(QStringLiteral("type"), {{"text", "ok"}}, std::nullopt))
                .contains(QStringLiteral("caption")));
    QCOMPARE(injector->typed, 22);
}

void TestScreenContract::waitClampsAndNamesDuration()
{
    QFETCH(QJsonValue, duration);
    QFETCH(qint64, sleptMs);
    QFETCH(QString, caption);
    InputSynth synth;
    QList<qint64> slept;
    synth.setSleeper([&slept](std::chrono::nanoseconds d) -> QCoro::Task<> {
        slept.append(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        co_return;
    });
    QJsonObject params;
    if (!duration.isUndefined())
        params.insert(QStringLiteral("duration"), duration);
    const QJsonObject result = QCoro::waitFor(synth.perform(QStringLiteral("wait"), params, std::nullopt));
    QCOMPARE(result, QJsonObject({{QStringLiteral("caption"), caption}}));
    QCOMPARE(slept, sleptMs < 0 ? QList<qint64>() : QList<qint64>{sleptMs});
}

QTEST_GUILESS_MAIN(TestScreenContract)
#include "test_screen_contract.moc"
