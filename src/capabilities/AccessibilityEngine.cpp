#include "AccessibilityEngine.h"

#include "CapabilityError.h"

AccessibilityEngine::AccessibilityEngine() = default;

AccessibilityEngine::~AccessibilityEngine() = default;

QCoro::Task<QJsonObject> AccessibilityEngine::snapshot(QJsonObject)
{
    throw CapabilityError::notImplemented(QStringLiteral("Accessibility.snapshot (F4)"));
    co_return {};
}

QCoro::Task<QJsonObject> AccessibilityEngine::performAction(QJsonObject)
{
    throw CapabilityError::notImplemented(QStringLiteral("Accessibility.performAction (F4)"));
    co_return {};
}
