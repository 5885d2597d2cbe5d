// Round trips of one cheap call through the whole control pipeline (socket, listener thread,
// hello'd connection, router with policy, ledger, telemetry and log on the main thread, and back),
// beside a plain framed echo over a UNIX socket measured in the same run.
//
//   bench_control_pipeline [calls]
//
// Prints calls per second and the median and 99th-percentile round trip of each, and their ratio.
// Runs in a throw-away HOME so the app's data folder is not touched.

#include "FrameParser.h"
#include "MethodTable.h"
#include "RpcRouter.h"
#include "SecureRandom.h"
#include "SocketServer.h"
#include "ToolResult.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Answers any method with the same constant text, so the timings hold the cost of carrying a call
// and none of a real method's work.
class CheapTable : public MethodTable
{
public:
    QCoro::Task<QJsonObject> execute(MethodName, QJsonObject, QString) override
    {
        co_return ToolResult::text(QStringLiteral("[]"));
    }
};

// A stream socket may accept only part of the buffer, so the loop resumes at the first unsent
// byte. MSG_NOSIGNAL makes a closed peer show up as a false return instead of a SIGPIPE that would
// end the process.
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Gathers exactly n bytes however the stream splits them. A peer that closes early gives false; n
// == 0 succeeds without touching the socket, which lets a frame with an empty body through.
bool recvAll(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// One whole frame, raw.
bool readFrame(int fd, QByteArray* frame)
{
    unsigned char h[4];
    if (!recvAll(fd, reinterpret_cast<char*>(h), 4))
        return false;
    // The length is little-endian and counts the body only: bytes 2C 01 00 00 give 300, for a
    // frame of 304 bytes. The top byte is widened to unsigned first, because shifting a promoted
    // int of 128 or more by 24 would reach the sign bit.
    const quint32 len = h[0] | (h[1] << 8) | (h[2] << 16) | (quint32(h[3]) << 24);
    // The header stays in front of the body, so the echo thread can send the buffer back as it is.
    frame->resize(4 + qsizetype(len));
    std::copy(h, h + 4, frame->begin());
    return recvAll(fd, frame->data() + 4, len);
}

// The caller owns the returned descriptor and closes it; -1 means the connection was refused or
// failed.
int connectTo(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::copy(p.begin(), p.end(), addr.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Stats
{
    double callsPerSecond;
    double p50us;
    double p99us;
};

// Sends the next request only after the previous reply has arrived, so the rate reflects
// round-trip time, not parallel throughput. A failed send or read returns all zeros. At least one
// call is needed, since the percentiles index into the samples; main asks for 100 or more.
Stats measure(int fd, const QByteArray& request, int calls)
{
    QByteArray reply;
    for (int i = 0; i < calls / 10; ++i) // warm-up
        if (!sendAll(fd, request) || !readFrame(fd, &reply))
            return {};
    std::vector<double> us;
    us.reserve(size_t(calls));
    const auto begin = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        if (!sendAll(fd, request) || !readFrame(fd, &reply))
            return {};
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::sort(us.begin(), us.end());
    // With 5000 calls, the sorted samples at index 2500 and 4950 are reported.
    return {calls / seconds, us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// A plain framed echo: every frame read is written back unchanged.
void echoServer(int listenFd)
{
    // Serves a single connection, and ends when the client closes it and the next header read
    // fails.
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    QByteArray frame;
    while (fd >= 0 && readFrame(fd, &frame) && sendAll(fd, frame)) {
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // The environment is set before the application and router exist, so paths they look up
    // resolve inside the temporary folder.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("QX_VUSK_SOCKET", (home.path() + QStringLiteral("/vusk.sock")).toUtf8());
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;

    RpcRouter router(std::make_unique<CheapTable>());

    // The router alone, on this thread: what the pipeline costs without the socket and threads.
    std::vector<double> dispatchUs;
    // Runs before the server and client threads start, so nothing else in this program competes
    // with it. There is no warm-up: the first, slower calls are among the samples.
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        QCoro::waitFor(router.dispatch(QStringLiteral("apps.list"), {}, QStringLiteral("s_bench")));
        dispatchUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(dispatchUs.begin(), dispatchUs.end());

    const QString token = SecureRandom::hex(32);
    SocketServer server(&router, token);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
        return 1;
    }

    const QString echoPath = home.path() + QStringLiteral("/echo.sock");
    const int echoListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray ep = QFile::encodeName(echoPath);
    std::copy(ep.begin(), ep.end(), addr.sun_path);
    ::bind(echoListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(echoListen, 1);
    // The socket is already listening, so a client that connects before accept4 runs waits in the
    // backlog.
    std::thread echo(echoServer, echoListen);

    // Encoded once and used for both measurements: the two carry identical bytes, and building the
    // request is not timed.
    const QByteArray request = Framing::encode(
        QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "apps.list"}, {"params", QJsonObject()}});
    Stats pipeline{}, plain{};
    // The client blocks on its sockets, so it needs its own thread while the main one runs the
    // event loop that serves the calls.
    std::thread client([&] {
        const int fd = connectTo(server.socketPath());
        QByteArray reply;
        sendAll(fd, Framing::encode(QJsonObject{{"type", "hello"}, {"token", token}, {"version", "1.0.0"}}));
        // The hello reply must be consumed here, or each timed call would read the answer to the
        // one before it.
        readFrame(fd, &reply);
        pipeline = measure(fd, request, calls);
        ::close(fd);
        const int efd = connectTo(echoPath);
        plain = measure(efd, request, calls);
        ::close(efd);
        // Queued, so quit runs in the main thread's event loop, even if it is posted before exec
        // starts.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    // Joining comes before the results are read, as the client thread writes them through
    // references. Its closing of the echo connection is also what lets the echo thread finish.
    client.join();
    echo.join();
    ::close(echoListen);
    server.stop();

    std::printf("%-10s %12s %10s %10s\n", "", "calls/s", "p50 us", "p99 us");
    std::printf("%-10s %12.0f %10.1f %10.1f\n", "pipeline", pipeline.callsPerSecond, pipeline.p50us,
                pipeline.p99us);
    std::printf("%-10s %12.0f %10.1f %10.1f\n", "echo", plain.callsPerSecond, plain.p50us, plain.p99us);
    std::printf("%-10s %12s %10.1f %10.1f\n", "dispatch", "-", dispatchUs[dispatchUs.size() / 2],
                dispatchUs[dispatchUs.size() * 99 / 100]);
    // A failed echo measurement leaves zeros, which would otherwise be divided by.
    if (plain.p50us > 0)
        std::printf("ratio pipeline/echo: p50 %.2fx, p99 %.2fx\n", pipeline.p50us / plain.p50us,
                    pipeline.p99us / plain.p99us);
    return 0;
}
