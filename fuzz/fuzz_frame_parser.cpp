// libFuzzer target: arbitrary bytes, fed to the frame parser in two pushes. Every decoded message
// must encode again and decode to the same value.

#include "FrameParser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = bytes.size() * data[0] / 256;

    QList<QJsonValue> messages;
    // A small limit, so the "too large" path is reached as often as the others.
    FrameParser parser(
        1024, [](const FramingError&) {}, [&](const QJsonValue& v) { messages.append(v); });
    parser.push(bytes.left(cut));
    parser.push(bytes.mid(cut));
    if (parser.buffered() > bytes.size())
        std::abort();

    for (const QJsonValue& m : std::as_const(messages)) {
        if (!m.isObject() && !m.isArray())
            std::abort();
        QList<QJsonValue> again;
        FrameParser check(
            Framing::kMaxFrameBytes, [](const FramingError&) { std::abort(); },
            [&](const QJsonValue& v) { again.append(v); });
        check.push(Framing::encode(m));
        if (again.size() != 1 || again.first() != m)
            std::abort();
    }
    return 0;
}
