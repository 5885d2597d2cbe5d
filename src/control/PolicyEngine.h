#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

enum class PolicyVerdict { Allow, Confirm, Deny };

struct PolicyDecision
{
    PolicyVerdict verdict;
    QString reason;
    QString rule;

    // "allow", "confirm(<rule>)" or "deny(<rule>)"; never the reason.
    QString auditLabel() const;
};

enum class AutonomyLevel { Livre, Padrao, Restrito };

// Carried for later rules; no rule reads them today.
struct Protections
{
    bool blockFileDelete = true;
    bool blockProcessKill = true;
    bool blockDestructive = true;
    bool blockSystemLevel = true;
};

// What the window in front says of itself: its WM_CLASS and the program its process runs ("" when
// unknown). An installed entry anyone can write may name the application; these it cannot.
struct FrontmostWindow
{
    QString className;
    QString instance;
    QString executable;
};

struct PolicyContext
{
    QString session;
    std::optional<QString> frontmostBundleId;
    AutonomyLevel autonomy = AutonomyLevel::Padrao;
    Protections protections;
    FrontmostWindow frontmostWindow;
};

// Gives every capability call a verdict before anything runs. Stateless between calls; the only
// outside input is the take-over setting, read afresh at each decision.
class PolicyEngine
{
public:
    PolicyEngine();

    PolicyDecision decide(const QString& method, const QJsonObject& params, const PolicyContext& ctx) const;

    static QString takeoverOffReason();

    // Reads a parameter as a Boolean: JSON true/false, or the numbers 1 and 0.
    static std::optional<bool> boolParam(const QJsonObject& params, const QString& key);

private:
    bool isPasswordWrite(const QString& method, const QJsonObject& params) const;
    bool isDestructiveShell(const QJsonObject& params, const Protections& prot) const;
    // The blocked application the context shows in front, by its entry or by its own window.
    std::optional<QString> blockedFrontmost(const PolicyContext& ctx) const;

    QSet<QString> m_blockedBundleIds;
    // Case-folded window class, instance or program name -> the blocked application's id.
    QHash<QString, QString> m_blockedWindowNames;
    QSet<QString> m_readOnlyMethods;
    QSet<QString> m_sensitiveMethods;
};

// Whether confirm verdicts are approved without asking; from QX_VUSK_AUTOAPPROVE="1". Nothing in the
// request path consults it.
class AutoApprovePolicy
{
public:
    static const AutoApprovePolicy& shared();
    bool autoApproveEnabled() const;
    bool resolveConfirm(const QString& method, const QJsonObject& params) const;
};
