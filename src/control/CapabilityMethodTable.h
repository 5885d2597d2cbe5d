#pragma once

#include "MethodTable.h"

#include <memory>

class AccessibilityEngine;
class AppContext;
class AppleEventsBridge;
class CalendarCapability;
class ComputerUseAgent;
class ContactsCapability;
class InputSynth;
class ScheduleCapability;
class ScreenCapture;

// Routes a method ("namespace.operation") to the capability object that serves it. Owns one of each
// capability; the computer-use agent is made on first use over the same screen and input objects.
class CapabilityMethodTable : public MethodTable
{
public:
    CapabilityMethodTable();
    ~CapabilityMethodTable() override;

    QCoro::Task<QJsonObject> execute(MethodName method, QJsonObject params, QString session) override;
    std::optional<QString> frontmostBundleId() override;
    Frontmost frontmost() override;

    // For the panic stop, which must release held keys and buttons.
    InputSynth* input() const { return m_input.get(); }
    // For every stop of the agent: a computer-use run in progress ends before its next step.
    void stopComputerUse();

    // The caption of the screenshot taken after an input action.
    static QString caption(const QJsonObject& inputResult, const QString& action);

private:
    QCoro::Task<QJsonObject> executeComputer(QString action, QJsonObject params);
    ComputerUseAgent* cua();

    std::unique_ptr<ScreenCapture> m_screen;
    std::unique_ptr<InputSynth> m_input;
    std::unique_ptr<AccessibilityEngine> m_ax;
    std::unique_ptr<AppContext> m_apps;
    std::unique_ptr<AppleEventsBridge> m_applescript;
    std::unique_ptr<ScheduleCapability> m_schedule;
    std::unique_ptr<ContactsCapability> m_contacts;
    std::unique_ptr<CalendarCapability> m_calendar;
    std::unique_ptr<ComputerUseAgent> m_cua;
};
