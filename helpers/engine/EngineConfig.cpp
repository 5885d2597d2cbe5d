/*
 * Turns the command line and environment into one EngineConfig value, or into an error text when
 * an argument or the base URL is unusable. parse() checks the arguments first and reads the
 * environment only once they are accepted. Bad numbers and malformed header lines do not fail the
 * parse: the number falls back to its default and the line is skipped. The URL methods derive the
 * request endpoint from the stored base on each call.
 */
#include "EngineConfig.h"

#include "ServiceEndpoints.h"

#include <QDir>

namespace {

// An unset, non-numeric, overflowing, zero or negative value gives the fallback. With
// VANDRELIS_MAX_STEPS set to "0", maxSteps stays 40.
int positiveInt(const QProcessEnvironment& env, const char* name, int fallback)
{
    bool ok = false;
    const int value = env.value(QString::fromLatin1(name)).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

QList<QPair<QByteArray, QByteArray>> parseHeaders(const QString& text)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only the first colon separates, so "X-A: b:c" gives the name "X-A" and the value "b:c".
        // Lines without a colon (-1) or starting with one (0) are skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toUtf8();
        const QByteArray value = line.mid(colon + 1).trimmed().toUtf8();
        // Authorization stays ours: a custom header may not replace or add a credential.
        if (name.isEmpty() || name.compare("authorization", Qt::CaseInsensitive) == 0)
            continue;
        headers.append({name, value});
    }
    return headers;
}

} // namespace

QUrl EngineConfig::chatCompletionsUrl() const
{
    QUrl url = apiBaseUrl;
    QString path = url.path();
    // Trailing slashes go first so that none is doubled: a base path of "/api//" gives
    // "/api/v1/chat/completions". The base is expected without "/v1", which is added here.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/chat/completions"));
    return url;
}

bool EngineConfig::mayCarryToken() const
{
    return ServiceEndpoints::mayCarryToken(chatCompletionsUrl());
}

std::optional<EngineConfig> EngineConfig::parse(const QStringList& args, const QProcessEnvironment& env,
                                                QString* error)
{
    EngineConfig config;
    const QStringList flags = {QStringLiteral("--print"), QStringLiteral("--verbose")};
    const QStringList withValue = {QStringLiteral("--output-format"), QStringLiteral("--input-format"),
                                   QStringLiteral("--permission-prompt-tool"),
                                   QStringLiteral("--append-system-prompt"), QStringLiteral("--mcp-config")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (flags.contains(arg))
            continue;
        if (!withValue.contains(arg)) {
            *error = QStringLiteral("unknown argument: %1").arg(arg);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("missing value for %1").arg(arg);
            return std::nullopt;
        }
        // The next argument is taken as the value even if it looks like an option, and the loop
        // index moves past it. A repeated option keeps its last value.
        const QString value = args.at(++i);
        if ((arg == QLatin1String("--output-format") || arg == QLatin1String("--input-format")) &&
            value != QLatin1String("stream-json")) {
            *error = QStringLiteral("%1 must be stream-json").arg(arg);
            return std::nullopt;
        }
        if (arg == QLatin1String("--permission-prompt-tool") && value != QLatin1String("stdio")) {
            *error = QStringLiteral("--permission-prompt-tool must be stdio");
            return std::nullopt;
        }
        if (arg == QLatin1String("--append-system-prompt"))
            config.appendedSystemPrompt = value;
        else if (arg == QLatin1String("--mcp-config"))
            config.mcpConfigPath = value;
    }

    const QString base = env.value(QStringLiteral("KORVO_BASE_URL"));
    config.apiBaseUrl = base.isEmpty() ? ServiceEndpoints::apiBaseUrl() : QUrl(base);
    // The host check catches text that QUrl accepts without naming a server: "localhost:8080"
    // parses as the scheme "localhost" and a path.
    if (!config.apiBaseUrl.isValid() || config.apiBaseUrl.host().isEmpty()) {
        *error = QStringLiteral("KORVO_BASE_URL is not a valid URL");
        return std::nullopt;
    }
    config.apiToken = env.value(QStringLiteral("VANDRELIS_CODE_OAUTH_TOKEN"));
    config.pairingToken = env.value(QStringLiteral("QX_VUSK_PAIRING_TOKEN"));
    config.model = env.value(QStringLiteral("VANDRELIS_MODEL")).trimmed();
    if (config.model.isEmpty())
        config.model = QString::fromLatin1(kDefaultModel);
    config.extraHeaders = parseHeaders(env.value(QStringLiteral("KORVO_CUSTOM_HEADERS")));
    config.modelTimeoutMs = positiveInt(env, "VANDRELIS_MODEL_TIMEOUT_MS", config.modelTimeoutMs);
    config.maxSteps = positiveInt(env, "VANDRELIS_MAX_STEPS", config.maxSteps);
    config.mcpTimeoutMs = positiveInt(env, "VANDRELIS_MCP_TIMEOUT_MS", config.mcpTimeoutMs);
    const QString search = env.value(QStringLiteral("VANDRELIS_SEARCH_URL"));
    if (!search.isEmpty())
        config.searchUrl = QUrl(search);
    config.workingDirectory = QDir::currentPath();
    // A full copy that still holds the tokens read above; ChildProcess::environment() is what
    // removes them for a child.
    config.baseEnvironment = env;
    return config;
}
