#pragma once

#include "ApprovalGate.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The gate's guard of its own switch: the calls that write the app's settings or data, or a shell
// command that names them.
namespace ApprovalGate {

// The places only the app writes: its settings folder (with the settings file) and the maker-wide
// settings file beside it, and the folder of its data (where the engine's settings are written
// too). Each cleaned and with links resolved.
struct GuardedPlaces
{
    QStringList folders;
    // The maker-wide settings file that QSettings reads when the app's own lacks a key.
    QStringList files;
    // What a shell command is searched for: every form of the folders, also relative to the home
    // folder (the engine's working folder), and the settings file by its folder and name.
    QStringList needles;
    // What a reason points at in a line that names one of them.
    QStringList names;
};

GuardedPlaces guardedPlaces(const Places& places);
bool insideGuarded(const QString& path, const GuardedPlaces& g);
// The file a write or edit by the engine's tools lands in, resolved as the engine resolves it.
std::optional<QString> writtenFile(const QString& shortName, const std::optional<QJsonObject>& input,
                                   const Places& places);
// Whether a shell command or script names a guarded place.
bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places);
// Where in a line a guarded place is named, roughly: the first of their names.
qsizetype guardedNameAt(QStringView line, const GuardedPlaces& g);

} // namespace ApprovalGate
