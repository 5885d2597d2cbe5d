#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Everything the engine takes from its command line and environment.
struct EngineConfig
{
    QString appendedSystemPrompt;
    QString mcpConfigPath;
    QString workingDirectory;

    QUrl apiBaseUrl;                                   // KORVO_BASE_URL
    QString apiToken;                                  // VANDRELIS_CODE_OAUTH_TOKEN
    QString pairingToken;                              // QX_VUSK_PAIRING_TOKEN, for the bridge only
    QString model;                                     // VANDRELIS_MODEL
    QList<QPair<QByteArray, QByteArray>> extraHeaders; // KORVO_CUSTOM_HEADERS, one "Name: value" a line

    int modelTimeoutMs = 120000; // VANDRELIS_MODEL_TIMEOUT_MS
    int maxSteps = 40;           // VANDRELIS_MAX_STEPS: model requests in one turn
    int mcpTimeoutMs = 300000;   // VANDRELIS_MCP_TIMEOUT_MS: one MCP request
    QUrl searchUrl;              // VANDRELIS_SEARCH_URL: a SearXNG-compatible "/search" endpoint

    QString toolsBinDir; // holds our `open`; first on the tools' PATH
    QProcessEnvironment baseEnvironment;

    static constexpr const char* kDefaultModel = "vandrelis-agent";

    // The chat-completions endpoint under the API base URL.
    QUrl chatCompletionsUrl() const;
    // Whether the bearer token may travel to the API base URL (https, or http on loopback).
    bool mayCarryToken() const;

    // Parses argv (without the program name) and the environment. On a bad command line returns
    // nothing and sets `error`.
    static std::optional<EngineConfig> parse(const QStringList& args, const QProcessEnvironment& env,
                                             QString* error);
};
