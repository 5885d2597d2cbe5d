#pragma once

// What the view benchmarks share: a real window for a view made from QML text, frame and stall
// meters on the GUI thread, a census of the objects made while an update is applied and drawn, a
// counter of property changes under an item, and the compact tables they print.
#include "UiSetup.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSGRendererInterface>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unordered_set>
#include <vector>

// Qt's object hooks (exported by QtCore for debugging tools, declared in a private header).
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace ViewBench {

// ---- clocks ----

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Processor time of the whole process (all threads), user and system.
inline double processCpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// ---- figures ----

struct Summary
{
    qsizetype n = 0;
    double p50 = 0, p99 = 0, max = 0, mean = 0;
};

inline Summary summarize(std::vector<double> v)
{
    Summary s;
    s.n = qsizetype(v.size());
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.max = v.back();
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    return s;
}

inline std::vector<double> slice(const std::vector<double>& v, size_t from, size_t count)
{
    from = std::min(from, v.size());
    return {v.begin() + qsizetype(from), v.begin() + qsizetype(std::min(v.size(), from + count))};
}

// "name count" pairs, most frequent first.
inline QString topCounts(const QHash<QString, int>& counts, int n)
{
    QList<QPair<int, QString>> list;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        list << qMakePair(it.value(), it.key());
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < std::min<int>(n, int(list.size())); ++i)
        out << QStringLiteral("%1 %2").arg(list[i].second).arg(list[i].first);
    return out.join(QStringLiteral(", "));
}

// The engine's lines of one tool call and its result.
inline QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input)
{
    return QJsonObject{
        {"type", "assistant"},
        {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                                {"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}}}}}};
}

inline QJsonObject toolResult(const QString& id, const QJsonValue& content, bool isError = false)
{
    return QJsonObject{
        {"type", "user"},
        {"message",
         QJsonObject{{"content", QJsonArray{QJsonObject{
                                     {"type", "tool_result"}, {"tool_use_id", id}, {"content", content}, {"is_error", isError}}}}}}};
}

inline void header(const char* title)
{
    std::printf("\n%s\n", title);
    std::printf("  %-44s %6s %9s %9s %9s %9s\n", "", "n", "p50 ms", "p99 ms", "max ms", "mean ms");
}

inline void row(const char* label, const Summary& s)
{
    std::printf("  %-44s %6lld %9.3f %9.3f %9.3f %9.3f\n", label, (long long)s.n, s.p50, s.p99, s.max, s.mean);
    std::fflush(stdout);
}

inline void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::printf("  ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
    std::fflush(stdout);
}

// The machine the figures were taken on.
inline void machine()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    QByteArray loadavg;
    if (load.open(QIODevice::ReadOnly))
        loadavg = load.readAll().trimmed();
    std::printf("machine: %d cores, load average %s, platform %s\n", QThread::idealThreadCount(),
                loadavg.constData(), qPrintable(QGuiApplication::platformName()));
}

// ---- the event loop ----

inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (checked after each batch of events), or the time is out.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; });
    guard.start(timeoutMs);
    while (!done()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ---- frames ----

// Counts the frames a window draws and times each one on the GUI thread, from the update request
// that starts it (polish, where delegates are made and text is laid out, comes first) to the swap.
class FrameMeter : public QObject
{
public:
    explicit FrameMeter(QQuickWindow* window) : m_window(window)
    {
        window->installEventFilter(this);
        // The software renderer draws on the GUI thread: every signal below comes on it. A frame
        // that starts without an update request (an expose) is timed from its first signal.
        connect(window, &QQuickWindow::afterAnimating, this, [this] { mark(); }, Qt::DirectConnection);
        connect(window, &QQuickWindow::beforeFrameBegin, this, [this] { mark(); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                const double t = nowMs();
                if (m_start > 0)
                    m_durations.push_back(t - m_start);
                if (m_lastSwap > 0)
                    m_gaps.push_back(t - m_lastSwap);
                m_lastSwap = t;
                m_start = 0;
                ++m_frames;
            },
            Qt::DirectConnection);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A request that draws nothing is overwritten by the next one.
        if (watched == m_window && event->type() == QEvent::UpdateRequest)
            m_start = nowMs();
        return false;
    }

    int frames() const { return m_frames; }
    const std::vector<double>& durations() const { return m_durations; }
    const std::vector<double>& gaps() const { return m_gaps; }
    double lastDuration() const { return m_durations.empty() ? 0 : m_durations.back(); }
    void clear()
    {
        m_durations.clear();
        m_gaps.clear();
        m_lastSwap = 0;
    }

    // Asks for a frame and waits until one has been swapped; false when none came.
    bool nextFrame(int timeoutMs = 5000)
    {
        const int before = m_frames;
        m_window->update();
        return spinUntil([&] { return m_frames > before; }, timeoutMs);
    }

private:
    void mark()
    {
        if (m_start == 0)
            m_start = nowMs();
    }

    QQuickWindow* m_window;
    int m_frames = 0;
    double m_start = 0;
    double m_lastSwap = 0;
    std::vector<double> m_durations;
    std::vector<double> m_gaps;
};

// Ticks every millisecond, as an animation asks to be woken, and records how late each tick came:
// the time the GUI thread was held by other work (or kept off a processor by other programs).
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double t = nowMs();
            m_late.push_back(std::max(0.0, t - m_last - 1.0));
            m_last = t;
        });
    }
    void start()
    {
        m_late.clear();
        // The first tick counts from here: work right after the start is a stall too.
        m_last = nowMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    const std::vector<double>& lateness() const { return m_late; }

private:
    QTimer m_timer;
    double m_last = 0;
    std::vector<double> m_late;
};

// ---- objects made during an update ----

// Records the QObjects made on the GUI thread while armed and reports those still alive by type
// (a QML type's generated class name loses its "_QMLTYPE_n" suffix).
class ObjectCensus
{
public:
    static ObjectCensus& instance()
    {
        static ObjectCensus census;
        return census;
    }

    // Qt's hook table must be the version this was written against.
    bool available() const { return qtHookData[2] >= 0x060000 && qtHookData[1] >= 5; }

    // Call on the GUI thread, before the objects to count are made.
    void install()
    {
        if (!available() || m_installed)
            return;
        m_mainThread = std::this_thread::get_id();
        m_previousAdd = qtHookData[3];
        m_previousRemove = qtHookData[4];
        qtHookData[3] = reinterpret_cast<quintptr>(&ObjectCensus::added);
        qtHookData[4] = reinterpret_cast<quintptr>(&ObjectCensus::removed);
        m_installed = true;
    }

    void arm()
    {
        QMutexLocker lock(&m_mutex);
        m_made.clear();
        m_count = 0;
        m_armed = true;
    }

    struct Result
    {
        int made = 0;                // objects made while armed, dead or alive
        int alive = 0;               // of which still alive
        int items = 0;               // alive Qt Quick items
        QHash<QString, int> byType;  // alive, by type
        QStringList itemNames;       // alive items: "type/objectName"
        // Alive items whose type or object name matches.
        int matching(const QRegularExpression& re) const
        {
            int n = 0;
            for (const QString& name : itemNames)
                if (re.match(name).hasMatch())
                    ++n;
            return n;
        }
    };

    Result disarm()
    {
        QMutexLocker lock(&m_mutex);
        m_armed = false;
        Result r;
        r.made = m_count;
        for (QObject* o : m_made) {
            ++r.alive;
            if (qobject_cast<QQuickItem*>(o)) {
                ++r.items;
                r.itemNames << typeName(o) + u'/' + o->objectName();
            }
            r.byType[typeName(o)] += 1;
        }
        m_made.clear();
        return r;
    }

    static QString typeName(const QObject* o)
    {
        QString name = QString::fromLatin1(o->metaObject()->className());
        const qsizetype cut = name.indexOf(QLatin1String("_QMLTYPE_"));
        if (cut > 0)
            name.truncate(cut);
        const qsizetype anon = name.indexOf(QLatin1String("_QML_"));
        if (anon > 0)
            name.truncate(anon);
        return name;
    }

private:
    static void added(QObject* o)
    {
        ObjectCensus& c = instance();
        if (c.m_previousAdd)
            reinterpret_cast<void (*)(QObject*)>(c.m_previousAdd)(o);
        // Not QThread::currentThread(): on a foreign thread that makes an object, and so re-enters.
        if (!c.m_armed || std::this_thread::get_id() != c.m_mainThread)
            return;
        QMutexLocker lock(&c.m_mutex);
        ++c.m_count;
        c.m_made.insert(o);
    }
    static void removed(QObject* o)
    {
        ObjectCensus& c = instance();
        if (c.m_previousRemove)
            reinterpret_cast<void (*)(QObject*)>(c.m_previousRemove)(o);
        if (!c.m_armed)
            return;
        QMutexLocker lock(&c.m_mutex);
        c.m_made.erase(o);
    }

    QMutex m_mutex;
    std::unordered_set<QObject*> m_made;
    int m_count = 0;
    bool m_armed = false;
    bool m_installed = false;
    quintptr m_previousAdd = 0;
    quintptr m_previousRemove = 0;
    std::thread::id m_mainThread;
};

// ---- property changes under an item ----

// Counts every change notification of every property of an item and of all objects below it
// (visual children and QObject children): a binding re-evaluated to a new value shows up here.
class ChangeCounter : public QObject
{
    Q_OBJECT
public:
    void watch(QObject* root)
    {
        if (!root || m_watched.contains(root))
            return;
        m_watched.insert(root);
        const QMetaObject* mo = root->metaObject();
        const int slot = metaObject()->indexOfSlot("hit()");
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (p.hasNotifySignal())
                QMetaObject::connect(root, p.notifySignalIndex(), this, slot, Qt::DirectConnection);
        }
        for (QObject* child : root->children())
            watch(child);
        if (auto* item = qobject_cast<QQuickItem*>(root))
            for (QQuickItem* child : item->childItems())
                watch(child);
    }
    int hits() const { return m_hits; }
    // "type/objectName.signal": count, most frequent first.
    QString top(int n) const { return topCounts(m_by, n); }
    void reset()
    {
        m_hits = 0;
        m_by.clear();
    }

public Q_SLOTS:
    void hit()
    {
        ++m_hits;
        if (QObject* s = sender()) {
            const QMetaMethod signal = s->metaObject()->method(senderSignalIndex());
            QString type = QString::fromLatin1(s->metaObject()->className());
            type.truncate(type.indexOf(QLatin1String("_QML")) > 0 ? type.indexOf(QLatin1String("_QML")) : type.size());
            m_by[type + u'/' + s->objectName() + u'.' + QString::fromLatin1(signal.name())] += 1;
        }
    }

private:
    QSet<QObject*> m_watched;
    QHash<QString, int> m_by;
    int m_hits = 0;
};

// ---- a view in a real window ----

struct Shown
{
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> object;
    QQuickItem* item = nullptr;
    QString error;
};

// Makes `qml` (a whole QML document whose root is an item) with the given initial properties and
// shows it filling a window of `size`, waiting for the first frame.
inline Shown show(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties, QSize size,
                  const QString& title = QStringLiteral("bench"))
{
    Shown s;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/") + title + QStringLiteral(".qml")));
    if (component.isError()) {
        s.error = component.errorString();
        return s;
    }
    s.object.reset(component.createWithInitialProperties(properties));
    s.item = qobject_cast<QQuickItem*>(s.object.get());
    if (!s.item) {
        s.error = component.errorString().isEmpty() ? QStringLiteral("the root is not an item")
                                                    : component.errorString();
        s.object.reset();
        return s;
    }
    s.window = std::make_unique<QQuickWindow>();
    s.window->setTitle(title);
    s.window->setGeometry(QRect(QPoint(0, 0), size));
    s.item->setParentItem(s.window->contentItem());
    s.item->setSize(QSizeF(size));
    QObject::connect(s.window.get(), &QQuickWindow::widthChanged, s.item, [item = s.item](int w) { item->setWidth(w); });
    QObject::connect(s.window.get(), &QQuickWindow::heightChanged, s.item, [item = s.item](int h) { item->setHeight(h); });
    int frames = 0;
    QObject::connect(s.window.get(), &QQuickWindow::frameSwapped, s.item, [&frames] { ++frames; });
    s.window->show();
    if (!spinUntil([&] { return frames > 0; }, 20000))
        s.error = QStringLiteral("the window drew no frame");
    static bool told = false;
    if (!told && s.window->rendererInterface()) {
        told = true;
        std::printf("renderer: %s\n", s.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                          ? "software"
                                          : "not software (set QT_QUICK_BACKEND=software)");
        std::fflush(stdout);
    }
    QObject::disconnect(s.window.get(), &QQuickWindow::frameSwapped, s.item, nullptr);
    return s;
}

// Every object under `root` (inclusive) whose class inherits `className`.
inline QList<QObject*> findByClass(QObject* root, const char* className)
{
    QList<QObject*> out;
    QSet<QObject*> seen;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        if (seen.contains(o))
            return;
        seen.insert(o);
        if (o->inherits(className))
            out << o;
        for (QObject* c : o->children())
            walk(c);
        if (auto* item = qobject_cast<QQuickItem*>(o))
            for (QQuickItem* c : item->childItems())
                walk(c);
    };
    walk(root);
    return out;
}

// Resident memory in MB: now ("VmRSS:"), or the peak since the last reset ("VmHWM:").
inline double residentMb(const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the peak of resident memory afresh.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace ViewBench
