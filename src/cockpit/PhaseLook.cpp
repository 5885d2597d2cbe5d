/*
 * Maps a phase name to the label, colour names and leading mark that show it. Names are matched
 * exactly, and one that fits no branch gets the idle look.
 */
#include "PhaseLook.h"

PhaseLook PhaseLook::of(const QString& phaseName, const QString& errorMessage, std::optional<qint64> step,
                        std::optional<qint64> of)
{
    PhaseLook look;
    if (phaseName == QLatin1String("thinking") || phaseName == QLatin1String("acting")) {
        const bool acting = phaseName == QLatin1String("acting");
        look = {acting ? QStringLiteral("Agindo") : QStringLiteral("Pensando"), QStringLiteral("orangeInk"),
                QStringLiteral("orangeBg"), Leading::liveDot};
        // Must follow the assignment above, which replaces the whole struct. Needs both numbers:
        // acting with step 2 of 5 gives "· passo 2 de 5".
        if (acting && step && of)
            look.stepText = QStringLiteral("· passo %1 de %2").arg(*step).arg(*of);
    } else if (phaseName == QLatin1String("waiting")) {
        look = {QStringLiteral("Aguardando você"), QStringLiteral("blue"), QStringLiteral("blueBg"),
                Leading::symbol, QStringLiteral("exclamationmark.shield.fill"), 11};
    } else if (phaseName == QLatin1String("done")) {
        look = {QStringLiteral("Concluída"), QStringLiteral("ok"), QStringLiteral("okBg"), Leading::symbol,
                QStringLiteral("checkmark.circle.fill"), 12};
    } else if (phaseName == QLatin1String("error")) {
        // The label is the caller's message unchanged, so an empty message gives an empty label.
        look = {errorMessage, QStringLiteral("red"), QStringLiteral("redBg"), Leading::symbol,
                QStringLiteral("exclamationmark.triangle.fill"), 11};
    } else {
        // Also reached by an empty name; the background name stays empty here.
        look = {QStringLiteral("Ociosa"), QStringLiteral("muted"), QString(), Leading::greyDot};
    }
    return look;
}
