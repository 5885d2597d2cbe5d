#include "AppleEventsBridge.h"

#include "CapabilityError.h"
#include "TextCut.h"
#include "ToolResult.h"
#include "VuskLog.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

// How the interpreter talks back, the convention of osascript:
// - the script arrives on standard input; the program gets no arguments;
// - exit status 0: success, and standard output is the result as text (one trailing line feed is
//   not part of it; empty output means the script gave no result);
// - any other exit status: failure, with the last line of standard error in the form
//   "<where>: execution error: <message> (<number>)" or "<where>: syntax error: <message> (<number>)";
//   -1743 is the number of an Apple event the user has not permitted. A line without that form
//   is taken whole as the message, with number 0.

namespace {

const char kAutomationDenied[] =
    "Automação não autorizada. Vá em Ajustes → Privacidade → Automação e permita a "
    "Vandrelis Vusk para o app.";

struct ScriptFailure
{
    int number = 0;
    QString message;
};

ScriptFailure parseFailure(const QString& errorOutput, int exitStatus)
{
    QString line;
    const QStringList lines = errorOutput.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty()) {
            line = it->trimmed();
            break;
        }
    }
    ScriptFailure failure;
    if (line.isEmpty()) {
        failure.message = QStringLiteral("interpretador terminou com status %1 sem mensagem").arg(exitStatus);
        return failure;
    }
    static const QRegularExpression number(QStringLiteral("\\s*\\((-?\\d{1,10})\\)$"));
    const QRegularExpressionMatch m = number.match(line);
    if (m.hasMatch()) {
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        if (ok) {
            failure.number = n;
            line.chop(m.capturedLength());
        }
    }
    static const QRegularExpression kind(QStringLiteral("^.*?(?:execution|syntax) error: "));
    const QRegularExpressionMatch k = kind.match(line);
    failure.message = k.hasMatch() ? line.mid(k.capturedLength()) : line;
    return failure;
}

} // namespace

AppleEventsBridge::AppleEventsBridge() = default;

AppleEventsBridge::~AppleEventsBridge() = default;

std::optional<QString> AppleEventsBridge::interpreterPath()
{
    const QString configured = qEnvironmentVariable("VUSK_OSASCRIPT");
    if (!configured.isEmpty()) {
        const QFileInfo info(
            configured.contains(QLatin1Char('/')) ? configured : QStandardPaths::findExecutable(configured));
        if (info.isAbsolute() && info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
        return std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("osascript"));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QCoro::Task<QJsonObject> AppleEventsBridge::run(QJsonObject params)
{
    const QJsonValue scriptValue = params.value(QStringLiteral("script"));
    if (!scriptValue.isString() || scriptValue.toString().isEmpty())
        throw CapabilityError::targetNotFound(QStringLiteral("applescript.run: campo 'script' obrigatório."));
    const QString script = scriptValue.toString();

    const QJsonValue language = params.value(QStringLiteral("language"));
    if (language.isString() && language.toString() == QLatin1String("javascript"))
        throw CapabilityError::notImplemented(
            QStringLiteral("JXA ainda não; use AppleScript (language:'applescript')."));

    const std::optional<QString> interpreter = interpreterPath();
    if (!interpreter)
        throw CapabilityError::failed(QStringLiteral(
            "AppleScript indisponível neste sistema: não há interpretador compatível com osascript "
            "(instale um no PATH ou indique-o em VUSK_OSASCRIPT)."));

    QProcess process;
    process.setProgram(*interpreter);
    process.setArguments({});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto proc = qCoro(process);
    const bool started = co_await proc.start(QIODevice::ReadWrite, std::chrono::seconds(10));
    if (!started)
        throw CapabilityError::failed(
            QStringLiteral("AppleScript indisponível neste sistema: o interpretador %1 "
                           "não iniciou (%2).")
                .arg(*interpreter, process.errorString()));
    process.write(script.toUtf8());
    process.closeWriteChannel();

    const bool finished = co_await proc.waitForFinished(m_timeLimit);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count();
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("applescript excedeu %1 s").arg(seconds));
        throw CapabilityError::timeout(
            QStringLiteral("AppleScript não terminou em %1 s e foi interrompido.").arg(seconds));
    }

    // Bytes that are not UTF-8 become replacement characters: a result is never dropped.
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errorOutput = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const ScriptFailure failure = parseFailure(errorOutput, status);
        VuskLog::log(
            QStringLiteral("erro"),
            QStringLiteral("applescript falhou code=%1: %2").arg(failure.number).arg(failure.message));
        if (failure.number == -1743)
            throw CapabilityError::permissionMissing(QString::fromUtf8(kAutomationDenied));
        throw CapabilityError::targetNotFound(QStringLiteral("AppleScript falhou: ") + failure.message);
    }

    QString text = output;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    VuskLog::log(QStringLiteral("engine"),
                 QStringLiteral("applescript ok (%1)").arg(TextCut::leftGraphemes(text, 80)));
    co_return ToolResult::text(text.isEmpty() ? QStringLiteral("(executado, sem retorno)") : text);
}
