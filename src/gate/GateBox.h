#pragma once

#include "GateReasons.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the approval box shows of a held call: every field, the examined value line by line with
// its filler folded, and beyond a bound the beginning, the end and every line that made it ask.
namespace ApprovalGate {

QString detailOf(const QString& shortName, const std::optional<QJsonObject>& input, const Reading& r,
                 const Places& places);
// How big the call's values are: "502 linhas · 1.021 caracteres".
QString sizeOf(const std::optional<QJsonObject>& input);

} // namespace ApprovalGate
