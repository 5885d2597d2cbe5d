#include "VuskLog.h"

#include "DataFolder.h"
#include "OwnerOnlyFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString escapeBreaks(QString text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    }
    return text;
}

struct LogLocation
{
    QString folder;
    QString file;
    QString older;
    bool usable = false; // false: lines reach only the console

    LogLocation()
    {
        // The data folder, its parent and the logs folder are owner-only, whoever creates them
        // first; a data folder or logs folder that someone else may have prepared is refused.
        const std::optional<QString> data = DataFolder::ensure();
        folder = data.value_or(DataFolder::path()) + QLatin1String("/logs");
        file = folder + QLatin1String("/vusk.log");
        older = file + QLatin1String(".1");
        if (!data)
            return;
        OwnerOnlyFiles::makeDirs(folder);
        const QString problem = OwnerOnlyFiles::ownFolderProblem(folder);
        usable = problem.isEmpty();
        if (!usable)
            DataFolder::reportOnce(
                QStringLiteral("pasta de logs recusada: %1; o log vai só para o console").arg(problem));
    }
};

const LogLocation& location()
{
    static const LogLocation loc;
    return loc;
}

// "yyyy-MM-dd HH:mm:ss.zzz" in local time. Only the milliseconds change within a second, so each
// thread formats the rest once a second instead of on every line.
QByteArray timeStamp()
{
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedPrefix;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond) {
        cachedPrefix = QDateTime::fromMSecsSinceEpoch(second * 1000)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
                           .toUtf8();
        cachedSecond = second;
    }
    const int milli = int(ms - second * 1000);
    QByteArray stamp;
    stamp.reserve(cachedPrefix.size() + 3);
    stamp.append(cachedPrefix)
        .append(char('0' + milli / 100))
        .append(char('0' + milli / 10 % 10))
        .append(char('0' + milli % 10));
    return stamp;
}

class Writer
{
public:
    // After its last line the writer keeps looking at the queue every kPoll for a while, so that
    // a burst of lines costs no wake-ups; then it sleeps until a line wakes it.
    static constexpr std::chrono::milliseconds kPoll{1};
    static constexpr int kIdlePolls = 50;

    Writer() : m_thread([this] { run(); }) {}

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void push(QByteArray line)
    {
        bool asleep;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(line));
            ++m_queued;
            asleep = m_asleep;
        }
        // Waking a sleeping thread costs the caller far more than the line itself; a writer that
        // was busy a moment ago looks at the queue again on its own within kPoll.
        if (asleep)
            m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_queued;
        m_wake.notify_one();
        m_done.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run()
    {
        // Background work: waking this thread for a line must not preempt the thread that logged it.
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
        std::unique_lock lock(m_mutex);
        int idlePolls = 0;
        for (;;) {
            if (m_queue.empty()) {
                if (m_stop)
                    return;
                if (idlePolls < kIdlePolls) {
                    ++idlePolls;
                    m_wake.wait_for(lock, kPoll);
                    continue;
                }
                m_asleep = true;
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                m_asleep = false;
                continue;
            }
            idlePolls = 0;
            QByteArray line = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            write(line);
            lock.lock();
            ++m_written;
            m_done.notify_all();
        }
    }

    static void write(const QByteArray& line)
    {
        const LogLocation& loc = location();
        if (!loc.usable)
            return;
        const QByteArray file = QFile::encodeName(loc.file);
        struct stat st
        {
        };
        if (::lstat(file.constData(), &st) == 0 && qint64(st.st_size) > VuskLog::kRotateBytes) {
            QFile::remove(loc.older);
            ::rename(file.constData(), QFile::encodeName(loc.older).constData());
        }
        // Never through a link, never into another user's file.
        QString why;
        if (!OwnerOnlyFiles::append(loc.file, line, &why))
            DataFolder::reportOnce(QStringLiteral("log não gravado em %1: %2").arg(loc.file, why));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<QByteArray> m_queue;
    quint64 m_queued = 0;
    quint64 m_written = 0;
    bool m_stop = false;
    bool m_asleep = false;
    std::thread m_thread;
};

Writer& writer()
{
    static Writer w;
    return w;
}

} // namespace

void VuskLog::log(const QString& tag, const QString& message)
{
    const QByteArray stamp = timeStamp();
    // "[tag] message", shared by the console and the file line.
    const QByteArray body =
        (QLatin1Char('[') + escapeBreaks(tag) + QLatin1String("] ") + escapeBreaks(message)).toUtf8();

    std::fprintf(stderr, "[Vusk] %s\n", body.constData());

    QByteArray line;
    line.reserve(stamp.size() + 1 + body.size() + 1);
    line.append(stamp).append(' ').append(body).append('\n');
    writer().push(std::move(line));
}

void VuskLog::logOnce(const QString& tag, const QString& message)
{
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        std::lock_guard lock(mutex);
        const QString key = tag + QChar(0) + message;
        if (logged.contains(key))
            return;
        // Bounded: past this, a repeated line is logged again rather than remembered.
        if (logged.size() < 10000)
            logged.insert(key);
    }
    log(tag, message);
}

QString VuskLog::path()
{
    return location().file;
}

void VuskLog::flush()
{
    writer().flush();
}
