/*
 * Decides whether a call is allowed, needs a confirmation or is denied, by testing rules in a
 * fixed order where the first match wins. decide() takes the method, its parameters and a context
 * with the frontmost application and the autonomy level. It returns a verdict with a reason and a
 * short rule name, from which auditLabel() builds its text. AutoApprovePolicy answers
 * confirmations separately, from an environment variable.
 */
#include "PolicyEngine.h"

#include "VuskSettings.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

QString PolicyDecision::auditLabel() const
{
    switch (verdict) {
    case PolicyVerdict::Allow:
        return u"allow"_s;
    case PolicyVerdict::Confirm:
        return u"confirm("_s + rule + u')';
    case PolicyVerdict::Deny:
        break;
    }
    return u"deny("_s + rule + u')';
}

// The keys of m_blockedWindowNames must be case-folded, because blockedFrontmost() folds a name
// before the lookup. The read-only methods are the same as those in EffectLedger::reversibility(),
// so a new one belongs in both lists.
PolicyEngine::PolicyEngine()
    // Password managers: the macOS one, then GNOME's Passwords and Keys (Seahorse) and KeePassXC
    // by their desktop-file ids.
    : m_blockedBundleIds{u"com.apple.Passwords"_s, u"org.gnome.seahorse.Application"_s,
                         u"org.keepassxc.KeePassXC"_s},
      m_blockedWindowNames{{u"keepassxc"_s, u"org.keepassxc.KeePassXC"_s},
                           {u"org.keepassxc.keepassxc"_s, u"org.keepassxc.KeePassXC"_s},
                           {u"seahorse"_s, u"org.gnome.seahorse.Application"_s},
                           {u"org.gnome.seahorse.application"_s, u"org.gnome.seahorse.Application"_s}},
      m_readOnlyMethods{
          u"computer.screenshot"_s, u"computer.cursor_position"_s, u"computer.zoom"_s,     u"computer.wait"_s,
          u"ax.snapshot"_s,         u"apps.frontmost"_s,           u"apps.list"_s,         u"apps.windows"_s,
          u"schedule.list"_s,       u"contacts.search"_s,          u"contacts.frequent"_s, u"calendar.list"_s,
          u"calendar.calendars"_s},
      m_sensitiveMethods{u"applescript.run"_s, u"shell.exec"_s,      u"apps.activate"_s,
                         u"schedule.create"_s, u"schedule.cancel"_s, u"calendar.create"_s,
                         u"calendar.delete"_s, u"operate.run"_s}
{
}

QString PolicyEngine::takeoverOffReason()
{
    return u"a tool `computer` (ver/clicar/digitar na tela real) só funciona no MODO ASSUMIR A "_s
           u"MÁQUINA, que está DESLIGADO. Para tarefas que EXIGEM ver e clicar a tela (jogos, apps "_s
           u"sem AppleScript, telas em canvas), PEÇA ao usuário para ligar o 'Modo Assumir a Máquina' "_s
           u"no painel de segurança (ícone de escudo). Para o resto, trabalhe DENTRO do app "_s
           u"(vusk_apps, vusk_applescript, shell/arquivos)."_s;
}

// The numbers 1 and 0 are read as true and false. Anything else, such as 2, the string "true" or a
// missing key, gives nullopt, so the caller picks the default.
std::optional<bool> PolicyEngine::boolParam(const QJsonObject& params, const QString& key)
{
    const QJsonValue v = params.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        if (v.toDouble() == 1.0)
            return true;
        if (v.toDouble() == 0.0)
            return false;
    }
    return std::nullopt;
}

PolicyDecision PolicyEngine::decide(const QString& method, const QJsonObject& params,
                                    const PolicyContext& ctx) const
{
    // Comes first, so with takeover off even a read such as computer.screenshot is denied.
    if ((method.startsWith(u"computer."_s) || method.startsWith(u"operate."_s)) &&
        !VuskSettings::shared().takeoverEnabled())
        return {PolicyVerdict::Deny, takeoverOffReason(), u"takeover_off"_s};
    if (isPasswordWrite(method, params))
        return {PolicyVerdict::Deny, u"campo de senha/isSecure: não preencher — assuma o controle"_s,
                u"password_field"_s};
    // Stands before the read-only rule, so that ax.snapshot is denied too while a blocked
    // application is in front.
    if (const std::optional<QString> blocked = blockedFrontmost(ctx))
        return {PolicyVerdict::Deny, u"app na blocklist: "_s + *blocked, u"blocklist_app"_s};
    if (m_readOnlyMethods.contains(method))
        return {PolicyVerdict::Allow, u"leitura pura"_s, u"read_only"_s};
    // Must precede the sensitive list, which also holds shell.exec: both ask for confirmation, but
    // the rule name would otherwise be sensitive_action.
    if (method == u"shell.exec"_s && isDestructiveShell(params, ctx.protections))
        return {PolicyVerdict::Confirm, u"comando destrutivo no host"_s, u"destructive_shell"_s};
    if (m_sensitiveMethods.contains(method))
        return {PolicyVerdict::Confirm, u"ação sensível"_s, u"sensitive_action"_s};
    // Reached only by methods that no rule above has caught, so free mode does not lift the
    // confirmation of a sensitive one.
    if (ctx.autonomy == AutonomyLevel::Livre)
        return {PolicyVerdict::Allow, u"modo livre (opt-in)"_s, u"free_mode"_s};
    return {PolicyVerdict::Confirm, u"conservador (default)"_s, u"default_confirm"_s};
}

std::optional<QString> PolicyEngine::blockedFrontmost(const PolicyContext& ctx) const
{
    if (ctx.frontmostBundleId && m_blockedBundleIds.contains(*ctx.frontmostBundleId))
        return ctx.frontmostBundleId;
    const FrontmostWindow& w = ctx.frontmostWindow;
    // An executable of /usr/bin/keepassxc gives keepassxc, which maps to org.keepassxc.KeePassXC.
    // The result is that id, whichever of the three names matched.
    const QString program = w.executable.section(u'/', -1);
    for (const QString& name : {w.className, w.instance, program}) {
        const auto found = m_blockedWindowNames.constFind(name.toCaseFolded());
        if (!name.isEmpty() && found != m_blockedWindowNames.constEnd())
            return *found;
    }
    return std::nullopt;
}

bool PolicyEngine::isPasswordWrite(const QString& method, const QJsonObject& params) const
{
    // An ax.action counts only when its op is set_value, and a missing isSecure reads as false.
    const bool concerned =
        method == u"computer.type"_s || (method == u"ax.action"_s && params.value(u"op"_s).isString() &&
                                         params.value(u"op"_s).toString() == u"set_value"_s);
    return concerned && boolParam(params, u"isSecure"_s).value_or(false);
}

bool PolicyEngine::isDestructiveShell(const QJsonObject& params, const Protections&) const
{
    const QJsonValue mode = params.value(u"mode"_s);
    // A missing or non-string mode counts as sandbox, and a command with that mode is not treated
    // as destructive.
    if ((mode.isString() ? mode.toString() : u"sandbox"_s) != u"host"_s)
        return false;
    const QJsonValue cmdValue = params.value(u"command"_s);
    const QString command = cmdValue.isString() ? cmdValue.toString().toLower() : QString();
    static const QStringList patterns{
        u"rm -rf"_s,           u"rm -r"_s,    u"mkfs"_s,          u":(){"_s, u"kill -9"_s, u"pkill"_s,
        u"git push --force"_s, u"shutdown"_s, u"diskutil erase"_s};
    // Plain substring match on the lower-cased command: "RM -RF build" matches, and so does "rm
    // -r" inside a quoted text.
    for (const QString& p : patterns)
        if (command.contains(p))
            return true;
    return false;
}

const AutoApprovePolicy& AutoApprovePolicy::shared()
{
    static const AutoApprovePolicy instance;
    return instance;
}

bool AutoApprovePolicy::autoApproveEnabled() const
{
    // The variable is read on each call, and only the exact value 1 turns approval on.
    return qEnvironmentVariableIsSet("QX_VUSK_AUTOAPPROVE") &&
           qEnvironmentVariable("QX_VUSK_AUTOAPPROVE") == u"1"_s;
}

bool AutoApprovePolicy::resolveConfirm(const QString&, const QJsonObject&) const
{
    return autoApproveEnabled();
}
