/*
 * Declares resolve(), which turns a step's command, application name and kind into a skin and the
 * card to draw it on, along with the lookups it is built from. Those can be called on their own,
 * and most report "nothing found" as an empty optional.
 */
#pragma once

#include "AppSkin.h"
#include "ChatTypes.h"

#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// Which simulated application window a stage step is drawn as.
namespace AppSkins {

using Kind = ChatTypes::StageStep::Kind;

const QSet<QString>& codeExts();

std::optional<std::pair<AppSkin, SkinCard>> resolve(const std::optional<QString>& command,
                                                    const std::optional<QString>& app, Kind kind);
std::optional<AppSkin> browserSkin(const std::optional<QString>& command, const std::optional<QString>& app);
std::optional<AppSkin> codeEditorSkin(const std::optional<QString>& command,
                                      const std::optional<QString>& app, Kind kind);
std::optional<AppSkin> genericAppSkin(const std::optional<QString>& app, Kind kind);
std::optional<AppBrand> browserBrand(const std::optional<QString>& bundleID);
std::optional<AppBrand> browserBrandNamed(const std::optional<QString>& name);
// Despite the name, gives the installed application's location, as AppSkin::iconPath expects it.
std::optional<QString> appURL(AppBrand brand);
std::pair<AppBrand, std::optional<QString>> defaultBrowser();
std::optional<QString> codeFile(const std::optional<QString>& command);
std::optional<QString> firstMatch(const QString& pattern, const QString& text);

} // namespace AppSkins
