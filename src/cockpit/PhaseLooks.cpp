#include "PhaseLooks.h"

#include "PhaseLook.h"

namespace {

std::optional<qint64> whole(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return v.isValid() && !v.isNull() && ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

QVariantMap PhaseLooks::of(const QString& phaseName, const QString& errorMessage, const QVariant& step,
                           const QVariant& of) const
{
    const PhaseLook look = PhaseLook::of(phaseName, errorMessage, whole(step), whole(of));
    static const char* leadings[] = {"greyDot", "liveDot", "symbol"};
    return {
        {QStringLiteral("label"), look.label},
        {QStringLiteral("fg"), look.fg},
        {QStringLiteral("bg"), look.bg},
        {QStringLiteral("leading"), QString::fromLatin1(leadings[int(look.leading)])},
        {QStringLiteral("symbol"), look.symbol},
        {QStringLiteral("symbolSize"), look.symbolSize},
        {QStringLiteral("stepText"), look.stepText},
    };
}
