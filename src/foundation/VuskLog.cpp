#include "VuskLog.h"

#include "OwnerOnlyFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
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

    LogLocation()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString data = base + QLatin1String("/Vandrelis/Vusk");
        folder = data + QLatin1String("/logs");
        file = folder + QLatin1String("/vusk.log");
        older = file + QLatin1String(".1");
        // The data folder and its parent are owner-only, whoever creates them first.
        OwnerOnlyFiles::makeDirs(data);
        QDir().mkpath(folder);
    }
};

const LogLocation& location()
{
    static const LogLocation loc;
    return loc;
}

class Writer
{
public:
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
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(line));
            ++m_queued;
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_queued;
        m_done.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty() && m_stop)
                return;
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
        const QByteArray file = QFile::encodeName(loc.file);
        struct stat st
        {
        };
        if (::stat(file.constData(), &st) == 0 && qint64(st.st_size) > VuskLog::kRotateBytes) {
            QFile::remove(loc.older);
            ::rename(file.constData(), QFile::encodeName(loc.older).constData());
        }
        const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        qsizetype off = 0;
        while (off < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + off, size_t(line.size() - off));
            if (n <= 0)
                break;
            off += n;
        }
        ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<QByteArray> m_queue;
    quint64 m_queued = 0;
    quint64 m_written = 0;
    bool m_stop = false;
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
    const QString safeTag = escapeBreaks(tag);
    const QString safeMessage = escapeBreaks(message);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));

    const QByteArray console =
        (QLatin1String("[Vusk] [") + safeTag + QLatin1String("] ") + safeMessage).toUtf8();
    std::fprintf(stderr, "%s\n", console.constData());

    writer().push(
        (stamp + QLatin1String(" [") + safeTag + QLatin1String("] ") + safeMessage + QLatin1Char('\n'))
            .toUtf8());
}

QString VuskLog::path()
{
    return location().file;
}

void VuskLog::flush()
{
    writer().flush();
}
