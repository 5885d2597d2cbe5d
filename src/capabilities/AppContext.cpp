#include "AppContext.h"
#include "TextCut.h"

#include "CapabilityError.h"
#include "LinuxAppWorkspace.h"
#include "RpcRouterError.h"
#include "ToolResult.h"
#include "VuskLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject entry(const RunningApplication& app)
{
    return QJsonObject{{QStringLiteral("bundleId"), app.bundleId},
                       {QStringLiteral("name"), app.name},
                       {QStringLiteral("pid"), app.pid}};
}

QString json(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

std::optional<QString> trimmedString(const QJsonObject& params, const char* key)
{
    const QJsonValue v = params.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return TextCut::trimBlanks(v.toString());
}

} // namespace

AppContext::AppContext() : AppContext(std::make_unique<LinuxAppWorkspace>()) {}

AppContext::AppContext(std::unique_ptr<AppWorkspace> workspace) : m_workspace(std::move(workspace)) {}

AppContext::~AppContext() = default;

std::optional<QString> AppContext::frontmostBundleId()
{
    return frontmost().bundleId;
}

AppContext::Frontmost AppContext::frontmost()
{
    Frontmost out;
    const std::optional<RunningApplication> app = m_workspace->frontmostApplication();
    if (!app)
        return out;
    if (!app->bundleId.isEmpty())
        out.bundleId = app->bundleId;
    out.windowClass = app->windowClass;
    out.windowInstance = app->windowInstance;
    out.executable = app->executable;
    return out;
}

// The answers are JSON alone; what the desktop could not tell goes to the log, once per change.
void AppContext::logLimitation()
{
    const QString limitation = m_workspace->limitation();
    if (limitation == m_loggedLimitation)
        return;
    m_loggedLimitation = limitation;
    if (!limitation.isEmpty())
        VuskLog::log(QStringLiteral("apps"),
                     QStringLiteral("apps.list/apps.frontmost incompletos: ") + limitation);
}

QCoro::Task<QJsonObject> AppContext::handle(QString op, QJsonObject params)
{
    if (op == QLatin1String("frontmost")) {
        const std::optional<RunningApplication> app = m_workspace->frontmostApplication();
        logLimitation();
        co_return ToolResult::text(app ? json(entry(*app)) : QStringLiteral("{}"));
    }
    if (op == QLatin1String("list")) {
        QJsonArray list;
        for (const RunningApplication& app : m_workspace->runningApplications()) {
            if (app.regular)
                list.append(entry(app));
        }
        logLimitation();
        co_return ToolResult::text(json(list));
    }
    if (op == QLatin1String("activate"))
        co_return co_await activate(std::move(params));
    if (op == QLatin1String("windows"))
        throw CapabilityError::notImplemented(QStringLiteral("apps.windows (F4)"));
    throw RpcRouterError::methodNotFound(QStringLiteral("apps.") + op);
}

QCoro::Task<QJsonObject> AppContext::activate(QJsonObject params)
{
    const std::optional<QString> bundleId = trimmedString(params, "bundleId");
    const std::optional<QString> name = trimmedString(params, "name");
    if ((!bundleId || bundleId->isEmpty()) && (!name || name->isEmpty()))
        throw CapabilityError::targetNotFound(QStringLiteral("apps.activate: informe 'bundleId' ou 'name'."));

    for (const RunningApplication& app : m_workspace->runningApplications()) {
        // An application without a known id is never matched by an empty one.
        const bool byId = bundleId && !app.bundleId.isEmpty() && app.bundleId == *bundleId;
        const bool byName = name && !app.name.isEmpty() && app.name.compare(*name, Qt::CaseInsensitive) == 0;
        if (!byId && !byName)
            continue;
        m_workspace->activate(app);
        QString label = app.name;
        if (label.isEmpty())
            label = bundleId.value_or(name.value_or(QString()));
        co_return ToolResult::text(QStringLiteral("Trouxe %1 para a frente.").arg(label));
    }

    std::optional<InstalledApplication> installed;
    if (bundleId)
        installed = m_workspace->installedWithId(*bundleId);
    if (!installed && name)
        installed = m_workspace->installedWithName(*name);
    if (!installed) {
        const QString requested = bundleId ? *bundleId : name.value_or(QString());
        throw CapabilityError::targetNotFound(
            QString::fromUtf8("Não encontrei o app '%1'. Tente o nome exato ou o bundleId.").arg(requested));
    }
    co_await m_workspace->open(*installed);
    co_return ToolResult::text(
        QStringLiteral("Abrindo %1.").arg(QFileInfo(installed->location).completeBaseName()));
}
