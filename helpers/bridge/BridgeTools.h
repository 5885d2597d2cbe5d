#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The tools the bridge offers the agent and how a call of each becomes one control-socket method.
namespace BridgeTools {

// The MCP tool definitions ("name", "description", "inputSchema") in a fixed order.
QJsonArray definitions();

bool isKnown(const QString& tool);

// One tool call turned into a control-socket request, or the Portuguese text that tells the agent
// why it could not be (an "op" or "action" missing or not offered).
struct Route
{
    QString method;
    QJsonObject params;
    QString problem; // empty when the call is routable
    bool longRunning = false;
};

// `tool` must be one of the known tools; `arguments` are the call's arguments as the agent sent them.
Route route(const QString& tool, const QJsonObject& arguments);

} // namespace BridgeTools
