// What a feed test watches while it scrolls (Vusk.Fixtures FeedWatch): the items a list makes in
// its content (entries, header and footer) and how many of them are still alive (a released entry
// lives until its deletion, which needs the event loop), and a watchdog. A layout that never
// converges holds the GUI thread inside one polish pass: no QtTest wait returns from it, so the
// watchdog's own thread ends the process with a message once the GUI thread has not come back to
// its event loop for a long while, or once the items made and never deleted pile up far beyond
// what any list could need.
//
// `synchronousBuilds` takes the incubation controller off the engine while set: the list's cache
// builds then run inside its layout, as in an engine that has none.
#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QTimer>
#include <QtQml>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <thread>
#include <unistd.h>

class FeedWatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(int made READ made)
    Q_PROPERTY(int alive READ alive)
    Q_PROPERTY(bool synchronousBuilds READ synchronousBuilds WRITE setSynchronousBuilds)

public:
    // Far beyond any list here (the feeds hold a few dozen cards); well below what takes a
    // machine down.
    static constexpr int kPileUp = 1500;
    static constexpr std::chrono::seconds kStuck{30};

    explicit FeedWatch(QObject* parent = nullptr) : QObject(parent)
    {
        m_beat.store(now(), std::memory_order_relaxed);
        connect(&m_heart, &QTimer::timeout, this, [this] { m_beat.store(now(), std::memory_order_relaxed); });
        m_heart.start(50);
        m_thread = std::thread([this] { keepWatch(); });
    }
    ~FeedWatch() override
    {
        m_quit.store(true);
        m_thread.join();
        setSynchronousBuilds(false);
    }

    QQuickItem* list() const { return m_list; }
    void setList(QQuickItem* list)
    {
        if (m_content)
            disconnect(m_content, nullptr, this, nullptr);
        m_list = list;
        m_content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        if (m_content) {
            connect(m_content, &QQuickItem::childrenChanged, this, &FeedWatch::look);
            look();
        }
        Q_EMIT listChanged();
    }
    int made() const { return m_made.load(); }
    int alive() const { return m_alive.load(); }

    bool synchronousBuilds() const { return m_sync; }
    void setSynchronousBuilds(bool on)
    {
        QQmlEngine* engine = qmlEngine(this);
        if (!engine || on == m_sync)
            return;
        m_sync = on;
        if (on) {
            m_saved = engine->incubationController();
            engine->setIncubationController(nullptr);
        } else {
            engine->setIncubationController(m_saved);
            m_saved = nullptr;
        }
    }

    // What the process was doing, told if the watchdog has to end it.
    Q_INVOKABLE void doing(const QString& what)
    {
        const std::lock_guard<std::mutex> lock(m_doingLock);
        m_doing = what.toUtf8();
    }

Q_SIGNALS:
    void listChanged();

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void look()
    {
        for (QQuickItem* child : m_content->childItems()) {
            // Every item of the content: an entry is named only once it is complete.
            if (m_seen.contains(child))
                continue;
            m_seen.insert(child);
            ++m_made;
            ++m_alive;
            connect(child, &QObject::destroyed, this, [this, child] {
                m_seen.remove(child);
                --m_alive;
            });
        }
    }

    void keepWatch()
    {
        while (!m_quit.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const char* why = nullptr;
            if (m_alive.load() > kPileUp)
                why = "the list made entries that were never deleted, without end";
            else if (now() - m_beat.load(std::memory_order_relaxed) > qint64(kStuck.count()) * 1000)
                why = "the GUI thread has not come back to its event loop";
            if (!why)
                continue;
            // Nothing of Qt's but a byte array: the GUI thread holds the rest.
            const std::lock_guard<std::mutex> lock(m_doingLock);
            std::fprintf(stderr, "FAIL!  : FeedWatch: %s (%d entries made, %d alive) while: %s\n", why,
                         m_made.load(), m_alive.load(), m_doing.constData());
            std::fflush(stderr);
            ::_exit(1);
        }
    }

    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_content;
    QSet<QObject*> m_seen;
    std::atomic<int> m_made{0};
    std::atomic<int> m_alive{0};
    std::atomic<qint64> m_beat{0};
    std::atomic<bool> m_quit{false};
    std::mutex m_doingLock;
    QByteArray m_doing = "starting";
    QTimer m_heart;
    std::thread m_thread;
    QQmlIncubationController* m_saved = nullptr;
    bool m_sync = false;
};

namespace {

void registerFeedWatch()
{
    qmlRegisterType<FeedWatch>("Vusk.Fixtures", 1, 0, "FeedWatch");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerFeedWatch)

#include "FeedWatch.moc"
