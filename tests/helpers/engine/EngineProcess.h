#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The real engine executable as a child process, started with the application's argument vector,
// with its events collected line by line.
class EngineProcess : public QObject
{
public:
    QProcess process;
    QList<QJsonObject> events;
    qsizetype cursor = 0;

    static QStringList arguments(const QString& mcpConfig = {})
    {
        QStringList args{"--print",
                         "--output-format",
                         "stream-json",
                         "--verbose",
                         "--input-format",
                         "stream-json",
                         "--permission-prompt-tool",
                         "stdio",
                         "--append-system-prompt",
                         "PROMPT-DO-APP"};
        if (!mcpConfig.isEmpty())
            args << "--mcp-config" << mcpConfig;
        return args;
    }

    void start(const QString& baseUrl, const QString& cwd, const QMap<QString, QString>& extraEnv = {},
               const QString& mcpConfig = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVO_BASE_URL", baseUrl);
        env.insert("VANDRELIS_CODE_OAUTH_TOKEN", "tok-secret");
        env.insert("QX_VUSK_PAIRING_TOKEN", "pair-secret");
        env.insert("KORVO_CUSTOM_HEADERS", "x-qx-client: vusk");
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(cwd);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
            while (process.canReadLine()) {
                const QJsonDocument doc = QJsonDocument::fromJson(process.readLine());
                if (doc.isObject())
                    events.append(doc.object());
            }
        });
        process.start(QStringLiteral(VUSK_HELPER_DIR "/vandrelis"), arguments(mcpConfig));
    }

    void write(const QJsonObject& line)
    {
        process.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    void sendUser(const QString& text)
    {
        write({{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}});
    }

    // The permission answer exactly as the application writes it.
    void answer(const QJsonObject& controlRequest, bool allow, const QString& message = {})
    {
        const QString toolUseId = controlRequest["request"]["tool_use_id"].toString();
        const QJsonObject decision =
            allow ? QJsonObject{{"behavior", "allow"},
                                {"updatedInput", QJsonObject{}},
                                {"toolUseID", toolUseId}}
                  : QJsonObject{{"behavior", "deny"}, {"message", message}, {"toolUseID", toolUseId}};
        write({{"type", "control_response"},
               {"response", QJsonObject{{"request_id", controlRequest["request_id"].toString()},
                                        {"subtype", "success"},
                                        {"response", decision}}}});
    }

    // The next event of `type` after the last one taken; an empty object after `timeoutMs`.
    QJsonObject next(const QString& type, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (qsizetype i = cursor; i < events.size(); ++i) {
                if (events[i]["type"].toString() == type) {
                    cursor = i + 1;
                    return events[i];
                }
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return {};
            QTest::qWait(10);
        }
    }

    // Lets go of the events already taken (long sessions).
    void forgetTaken()
    {
        events.erase(events.begin(), events.begin() + cursor);
        cursor = 0;
    }

    qsizetype count(const QString& type) const
    {
        return std::count_if(events.begin(), events.end(),
                             [&](const QJsonObject& e) { return e["type"] == type; });
    }

    ~EngineProcess() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

// The first block of an assistant or user event.
inline QJsonObject firstBlock(const QJsonObject& event)
{
    return event["message"]["content"].toArray().first().toObject();
}
inline QJsonObject lastBlock(const QJsonObject& event)
{
    return event["message"]["content"].toArray().last().toObject();
}
