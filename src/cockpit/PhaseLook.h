#pragma once

#include <QString>

#include <optional>

// How the state pill draws one phase of the agent: its text, the colour tokens of its ink and
// fill (QX names; an empty fill draws none), the leading mark and the step count.
struct PhaseLook
{
    enum class Leading { greyDot, liveDot, symbol };

    QString label;
    QString fg;
    QString bg;
    Leading leading = Leading::greyDot;
    QString symbol;      // for Leading::symbol
    int symbolSize = 0;  // pixels, for Leading::symbol
    QString stepText;    // "· passo N de M" while acting with both numbers, else empty

    bool operator==(const PhaseLook&) const = default;

    // `phaseName` is the activity's phase name ("idle" ... "error"); an unknown name looks idle.
    static PhaseLook of(const QString& phaseName, const QString& errorMessage = QString(),
                        std::optional<qint64> step = std::nullopt, std::optional<qint64> of = std::nullopt);
};
