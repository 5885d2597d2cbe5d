#include "InputSynth.h"

#include "RpcRouterError.h"

InputSynth::InputSynth() = default;

InputSynth::~InputSynth() = default;

QCoro::Task<QJsonObject> InputSynth::perform(QString action, QJsonObject params,
                                             std::optional<CaptureMetadata> meta)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("computer.") + action);
    co_return {};
}

QCoro::Task<QJsonObject> InputSynth::cursorPosition(CaptureMetadata meta)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("computer.") + QStringLiteral("cursor_position"));
    co_return {};
}
