// Times one screenshot result on the current X display, which shows a desktop with a photograph in
// one window and a page of text in another:
// - how long the GUI thread is held per screenshot (the app's way: read, scale and encode on a
//   worker): its own processor time, and how late a 1 ms timer on it fires meanwhile;
// - the whole result, from the call to the base64 PNG, beside the same work done serially on the
//   GUI thread and beside ImageMagick's `import -window root` and `convert -resize`;
// - PNG encoding of the sent image by stripe count, row filter and level.
// Run through bench/screen/run-screenshot-bench.sh.
#include "PngEncoder.h"
#include "ScreenCapture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

// A landscape photograph: fractal noise for sky, clouds and hills, with light and sensor grain, so
// that it compresses like a real photograph and not like a gradient.
QImage photograph(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    constexpr int G = 256;
    std::vector<float> lattice(G * G);
    for (float& v : lattice)
        v = float(rng.generateDouble());
    auto at = [&](int x, int y) { return lattice[size_t((y & (G - 1)) * G + (x & (G - 1)))]; };
    auto noise = [&](float x, float y) {
        const int xi = int(std::floor(x)), yi = int(std::floor(y));
        const float fx = x - float(xi), fy = y - float(yi);
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const float a = at(xi, yi) + sx * (at(xi + 1, yi) - at(xi, yi));
        const float b = at(xi, yi + 1) + sx * (at(xi + 1, yi + 1) - at(xi, yi + 1));
        return a + sy * (b - a);
    };
    const float unit = float(std::max(w, h)) / 640.0f;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float v = 0, amp = 0.5f, f = 1.0f / (160 * unit);
            for (int o = 0; o < 6; ++o) {
                v += amp * noise(float(x) * f + float(o * 17), float(y) * f + float(o * 31));
                amp *= 0.5f;
                f *= 2;
            }
            const float t = float(y) / float(h);
            const float horizon = 0.45f + 0.15f * (v - 0.5f);
            float r, g, b;
            if (t < horizon) {
                const float c = std::clamp((v - 0.45f) * 3.0f, 0.0f, 1.0f);
                r = 90 + 120 * c + 40 * t;
                g = 140 + 90 * c + 30 * t;
                b = 210 + 40 * c;
            } else {
                const float s = std::clamp(v * 1.6f - 0.3f, 0.0f, 1.0f);
                const float shade = 0.6f +
                                    0.2f * (noise(float(x) / (9 * unit), float(y) / (9 * unit)) - 0.5f) +
                                    0.4f * (1 - t);
                r = (60 + 90 * s) * shade;
                g = (80 + 100 * (1 - s) + 40 * s) * shade;
                b = (30 + 40 * s) * shade;
            }
            const int n = int(rng.bounded(7)) - 3;
            line[x] = qRgb(std::clamp(int(r) + n, 0, 255), std::clamp(int(g) + n, 0, 255),
                           std::clamp(int(b) + n, 0, 255));
        }
    }
    return img;
}

void drawTitleBar(QPainter& p, int width, const QString& title)
{
    p.fillRect(0, 0, width, 30, QColor(236, 236, 238));
    p.setPen(QColor(60, 60, 64));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(0, 0, width, 30), Qt::AlignCenter, title);
    const QColor dots[] = {QColor(237, 106, 94), QColor(245, 191, 79), QColor(98, 197, 84)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(16 + 20 * i, 15), 6, 6);
    }
}

// The desktop behind the windows: a wallpaper gradient and a top panel.
class Desktop : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(38, 70, 120));
        g.setColorAt(1, QColor(120, 60, 110));
        p.fillRect(QRect(QPoint(0, 0), size()), g);
        p.fillRect(0, 0, width(), 26, QColor(24, 24, 28));
        p.setPen(Qt::white);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(QRect(12, 0, 400, 26), Qt::AlignVCenter, QStringLiteral("Atividades   Arquivos   Editor"));
        p.drawText(QRect(width() - 160, 0, 148, 26), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("seg 14 dez  12:00"));
    }
};

class PhotoWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_photo.size() != QSize(width(), height() - 30))
            m_photo = photograph(width(), height() - 30);
        drawTitleBar(p, width(), QStringLiteral("paisagem.jpg"));
        p.drawImage(0, 30, m_photo);
    }

private:
    QImage m_photo;
};

// A page of a real text (a licence Debian ships) in a sans and a monospaced font.
class TextWindow : public QRasterWindow
{
public:
    TextWindow()
    {
        QFile file(QStringLiteral("/usr/share/common-licenses/GPL-3"));
        if (file.open(QIODevice::ReadOnly))
            m_lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (m_lines.size() < 10)
            for (int i = 0; i < 400; ++i)
                m_lines
                    << QStringLiteral("Linha %1: o agente lê esta página de texto enquanto trabalha.").arg(i);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        drawTitleBar(p, width(), QStringLiteral("GPL-3 — Editor de texto"));
        p.fillRect(0, 30, 44, height(), QColor(245, 245, 247));
        QFont sans(QStringLiteral("DejaVu Sans"));
        sans.setPixelSize(14);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(13);
        int n = 0;
        for (int y = 50; y < height() - 6; y += 19, ++n) {
            p.setFont(mono);
            p.setPen(QColor(150, 150, 156));
            p.drawText(QRect(0, y - 14, 38, 19), Qt::AlignRight, QString::number(n + 1));
            p.setFont(n % 23 == 0 ? mono : sans);
            p.setPen(n % 23 == 0 ? QColor(20, 110, 170) : QColor(30, 30, 32));
            p.drawText(54, y, m_lines.at(n % m_lines.size()));
        }
    }

private:
    QStringList m_lines;
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

double maximum(const QList<double>& v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

QString findTool(const QStringList& names)
{
    // Debian's own binaries; a stand-in earlier on PATH would not measure ImageMagick.
    for (const QString& n : names) {
        const QString path = QStringLiteral("/usr/bin/") + n;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

bool run(const QString& program, const QStringList& args)
{
    QProcess proc;
    proc.start(program, args);
    return proc.waitForFinished(60000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

// Ticks every millisecond, as an animation asks to be woken, and records how late the GUI thread
// got to a tick: the time it was held by other work or kept off a processor.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, (now - m_last) / 1e6 - 1.0);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
};

// Processor time of the calling thread.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Processor time of this process, all threads.
double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Processor time of the child processes that have ended.
double childrenMs()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return (double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)) * 1e3 +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 15;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int W = screen.width(), H = screen.height();

    Desktop desktop;
    desktop.setFlags(Qt::Window | Qt::FramelessWindowHint);
    desktop.setGeometry(QRect(QPoint(0, 0), screen));
    desktop.show();
    TextWindow text;
    text.setFlags(Qt::Window | Qt::FramelessWindowHint);
    text.setGeometry(W * 3 / 100, H * 6 / 100, W * 46 / 100, H * 90 / 100);
    text.show();
    PhotoWindow photo;
    photo.setFlags(Qt::Window | Qt::FramelessWindowHint);
    photo.setGeometry(W * 47 / 100, H * 12 / 100, W * 50 / 100, H * 56 / 100);
    photo.show();
    if (!QTest::qWaitForWindowExposed(&desktop) || !QTest::qWaitForWindowExposed(&text) ||
        !QTest::qWaitForWindowExposed(&photo))
        return 1;
    QTest::qWait(500);

    ScreenCapture capture;
    const QString caption = QStringLiteral("Screenshot da tela ativa.");
    StallMeter meter;

    // The first screenshot starts the worker threads.
    QCoro::waitFor(capture.captureActiveDisplay(caption));

    // The event loop turning idle, for reference.
    QList<double> idle;
    for (int i = 0; i < rounds; ++i) {
        meter.reset();
        QTest::qWait(10);
        idle << meter.longest();
    }

    // The app's way, awaited on the GUI thread as the router does: the GUI thread's own processor
    // time per screenshot (it sleeps in its event loop while the worker works), then how late its
    // timer ticks, which also counts time the system gave its processor to others.
    QList<double> guiTime, longest, whole, allTime;
    qsizetype pngBytes = 0;
    QSize sentSize;
    meter.stop();
    for (int i = 0; i < rounds; ++i) {
        QTest::qWait(5);
        const double cpu0 = threadMs();
        const double all0 = processMs();
        QElapsedTimer t;
        t.start();
        const QJsonObject result = QCoro::waitFor(capture.captureActiveDisplay(caption));
        whole << t.nsecsElapsed() / 1e6;
        guiTime << threadMs() - cpu0;
        allTime << processMs() - all0;
        const QString data = result.value(QStringLiteral("content"))
                                 .toArray()
                                 .at(1)
                                 .toObject()
                                 .value(QStringLiteral("data"))
                                 .toString();
        const QByteArray png = QByteArray::fromBase64(data.toLatin1());
        pngBytes = png.size();
        if (i == 0 && argc > 2) { // a path to keep one screenshot at, to see what was measured
            QFile shotFile(QString::fromLocal8Bit(argv[2]));
            if (shotFile.open(QIODevice::WriteOnly))
                shotFile.write(png);
        }
        sentSize = QImage::fromData(png, "PNG").size();
    }
    // What the control server then does with the result on the GUI thread: its JSON text.
    QList<double> toJson;
    {
        const QJsonObject result = QCoro::waitFor(capture.captureActiveDisplay(caption));
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
            toJson << t.nsecsElapsed() / 1e6;
        }
    }
    meter.start();
    for (int i = 0; i < rounds; ++i) {
        QTest::qWait(5);
        meter.reset();
        QCoro::waitFor(capture.captureActiveDisplay(caption));
        longest << meter.longest();
    }

    // The stages one by one on this thread, and the same work done serially as it was before:
    // read, scale, PNG with one zlib stream, base64, all on the GUI thread.
    QList<double> grab, scale, encode, b64, serial;
    QImage sent;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const ScreenCapture::Capture cap = capture.captureFull();
        const qint64 t1 = t.nsecsElapsed();
        sent = ScreenCapture::imageToSend(cap.image, cap.meta);
        const qint64 t2 = t.nsecsElapsed();
        const QByteArray png = ScreenCapture::encodePNG(sent);
        const qint64 t3 = t.nsecsElapsed();
        const QByteArray base64 = PngEncoder::base64(png);
        const qint64 t4 = t.nsecsElapsed();
        grab << t1 / 1e6;
        scale << (t2 - t1) / 1e6;
        encode << (t3 - t2) / 1e6;
        b64 << (t4 - t3) / 1e6;

        t.restart();
        const ScreenCapture::Capture again = capture.captureFull();
        PngEncoder::Options one; // as before: one zlib stream at level 1, rows unfiltered
        one.deflate = PngEncoder::Deflate::Zlib;
        one.stripes = 1;
        one.filter = PngEncoder::Filter::None;
        const QByteArray serialPng =
            PngEncoder::encode(ScreenCapture::imageToSend(again.image, again.meta), one);
        const QString serialBase64 = QString::fromLatin1(serialPng.toBase64());
        serial << t.nsecsElapsed() / 1e6;
        Q_UNUSED(serialBase64);
    }

    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadFile.open(QIODevice::ReadOnly) ? loadFile.readAll().split(' ').value(0) : "?";
    std::printf("screen %dx%d (desktop, a photograph window and a text window), sent %dx%d, %d rounds, "
                "%d cores, load average %s\n",
                W, H, sentSize.width(), sentSize.height(), rounds, QThread::idealThreadCount(),
                load.constData());
    std::printf(
        "GUI thread per screenshot: busy %.2f ms median (%.2f ms worst); a 1 ms timer's tick late by at "
        "most %.2f ms median, %.2f ms worst (idle: %.2f ms)\n",
        median(guiTime), maximum(guiTime), median(longest), maximum(longest), median(idle));
    std::printf("  then the tool result's JSON text, made on the GUI thread by the control server: %.2f ms\n",
                median(toJson));
    std::printf("whole result: %.1f ms median, %.1f ms of processor time on all threads (PNG %lld bytes); "
                "serially on the GUI thread as before: %.1f ms, all of it a stall\n",
                median(whole), median(allTime), qlonglong(pngBytes), median(serial));
    std::printf("  stages: capture %.1f ms  scale %.1f ms  png %.1f ms  base64 %.1f ms\n", median(grab),
                median(scale), median(encode), median(b64));

    std::printf("png of the sent image (deflate, stripes, row filter: ms, bytes):\n");
    using D = PngEncoder::Deflate;
    using F = PngEncoder::Filter;
    struct Setting
    {
        D deflate;
        int level;
        int stripes;
        F filter;
    };
    const Setting settings[] = {
        {D::Fast, 0, 1, F::Up},   {D::Fast, 0, 2, F::Up},  {D::Fast, 0, 0, F::Up},
        {D::Fast, 0, 0, F::None}, {D::Fast, 0, 0, F::Sub}, {D::Zlib, 1, 1, F::None},
        {D::Zlib, 1, 0, F::None}, {D::Zlib, 1, 0, F::Up},  {D::Zlib, 6, 0, F::Up},
    };
    const char* filterNames[] = {"none", "sub", "up"};
    for (const Setting& s : settings) {
        PngEncoder::Options o;
        o.deflate = s.deflate;
        o.level = s.level;
        o.stripes = s.stripes;
        o.filter = s.filter;
        QList<double> ms;
        qsizetype size = 0;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            size = PngEncoder::encode(sent, o).size();
            ms << t.nsecsElapsed() / 1e6;
        }
        const PngEncoder::Options defaults;
        const bool used =
            s.deflate == defaults.deflate && s.stripes == defaults.stripes && s.filter == defaults.filter;
        const QString name =
            s.deflate == D::Fast ? QStringLiteral("fast") : QStringLiteral("zlib %1").arg(s.level);
        std::printf("  %-7s %-4s stripes, %-4s: %6.1f ms, %8lld bytes%s\n", qPrintable(name),
                    s.stripes ? qPrintable(QString::number(s.stripes)) : "auto", filterNames[int(s.filter)],
                    median(ms), qlonglong(size), used ? "  <- used" : "");
    }

    const QString importTool = findTool({QStringLiteral("import-im6.q16"), QStringLiteral("import")});
    const QString convertTool = findTool({QStringLiteral("convert-im6.q16"), QStringLiteral("convert")});
    if (importTool.isEmpty() || convertTool.isEmpty()) {
        std::printf("ImageMagick not found in /usr/bin: tool pipeline not measured\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    const QString small = dir.filePath(QStringLiteral("sent.png"));
    const bool resize = sentSize != screen;
    QList<double> tool, toolTime;
    for (int i = 0; i < std::max(3, rounds / 3); ++i) {
        const double children0 = childrenMs();
        QElapsedTimer t;
        t.start();
        if (!run(importTool, {QStringLiteral("-window"), QStringLiteral("root"), shot}))
            return 2;
        QString out = shot;
        if (resize) {
            if (!run(convertTool,
                     {shot, QStringLiteral("-resize"),
                      QStringLiteral("%1x%2!").arg(sentSize.width()).arg(sentSize.height()), small}))
                return 2;
            out = small;
        }
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return 2;
        const QString base64 = QString::fromLatin1(f.readAll().toBase64());
        tool << t.nsecsElapsed() / 1e6;
        toolTime << childrenMs() - children0;
        Q_UNUSED(base64);
    }
    const double theirs = median(tool);
    std::printf("import%s: %.1f ms median, %.1f ms of processor time\n", resize ? " + convert -resize" : "",
                theirs, median(toolTime));
    std::printf("ratio: %.1fx faster (serially on the GUI thread: %.1fx); %.1fx less processor time\n",
                theirs / median(whole), theirs / median(serial), median(toolTime) / median(allTime));
    return 0;
}
