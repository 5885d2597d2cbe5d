// A small MCP server over stdio for the engine's tests. Its tools: echo, image, env, fail, crash, hang,
// spawn (starts a child that outlives the answer and gives its pid), screenshot (an image as large as
// a 1280x800 screenshot: about 450 KB of base64, different at every call).
// It lists its tools in two pages and writes a log notification before every tool answer.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void send(const QJsonObject& message)
{
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fflush(stdout);
}

QJsonObject tool(const char* name)
{
    return {{"name", name},
            {"description", QStringLiteral("test tool %1").arg(name)},
            {"inputSchema", QJsonObject{{"type", "object"}, {"properties", QJsonObject{}}}}};
}

QJsonObject textItem(const QString& text)
{
    return {{"type", "text"}, {"text", text}};
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QString method = request.value("method").toString();
        const QJsonValue id = request.value("id");
        if (id.isUndefined())
            continue; // notifications
        QJsonObject result;
        if (method == "initialize") {
            result = {{"protocolVersion", request.value("params").toObject().value("protocolVersion")},
                      {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                      {"serverInfo", QJsonObject{{"name", "mcp-test"}, {"version", "1"}}}};
        } else if (method == "tools/list") {
            if (request.value("params").toObject().value("cursor").toString() == "page2")
                result = {{"tools", QJsonArray{tool("fail"), tool("crash"), tool("hang"), tool("spawn"),
                                               tool("screenshot")}}};
            else
                result = {{"tools", QJsonArray{tool("echo"), tool("image"), tool("env")}},
                          {"nextCursor", "page2"}};
        } else if (method == "tools/call") {
            const QJsonObject params = request.value("params").toObject();
            const QString name = params.value("name").toString();
            const QJsonObject args = params.value("arguments").toObject();
            send({{"jsonrpc", "2.0"},
                  {"method", "notifications/message"},
                  {"params", QJsonObject{{"level", "info"}}}});
            if (name == "echo") {
                result = {{"content", QJsonArray{textItem("eco: " + args.value("text").toString())}}};
            } else if (name == "image") {
                result = {
                    {"content", QJsonArray{textItem("captura"), QJsonObject{{"type", "image"},
                                                                            {"data", "iVBORw0KGgo="},
                                                                            {"mimeType", "image/png"}}}}};
            } else if (name == "env") {
                const char* token = std::getenv("VANDRELIS_CODE_OAUTH_TOKEN");
                const char* pairing = std::getenv("QX_VUSK_PAIRING_TOKEN");
                result = {{"content", QJsonArray{textItem(QStringLiteral("token=%1 pairing=%2")
                                                              .arg(token ? "present" : "absent",
                                                                   pairing ? pairing : "absent"))}}};
            } else if (name == "screenshot") {
                static int shots = 0;
                QByteArray png(340 * 1024, char('a' + shots % 26));
                png.prepend(QByteArray::number(++shots));
                result = {{"content", QJsonArray{textItem(QStringLiteral("captura %1").arg(shots)),
                                                 QJsonObject{{"type", "image"},
                                                             {"data", QString::fromLatin1(png.toBase64())},
                                                             {"mimeType", "image/png"}}}}};
            } else if (name == "fail") {
                result = {{"content", QJsonArray{textItem("falhou")}}, {"isError", true}};
            } else if (name == "spawn") {
                const pid_t child = ::fork();
                if (child == 0) {
                    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                result = {{"content", QJsonArray{textItem(QString::number(child))}}};
            } else if (name == "crash") {
                return 3;
            } else if (name == "hang") {
                continue;
            } else {
                send({{"jsonrpc", "2.0"},
                      {"id", id},
                      {"error", QJsonObject{{"code", -32602}, {"message", "unknown tool"}}}});
                continue;
            }
        } else {
            send({{"jsonrpc", "2.0"},
                  {"id", id},
                  {"error", QJsonObject{{"code", -32601}, {"message", "Method not found"}}}});
            continue;
        }
        send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    }
    return 0;
}
