// Times one screenshot result (capture, scale, PNG, base64) on the current X display, beside the
// same work done by ImageMagick's `import -window root` and `convert -resize`, and sweeps the PNG
// compression level over the sent image. Run through bench/screen/run-screenshot-bench.sh.
#include "ScreenCapture.h"
#include "X11ScreenGrabber.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// A desktop-like picture: a page of coloured text, panels and a photo-like gradient, so that the
// PNG sizes and times resemble a real screen rather than a flat colour.
class Scene : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect all(QPoint(0, 0), size());
        p.fillRect(all, QColor(246, 246, 248));
        p.fillRect(0, 0, width(), 28, QColor(40, 44, 52));
        p.fillRect(0, 28, width() / 5, height(), QColor(230, 232, 236));
        QLinearGradient g(width() * 0.6, 60, width(), height());
        g.setColorAt(0, QColor(30, 90, 160));
        g.setColorAt(0.5, QColor(200, 120, 60));
        g.setColorAt(1, QColor(20, 140, 90));
        p.fillRect(QRect(int(width() * 0.62), 60, int(width() * 0.35), int(height() * 0.45)), g);
        QFont f = p.font();
        f.setPixelSize(14);
        p.setFont(f);
        const QColor ink[] = {QColor(30, 30, 30), QColor(160, 40, 120), QColor(20, 110, 170),
                              QColor(90, 130, 20)};
        int n = 0;
        for (int y = 50; y < height() - 10; y += 19) {
            for (int x = width() / 5 + 12; x < int(width() * 0.6); x += 260) {
                p.setPen(ink[n++ % 4]);
                p.drawText(x, y, QStringLiteral("for (auto& item : items) total += item.value(%1);").arg(n));
            }
            p.setPen(QColor(70, 70, 70));
            p.drawText(12, y, QStringLiteral("Pasta %1").arg(y / 19));
        }
    }
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 15;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

    Scene scene;
    scene.setFlags(Qt::Window | Qt::FramelessWindowHint);
    scene.setGeometry(QRect(QPoint(0, 0), screen));
    scene.show();
    if (!QTest::qWaitForWindowExposed(&scene))
        return 1;
    QTest::qWait(300);

    ScreenCapture capture;
    QList<double> grab, scale, png, b64, total;
    qsizetype bytes = 0;
    QImage sent;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const ScreenCapture::Capture cap = capture.captureFull();
        const qint64 t1 = t.nsecsElapsed();
        sent = ScreenCapture::imageToSend(cap.image, cap.meta);
        const qint64 t2 = t.nsecsElapsed();
        const QByteArray encoded = ScreenCapture::encodePNG(sent);
        const qint64 t3 = t.nsecsElapsed();
        const QByteArray base64 = encoded.toBase64();
        const qint64 t4 = t.nsecsElapsed();
        bytes = encoded.size();
        grab << t1 / 1e6;
        scale << (t2 - t1) / 1e6;
        png << (t3 - t2) / 1e6;
        b64 << (t4 - t3) / 1e6;
        total << t4 / 1e6;
        Q_UNUSED(base64);
    }
    const double ours = median(total);
    std::printf("screen %dx%d, sent %dx%d, %d rounds\n", screen.width(), screen.height(), sent.width(),
                sent.height(), rounds);
    std::printf("ours: %.1f ms median, PNG %lld bytes\n", ours, qlonglong(bytes));
    const double stages = median(grab) + median(scale) + median(png) + median(b64);
    std::printf(
        "  capture %.1f ms (%.0f%%)  scale %.1f ms (%.0f%%)  png %.1f ms (%.0f%%)  base64 %.1f ms (%.0f%%)\n",
        median(grab), 100 * median(grab) / stages, median(scale), 100 * median(scale) / stages, median(png),
        100 * median(png) / stages, median(b64), 100 * median(b64) / stages);

    const QString importTool = findTool({QStringLiteral("import-im6.q16"), QStringLiteral("import")});
    const QString convertTool = findTool({QStringLiteral("convert-im6.q16"), QStringLiteral("convert")});
    if (importTool.isEmpty() || convertTool.isEmpty()) {
        std::printf("ImageMagick not found in /usr/bin: tool pipeline not measured\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    const QString small = dir.filePath(QStringLiteral("sent.png"));
    const bool resize = sent.size() != screen;
    QList<double> tool;
    for (int i = 0; i < std::max(3, rounds / 3); ++i) {
        QElapsedTimer t;
        t.start();
        if (!run(importTool, {QStringLiteral("-window"), QStringLiteral("root"), shot}))
            return 2;
        QString out = shot;
        if (resize) {
            if (!run(convertTool, {shot, QStringLiteral("-resize"),
                                   QStringLiteral("%1x%2!").arg(sent.width()).arg(sent.height()), small}))
                return 2;
            out = small;
        }
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray base64 = f.readAll().toBase64();
        tool << t.nsecsElapsed() / 1e6;
        Q_UNUSED(base64);
    }
    const double theirs = median(tool);
    std::printf("import%s: %.1f ms median\n", resize ? " + convert -resize" : "", theirs);
    std::printf("ratio: %.1fx faster\n", theirs / ours);
    return 0;
}
