#include "McpConfig.h"

#include "DataFolder.h"
#include "OwnerOnlyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString McpConfig::defaultBridgePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QLatin1String("/../libexec/vandrelis-vusk/qx-vusk-mcp"));
}

QByteArray McpConfig::document(const QString& bridgePath, const QString& socketPath)
{
    const QJsonObject env{{QStringLiteral("QX_VUSK_SOCKET"), socketPath}};
    const QJsonObject server{{QStringLiteral("type"), QStringLiteral("stdio")},
                             {QStringLiteral("command"), bridgePath},
                             {QStringLiteral("args"), QJsonArray()},
                             {QStringLiteral("env"), env}};
    const QJsonObject root{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("qx-vusk"), server}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString McpConfig::write(const QString& fileName, const QString& bridgePath, const QString& socketPath,
                         QString* error)
{
    const std::optional<QString> folder = DataFolder::ensure(error);
    if (!folder)
        return QString();
    const QString path = *folder + QLatin1Char('/') + fileName;
    if (!OwnerOnlyFiles::writeAtomically(path, document(bridgePath, socketPath), error))
        return QString();
    return path;
}
