#include "ScreenCapture.h"

#include "RpcRouterError.h"

ScreenCapture::ScreenCapture() = default;

ScreenCapture::~ScreenCapture() = default;

QCoro::Task<QJsonObject> ScreenCapture::captureActiveDisplay(QString caption)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("computer.") + QStringLiteral("screenshot"));
    co_return {};
}

QCoro::Task<QJsonObject> ScreenCapture::zoom(QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("computer.") + QStringLiteral("zoom"));
    co_return {};
}

QCoro::Task<CaptureMetadata> ScreenCapture::metadataEnsuringCapture()
{
    throw RpcRouterError::methodNotFound(QStringLiteral("computer.") + QStringLiteral("screenshot"));
    co_return {};
}
