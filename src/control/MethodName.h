#pragma once

#include <QString>

#include <optional>

// A capability method's name as the router accepts it: a namespace and an operation, each of ASCII
// lower-case letters and underscores, joined by exactly one dot ("computer.left_click"). The name is
// parsed once, on arrival; the policy, the ledger, telemetry and the dispatch all see this one form,
// so no spelling can mean one method to a rule and another to the table.
class MethodName
{
public:
    static std::optional<MethodName> parse(const QString& text);

    const QString& text() const { return m_text; }
    QString nameSpace() const { return m_text.left(m_dot); }
    QString operation() const { return m_text.mid(m_dot + 1); }

private:
    MethodName(QString text, qsizetype dot) : m_text(std::move(text)), m_dot(dot) {}

    QString m_text;
    qsizetype m_dot;
};
