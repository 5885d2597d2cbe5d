// Feeds arbitrary bytes to the bridge as if they came from the agent engine on standard input, and
// checks that every answer is one well-formed JSON-RPC 2.0 response on one line.
#include "McpBridge.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const QByteArray& message, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "bridge_fuzz: %s: %s\n", what, message.left(500).constData());
    std::abort();
}

void checkAnswer(const QByteArray& message)
{
    check(!message.contains('\n'), message, "line feed inside a message");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(message, &err);
    check(err.error == QJsonParseError::NoError && doc.isObject(), message, "answer is not a JSON object");
    const QJsonObject o = doc.object();
    check(o.value(QStringLiteral("jsonrpc")).toString() == QLatin1String("2.0"), message,
          "jsonrpc is not 2.0");
    const QJsonValue id = o.value(QStringLiteral("id"));
    check(id.isString() || id.isDouble() || id.isNull(), message, "bad id");
    const bool hasResult = o.value(QStringLiteral("result")).isObject();
    const bool hasError = o.value(QStringLiteral("error")).isObject();
    check(hasResult != hasError, message, "not exactly one of result and error");
    if (hasError) {
        const QJsonObject e = o.value(QStringLiteral("error")).toObject();
        check(e.value(QStringLiteral("code")).isDouble() && e.value(QStringLiteral("message")).isString(),
              message, "error without code or message");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "bridge_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);

    // No socket: a routable tool call ends at once with its in-band error, without any I/O.
    McpBridge::Options options;
    options.token = QStringLiteral("fuzz");
    McpBridge bridge(options, checkAnswer);

    // The first byte picks the read size, so lines are also cut at every possible place.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype step = input.isEmpty() ? 1 : (uint8_t(input[0]) % 97) + 1;
    for (qsizetype at = 0; at < input.size(); at += step)
        bridge.feed(input.mid(at, step));
    bridge.finishInput();
    check(bridge.callsInFlight() == 0, QByteArray(), "a call was left in flight");
    return 0;
}
