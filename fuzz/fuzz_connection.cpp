// libFuzzer target: arbitrary bytes as the stream a client sends on one control connection, with
// or without a good hello in front. Every frame the connection sends back, including the
// responses to whatever requests got through, must be one well-formed JSON object.

#include "ConnectionProtocol.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

namespace {

// Plays a client that sends arbitrary bytes to a ConnectionProtocol and collects the requests that
// come out. The input's first byte decides whether a valid hello goes first and where the rest is
// cut in two. Each frame sent back is parsed again by checkFrame, and so are the answers built
// afterwards for the collected requests. A broken rule aborts the process.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

void checkFrame(const QByteArray& frame)
{
    int objects = 0;
    FrameParser parser(
        Framing::kMaxFrameBytes, [](const FramingError&) { std::abort(); },
        [&](const QJsonValue& v) { objects += v.isObject() ? 1 : 1000; });
    parser.push(frame);
    if (objects != 1 || parser.buffered() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QList<QJsonObject> requests;
    bool closeRequested = false;
    ConnectionProtocol protocol(kToken, QStringLiteral("1.0.0"),
                                {[](const QByteArray& frame) { checkFrame(frame); },
                                 [&] { closeRequested = true; },
                                 [&](const QJsonObject& r) { requests.append(r); }});

    if (data[0] & 1)
        protocol.push(Framing::encode(QJsonObject{{"type", "hello"}, {"token", kToken}, {"version", "1"}}));
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // The upper seven bits give the cut in 128ths: with 100 bytes and a first byte of 129, 100 *
    // 64 / 128 cuts at 50.
    const qsizetype cut = bytes.size() * (data[0] >> 1) / 128;
    protocol.push(bytes.left(cut));
    protocol.push(bytes.mid(cut));

    // No request may get through before the token has been accepted.
    if (!requests.isEmpty() && !protocol.authenticated())
        std::abort();
    protocol.sendNotification(QJsonObject{{"type", "notify"}, {"event", "user.tookControl"}});
    for (const QJsonObject& r : std::as_const(requests)) {
        const auto prepared = ConnectionProtocol::prepare(r);
        if (const auto* call = std::get_if<ConnectionProtocol::Call>(&prepared)) {
            checkFrame(ConnectionProtocol::encodeResponse(
                ConnectionProtocol::resultResponse(call->id, QJsonObject{{"echo", call->params}})));
            checkFrame(ConnectionProtocol::encodeResponse(ConnectionProtocol::rpcError(
                call->id, -32601, QStringLiteral("MethodNotFound: ") + call->method)));
        } else {
            checkFrame(ConnectionProtocol::encodeResponse(std::get<QJsonObject>(prepared)));
        }
    }
    return 0;
}
