#include "ComputerUseAgent.h"

#include "RpcRouterError.h"

ComputerUseAgent::ComputerUseAgent(ScreenCapture* screen, InputSynth* input)
    : m_screen(screen), m_input(input)
{
}

ComputerUseAgent::~ComputerUseAgent() = default;

QCoro::Task<QJsonObject> ComputerUseAgent::handle(QString op, QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("operate.") + op);
    co_return {};
}
