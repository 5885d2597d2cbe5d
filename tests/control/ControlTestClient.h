#pragma once

// A blocking client of the control socket for tests. It runs in a thread of its own (see
// runInThread) so that the app side keeps serving on the main thread meanwhile.

#include "FrameParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class ControlTestClient
{
public:
    ControlTestClient() = default;
    ControlTestClient(const ControlTestClient&) = delete;
    ~ControlTestClient() { disconnect(); }

    bool connectTo(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        if (size_t(p.size()) >= sizeof addr.sun_path)
            return false;
        memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    void disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool sendRaw(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    bool send(const QJsonObject& message) { return sendRaw(Framing::encode(message)); }

    static QJsonObject hello(const QString& token, const QString& version = QStringLiteral("1.0.0"))
    {
        return QJsonObject{{"type", "hello"}, {"token", token}, {"version", version}};
    }

    // The next frame's object, or nothing on end of stream, error or timeout.
    std::optional<QJsonObject> read(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (m_buffer.size() >= 4) {
                const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
                const quint32 len = b[0] | (b[1] << 8) | (b[2] << 16) | (quint32(b[3]) << 24);
                if (m_buffer.size() >= 4 + qsizetype(len)) {
                    const QByteArray body = m_buffer.mid(4, len);
                    m_buffer.remove(0, 4 + len);
                    return QJsonDocument::fromJson(body).object();
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(left.count())) <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_eof = true;
                return std::nullopt;
            }
            m_buffer.append(chunk, n);
        }
    }

    // Reads and drops up to `n` raw bytes (waits for at least one).
    qsizetype readRaw(qsizetype n, int timeoutMs = 5000)
    {
        QByteArray chunk(n, Qt::Uninitialized);
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return 0;
        return ::recv(m_fd, chunk.data(), size_t(n), 0);
    }

    // Whether the server ended the stream (within the timeout) with no further frame.
    bool readsEndOfStream(int timeoutMs = 5000)
    {
        if (read(timeoutMs))
            return false;
        return m_eof;
    }

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_eof = false;
};

// Runs `f` on a thread of its own while the main thread keeps handling events; returns its result.
template <typename F> auto runInThread(F f)
{
    auto future = std::async(std::launch::async, std::move(f));
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}
