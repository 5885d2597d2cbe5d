#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// What one tool use gives back: the content of its "tool_result" block (a string, or an array of
// "text" and "image" items) and whether it failed.
struct ToolOutcome
{
    QJsonValue content;
    bool isError = false;

    static ToolOutcome text(const QString& text) { return {QJsonValue(text), false}; }
    static ToolOutcome error(const QString& text) { return {QJsonValue(text), true}; }
};
