#include "CapabilityMethodTable.h"

#include "AccessibilityEngine.h"
#include "AppContext.h"
#include "AppleEventsBridge.h"
#include "CalendarCapability.h"
#include "CapabilityError.h"
#include "ComputerUseAgent.h"
#include "ContactsCapability.h"
#include "InputSynth.h"
#include "RpcRouterError.h"
#include "ScheduleCapability.h"
#include "ScreenCapture.h"

using namespace Qt::StringLiterals;

CapabilityMethodTable::CapabilityMethodTable()
    : m_screen(std::make_unique<ScreenCapture>()), m_input(std::make_unique<InputSynth>()),
      m_ax(std::make_unique<AccessibilityEngine>()), m_apps(std::make_unique<AppContext>()),
      m_applescript(std::make_unique<AppleEventsBridge>()),
      m_schedule(std::make_unique<ScheduleCapability>()), m_contacts(std::make_unique<ContactsCapability>()),
      m_calendar(std::make_unique<CalendarCapability>())
{
}

CapabilityMethodTable::~CapabilityMethodTable()
{
    m_cua.reset(); // before the screen and input objects it works over
}

std::optional<QString> CapabilityMethodTable::frontmostBundleId()
{
    return m_apps->frontmostBundleId();
}

MethodTable::Frontmost CapabilityMethodTable::frontmost()
{
    const AppContext::Frontmost app = m_apps->frontmost();
    return {app.bundleId, FrontmostWindow{app.windowClass, app.windowInstance, app.executable}};
}

void CapabilityMethodTable::stopComputerUse()
{
    if (m_cua)
        m_cua->stopAll();
}

ComputerUseAgent* CapabilityMethodTable::cua()
{
    if (!m_cua)
        m_cua = std::make_unique<ComputerUseAgent>(m_screen.get(), m_input.get());
    return m_cua.get();
}

QString CapabilityMethodTable::caption(const QJsonObject& inputResult, const QString& action)
{
    const QJsonValue c = inputResult.value(u"caption"_s);
    return c.isString() ? c.toString() : action + u" executado. Screenshot anexado."_s;
}

QCoro::Task<QJsonObject> CapabilityMethodTable::execute(MethodName method, QJsonObject params, QString)
{
    const QString ns = method.nameSpace();
    const QString op = method.operation();

    if (ns == u"computer"_s)
        co_return co_await executeComputer(op, params);
    if (ns == u"ax"_s) {
        if (op == u"snapshot"_s)
            co_return co_await m_ax->snapshot(params);
        if (op == u"action"_s)
            co_return co_await m_ax->performAction(params);
        throw RpcRouterError::methodNotFound(u"ax."_s + op);
    }
    if (ns == u"apps"_s)
        co_return co_await m_apps->handle(op, params);
    if (ns == u"applescript"_s) {
        if (op == u"run"_s)
            co_return co_await m_applescript->run(params);
        throw RpcRouterError::methodNotFound(u"applescript."_s + op);
    }
    if (ns == u"schedule"_s)
        co_return co_await m_schedule->handle(op, params);
    if (ns == u"contacts"_s)
        co_return co_await m_contacts->handle(op, params);
    if (ns == u"calendar"_s)
        co_return co_await m_calendar->handle(op, params);
    if (ns == u"operate"_s)
        co_return co_await cua()->handle(op, params);
    if (ns == u"editor"_s || ns == u"shell"_s)
        throw CapabilityError::notImplemented(ns + u'.' + op + u" (F4)"_s);
    throw RpcRouterError::methodNotFound(method.text());
}

QCoro::Task<QJsonObject> CapabilityMethodTable::executeComputer(QString action, QJsonObject params)
{
    if (action == u"screenshot"_s)
        co_return co_await m_screen->captureActiveDisplay(u"Screenshot da tela ativa."_s);
    if (action == u"zoom"_s)
        co_return co_await m_screen->zoom(params);
    if (action == u"cursor_position"_s) {
        const CaptureMetadata meta = co_await m_screen->metadataEnsuringCapture();
        co_return co_await m_input->cursorPosition(meta);
    }
    static const QStringList keyboard{u"wait"_s, u"key"_s, u"type"_s, u"hold_key"_s};
    static const QStringList pointer{
        u"mouse_move"_s,   u"left_click"_s,      u"right_click"_s,     u"middle_click"_s,  u"double_click"_s,
        u"triple_click"_s, u"left_click_drag"_s, u"left_mouse_down"_s, u"left_mouse_up"_s, u"scroll"_s};
    std::optional<CaptureMetadata> meta;
    if (pointer.contains(action))
        meta = co_await m_screen->metadataEnsuringCapture();
    else if (!keyboard.contains(action))
        throw RpcRouterError::methodNotFound(u"computer."_s + action);
    const QJsonObject done = co_await m_input->perform(action, params, meta);
    co_return co_await m_screen->captureActiveDisplay(caption(done, action));
}
